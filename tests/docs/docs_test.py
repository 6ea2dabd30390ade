"""The documents stay true: docs/architecture.md's pictures match their Graphviz sources and every
class, operation and file it or a diagram names still exists; and the README and the pages it links
to name only files that exist, and give each script only the options and subcommands it takes, as
its own argument handling says: a shell script's case patterns, a Python tool's argument parser."""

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

README = os.path.join(ROOT, "README.md")
LINK = re.compile(r"\]\(([^)#]+)(?:#[^)]*)?\)")
# A path into the tree: one of its top folders, then anything a file name holds. What the builds,
# tests and releases write (under build*/, dist/, node_modules/) is not in the tree.
TREE_PATH = re.compile(r"(?<![\w./~-])((?:src|tests|tools|pictures|web|windows|arm64|packaging|cmake|docs|bench|\.ci)/[\w./+-]*\w)")
# Only a tree unpacked from a source tarball has these: the release adds them.
RELEASE_ONLY = {"windows/sources", "SOURCE_DATE_EPOCH"}
# Where a page gives commands: its indented lines and its spans of code.
COMMAND_TEXT = re.compile(r"^    (.+)$|`([^`\n]+)`", re.M)
# A command of the project's own: a script of the tree, in any folder and of any name, then its
# arguments, up to a comment; a path that is no file of the tree is no such command.
SCRIPT_RUN = re.compile(r"(?<![\w./~$-])((?:[\w.+-]+/)*[\w.+-]+\.(?:sh|py))((?:[ \t]+[^\s`|;&)#][^\s`|;&)]*)*)")
OPTION = re.compile(r"^--[a-z][a-z-]*$")
# A shell script's case statement, its subject and its body, and each pattern in it: alternatives
# before a parenthesis that begins a line or follows the ";;" ending the pattern before.
CASE_STATEMENT = re.compile(r"\bcase[ \t]+(.*?)[ \t]+in\b(.*?)\besac\b", re.S)
CASE_PATTERN = re.compile(r"(?:^|;;)\s*\(?([^\s();]+)\)", re.M)
# What a shell script takes its arguments in: a positional parameter ($1, "${1:-play}"), or a
# variable set from one (mode=${1:-draw}) or running over them all (for arg in "$@"; for arg; do).
POSITIONAL = re.compile(r"""^["']?\$\{?[1-9]\b""")
ARGUMENT_VARIABLE = re.compile(r"""\b(\w+)=["']?\$\{?[1-9]\b|\bfor[ \t]+(\w+)[ \t]*(?:in[ \t]+"\$@"|;|\n|[ \t]do\b)""")
# The Python the set-up installs the tools' modules for (selenium among them).
PYTHON = "/usr/bin/python3"
WORD = re.compile(r"^[a-z][a-z_]*$")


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
        check = subprocess.run(["bash", os.path.join(ROOT, "docs", "diagrams", "draw.sh"), "--check"], capture_output=True,
                               text=True, timeout=120)
        self.assertEqual((check.returncode, check.stderr), (0, ""))
        # What another Graphviz cannot compare, it says so.
        for line in check.stdout.splitlines():
            if line.startswith("NOT RUN"):
                print(line)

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



def contributor_pages():
    """The README and every page of docs/ it links to, but for the architecture, held above."""
    linked = {os.path.normpath(os.path.join(ROOT, link)) for link in LINK.findall(read(README))}
    pages = [path for path in linked if path.endswith(".md") and os.path.dirname(path) == os.path.join(ROOT, "docs")]
    return [README] + sorted(path for path in pages if path != DOCUMENT)


def over_arguments(subject, variables):
    """Whether a case statement's subject is one of the script's arguments."""
    if POSITIONAL.match(subject):
        return True
    name = re.match(r"""^["']?\$\{?(\w+)""", subject)
    return bool(name) and name.group(1) in variables


def shell_arguments(script):
    """The words a shell script's argument handling takes: the alternatives of each pattern of its
    case statements over its arguments, and of no other case statement."""
    text = read(script)
    variables = {name for pair in ARGUMENT_VARIABLE.findall(text) for name in pair if name}
    accepted = set()
    for subject, statement in CASE_STATEMENT.findall(text):
        if not over_arguments(subject, variables):
            continue
        for pattern in CASE_PATTERN.findall(statement):
            accepted |= {word.strip("\"'") for word in pattern.split("|")}
    return accepted - {"*", ""}


def python_arguments(script):
    """The options and the choices of a Python tool, as its own argument parser gives them in its
    usage; a tool without one takes no options."""
    if "argparse" not in read(script):
        return set()
    usage = subprocess.run([PYTHON, script, "--help"], cwd=ROOT, capture_output=True, text=True, timeout=60,
                           stdin=subprocess.DEVNULL)
    if usage.returncode != 0:
        raise AssertionError(f"{script} --help failed: {usage.stderr[-400:]}")
    head = usage.stdout.split("\n\n")[0]
    return set(re.findall(r"--[\w-]+", head)) | {word for choices in re.findall(r"\{([^}]*)\}", head)
                                                 for word in choices.split(",")}


def arguments_taken(script):
    return shell_arguments(script) if script.endswith(".sh") else python_arguments(script)


class ContributorPagesTest(unittest.TestCase):
    def test_readme_links_a_page_for_each_subject(self):
        self.assertGreater(len(contributor_pages()), 1)

    def test_links_lead_to_files(self):
        for page in contributor_pages():
            for link in set(LINK.findall(read(page))):
                if "://" in link:
                    continue
                with self.subTest(page=os.path.relpath(page, ROOT), link=link):
                    self.assertTrue(os.path.exists(os.path.join(os.path.dirname(page), link)), link)

    def test_named_files_exist(self):
        for page in contributor_pages():
            for name in set(TREE_PATH.findall(read(page))):
                if name.rstrip("/") in RELEASE_ONLY or "node_modules" in name.split("/"):
                    continue
                with self.subTest(page=os.path.relpath(page, ROOT), file=name):
                    self.assertTrue(os.path.exists(os.path.join(ROOT, name)), name)

    def test_scripts_take_the_options_and_commands_named(self):
        taken = {}
        for page in contributor_pages():
            commands = "\n".join(line + span for line, span in COMMAND_TEXT.findall(read(page)))
            for script, arguments in set(SCRIPT_RUN.findall(commands)):
                path = os.path.join(ROOT, script)
                if not os.path.isfile(path):
                    continue
                if path not in taken:
                    taken[path] = arguments_taken(path)
                for argument in re.split(r"[\s|\[\]]+", arguments):
                    if OPTION.match(argument) or WORD.match(argument):
                        with self.subTest(page=os.path.relpath(page, ROOT), script=script, argument=argument):
                            self.assertIn(argument, taken[path], f"{script} takes no {argument}")


if __name__ == "__main__":
    unittest.main()
