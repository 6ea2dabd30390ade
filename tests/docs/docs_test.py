"""docs/architecture.md stays true: its pictures match their Graphviz sources, and every class,
operation and file it or a diagram names still exists."""

import argparse
import glob
import os
import re
import subprocess
import sys
import unittest

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--root", required=True)
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest

ROOT = os.path.abspath(ARGS.root)
DOCUMENT = os.path.join(ROOT, "docs", "architecture.md")
DIAGRAMS = sorted(glob.glob(os.path.join(ROOT, "docs", "diagrams", "*.dot")))
# The game's classes and interfaces: C or I, a capital, then a lower-case letter (CPlayState, IEntity).
# A file name such as CMakeLists.txt is not one.
CLASS = re.compile(r"\b([CI][A-Z][a-z]\w*)\b(?!\.\w)(?:::(\w+))?")
# A file named in backquotes: a path with an extension; placeholders such as <name> are patterns.
FILE = re.compile(r"`([\w./<>-]+\.(?:h|cpp|txt|sh|py|dot|svg|md|cmake))`")
# The diagrams name sources plainly.
DIAGRAM_FILE = re.compile(r"\b([\w/]+\.(?:h|cpp))\b")
PICTURE_LINK = re.compile(r"!\[[^]]*\]\(([^)]+)\)")


def read(path):
    with open(path, encoding="utf-8") as text:
        return text.read()


def game_sources():
    return {path: read(path) for path in glob.glob(os.path.join(ROOT, "src", "*.[ch]*"))}


def texts_naming_the_code():
    return {DOCUMENT: read(DOCUMENT), **{path: read(path) for path in DIAGRAMS}}


class ArchitectureDocumentTest(unittest.TestCase):
    def test_pictures_match_their_sources(self):
        self.assertGreater(len(DIAGRAMS), 0)
        check = subprocess.run(["bash", os.path.join(ROOT, "tools", "diagrams.sh"), "--check"], capture_output=True,
                               text=True, timeout=120)
        self.assertEqual((check.returncode, check.stderr), (0, ""))

    def test_document_shows_every_diagram(self):
        shown = {os.path.normpath(os.path.join(ROOT, "docs", link))
                 for link in PICTURE_LINK.findall(read(DOCUMENT))}
        self.assertEqual(shown, {source[:-len(".dot")] + ".svg" for source in DIAGRAMS})

    def test_named_classes_and_operations_exist(self):
        sources = game_sources()
        declared = set(re.findall(r"\bclass\s+(\w+)", "\n".join(sources.values())))
        for path, text in texts_naming_the_code().items():
            for name, member in set(CLASS.findall(text)):
                with self.subTest(named_in=os.path.relpath(path, ROOT), name=name, member=member):
                    self.assertIn(name, declared)
                    if member:
                        defined = [source for source in sources.values()
                                   if re.search(rf"\b{name}\b", source) and re.search(rf"\b{member}\b", source)]
                        self.assertTrue(defined, f"{name}::{member} is in no source of the game")

    def test_named_files_exist(self):
        for path, text in texts_naming_the_code().items():
            pattern = DIAGRAM_FILE if path.endswith(".dot") else FILE
            for name in set(pattern.findall(text)):
                if "<" in name:
                    continue
                with self.subTest(named_in=os.path.relpath(path, ROOT), file=name):
                    # A bare header or source is one of the game's; other bare names lie at the top.
                    game_file = "/" not in name and name.endswith((".h", ".cpp"))
                    where = os.path.join(ROOT, "src", name) if game_file else os.path.join(ROOT, name)
                    self.assertTrue(os.path.isfile(where), where)


if __name__ == "__main__":
    unittest.main()
