"""The game is compiled with Debian's hardening (the game's objects and a probe built alike say so) and
records no path of the tree it was built in."""

import argparse
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gameenv import program_command  # noqa: E402

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--program", required=True)
parser.add_argument("--probe", required=True)
parser.add_argument("--sources", required=True)
parser.add_argument("--fortify", type=int, required=True, help="the level this build's configuration asks for")
parser.add_argument("--debug-info", type=int, required=True, help="1 when the build keeps its flags in the objects")
parser.add_argument("--control-flow", required=True, help="the processor's control-flow protection flag")
parser.add_argument("--sanitized", type=int, required=True, help="1 when the build is instrumented by the sanitizers")
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest

# The code generation flags every object of the game must have been compiled with.
OBJECT_FLAGS = ("-fstack-protector-strong", "-fstack-clash-protection", ARGS.control_flow)
# What the preprocessor is told by each processor's control-flow protection: Intel's CET for both
# branches and returns; on arm64, branch targets and return addresses signed in every non-leaf function.
CONTROL_FLOW_SAID = {"-fcf-protection=full": ["control-flow protection 3"],
                     "-mbranch-protection=standard": ["branch target identification", "return address signing 1"]}
# The top of the source tree, which the build records as ".".
ROOT = os.path.dirname(os.path.abspath(ARGS.sources))
POSITION_INDEPENDENT = re.compile(r"(^| )-f(PIE|PIC|pie|pic)( |$)")
ATTRIBUTE = re.compile(r"DW_AT_(producer|name|comp_dir)\s*:\s*(?:\([^)]*\):\s*)?(.*)$")


def compilation_units(program, root):
    """(source file, producer) for each compilation unit in the program's debugging information;
    the build records the tree's paths relative to its top, which is root."""
    dump = subprocess.run(["readelf", "--debug-dump=info", "--dwarf-depth=1", program], capture_output=True,
                          text=True, check=True, timeout=120).stdout
    units, current = [], None
    for line in dump.splitlines():
        if "DW_TAG_compile_unit" in line:
            current = {}
            units.append(current)
            continue
        match = ATTRIBUTE.search(line)
        if match and current is not None and match.group(1) not in current:
            current[match.group(1)] = match.group(2).strip()
    return [(os.path.join(root, unit.get("name", "")), unit.get("producer", "")) for unit in units]


class BuildFlagsTest(unittest.TestCase):
    @unittest.skipUnless(ARGS.debug_info, "this configuration keeps no flags in the objects")
    def test_every_game_object_has_the_protections(self):
        sources = os.path.realpath(ARGS.sources) + os.sep
        game_units = [(name, producer) for name, producer in compilation_units(ARGS.program, ROOT)
                      if os.path.realpath(name).startswith(sources)]
        every_source = {name for name in os.listdir(ARGS.sources) if name.endswith(".cpp")}
        self.assertEqual({os.path.basename(name) for name, _ in game_units}, every_source)
        for name, producer in game_units:
            with self.subTest(source=os.path.basename(name)):
                missing = [flag for flag in OBJECT_FLAGS if flag not in producer.split()]
                self.assertEqual(missing, [], producer)
                self.assertRegex(producer, POSITION_INDEPENDENT)

    @unittest.skipIf(ARGS.sanitized, "GCC 12's sanitizers name each source by its full path in their reports")
    def test_program_names_no_path_of_the_tree(self):
        with open(ARGS.program, "rb") as program:
            named = ROOT.encode() in program.read()
        self.assertFalse(named, f"{ARGS.program} names {ROOT}")

    def test_preprocessor_and_compiler_were_told(self):
        said = subprocess.run(program_command(ARGS.probe), capture_output=True, text=True, check=True,
                              timeout=60).stdout
        self.assertEqual(said.splitlines(), [f"fortify {ARGS.fortify}", "stack protector strong",
                                             *CONTROL_FLOW_SAID[ARGS.control_flow], "position independent"])


if __name__ == "__main__":
    unittest.main()
