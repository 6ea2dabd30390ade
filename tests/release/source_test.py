"""What a release is made from: a checkout's last commit and nothing else, or a tree unpacked from
the source tarball whose carried library sources hold every file they list. Each tree here is a
small copy of the release's own scripts; a release stops on it long before anything is built, so
every case takes seconds."""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--root", required=True, help="the tree whose release scripts are tried")
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest

ROOT = os.path.abspath(ARGS.root)
# What release.sh reads before it builds: the version, what git ignores, the packing helpers.
SCRIPTS = ["CMakeLists.txt", ".gitignore", "tools/release.sh", "packaging/reproducible.sh"]
# The set-up is not on trial here, and the real one would install the Windows and browser builds'
# packages in the middle of the suite.
SETUP = "tools/setup.sh"
STAGE = os.path.join("build", "release", "skirmora-1.0")
RELEASE_TIMEOUT_S = 300
BUILDING = "building the Debian package"
GIT = ["git", "-c", "user.name=Tester", "-c", "user.email=tester@example.org", "-c", "init.defaultBranch=main"]


def copy_scripts(tree):
    for name in SCRIPTS:
        os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
        shutil.copy(os.path.join(ROOT, name), os.path.join(tree, name))
    write(tree, SETUP, "true\n")


def write(tree, name, text):
    path = os.path.join(tree, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def git(tree, *args):
    subprocess.run(GIT + ["-C", tree] + list(args), check=True, capture_output=True, timeout=60)


def release(tree):
    """Runs the tree's release command with no more environment than it needs; returns its code and
    everything it wrote."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/root")}
    result = subprocess.run(["bash", os.path.join(tree, "tools", "release.sh")], cwd=tree, env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=RELEASE_TIMEOUT_S)
    return result.returncode, result.stdout + result.stderr


def refusals(output):
    return [line for line in output.splitlines() if line.startswith("release.sh: ")]


class CheckoutTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="skirmora-source-")
        self.tree = os.path.join(self.scratch.name, "checkout")
        copy_scripts(self.tree)
        write(self.tree, "src/game.cpp", "committed\n")
        git(self.tree, "init", "-q")
        git(self.tree, "add", "-A")
        git(self.tree, "commit", "-q", "-m", "fixture")

    def tearDown(self):
        self.scratch.cleanup()

    def test_changes_not_committed_stop_the_release_in_one_line_naming_each(self):
        write(self.tree, "src/game.cpp", "edited\n")
        write(self.tree, "src/new.cpp", "never added\n")
        write(self.tree, "docs/staged.md", "added, not committed\n")
        git(self.tree, "add", "docs/staged.md")
        write(self.tree, "build/check/left.o", "ignored\n")
        code, output = release(self.tree)
        self.assertNotEqual(code, 0, output)
        self.assertNotIn(BUILDING, output)
        lines = refusals(output)
        self.assertEqual(len(lines), 1, output)
        for name in ("src/game.cpp", "src/new.cpp", "docs/staged.md"):
            self.assertIn(name, lines[0])
        self.assertNotIn("build/", lines[0])
        self.assertFalse(os.path.exists(os.path.join(self.tree, "dist")))

    def test_a_clean_checkout_stages_its_commit_and_nothing_git_ignores(self):
        write(self.tree, "tools/__pycache__/web.cpython-311.pyc", "ignored\n")
        write(self.tree, "out/trace.txt", "ignored\n")
        write(self.tree, "build/check/left.o", "ignored\n")
        code, output = release(self.tree)
        # The fixture is no game, so its build fails; by then the stage holds what the release packs.
        self.assertIn(BUILDING, output)
        staged = set()
        for folder, _, files in os.walk(os.path.join(self.tree, STAGE)):
            staged |= {os.path.relpath(os.path.join(folder, f), os.path.join(self.tree, STAGE)) for f in files}
        staged -= {name for name in staged if name.startswith("build" + os.sep)}
        self.assertEqual(staged, set(SCRIPTS) | {SETUP, "src/game.cpp", "SOURCE_DATE_EPOCH"})


class UnpackedTarballTest(unittest.TestCase):
    """A tree unpacked from the source tarball: no .git, a SOURCE_DATE_EPOCH, carried sources."""
    CARRIED = "windows/sources/libsdl1.2"
    PRESENT, ABSENT = "libsdl1.2_1.2.15.orig.tar.gz", "libsdl1.2_1.2.15.dsc"

    def tree_whose_sums_list(self, scratch, altered=False):
        tree = os.path.join(scratch, "skirmora-1.0")
        copy_scripts(tree)
        write(tree, "SOURCE_DATE_EPOCH", "1700000000\n")
        write(tree, f"{self.CARRIED}/{self.PRESENT}", "upstream\n")
        sums = {self.PRESENT: hashlib.sha256(b"upstream\n" if not altered else b"other\n").hexdigest()}
        if not altered:
            sums[self.ABSENT] = hashlib.sha256(b"never carried\n").hexdigest()
        write(tree, f"{self.CARRIED}/SHA256SUMS", "".join(f"{s}  {f}\n" for f, s in sums.items()))
        return tree

    def test_carried_sources_short_of_their_list_stop_the_release(self):
        cases = [("a listed file is missing", False, f"lists {self.ABSENT}, which is missing"),
                 ("a file differs from its sum", True, "does not match its SHA256SUMS")]
        for case, altered, told in cases:
            with self.subTest(case), tempfile.TemporaryDirectory(prefix="skirmora-source-") as scratch:
                code, output = release(self.tree_whose_sums_list(scratch, altered))
                self.assertNotEqual(code, 0, output)
                self.assertNotIn(BUILDING, output)
                self.assertIn(told, output)


if __name__ == "__main__":
    unittest.main()
