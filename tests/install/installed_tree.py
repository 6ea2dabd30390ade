"""What an installed Skirmora must look like, and how to start it the way a desktop menu would."""

import argparse
import configparser
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import threading
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gameenv import EMULATOR, game_environment  # noqa: E402

PICTURES = ("intro.bmp", "menu.bmp", "playerplane.bmp", "enemyplane1.bmp", "bullets.bmp", "explode_7.bmp")
APP_ID = "io.github.skirmora.Skirmora"
# The sizes desktops ask for, and no larger.
ICON_SIZES = (32, 48, 64, 128, 256)
# A compressed icon takes well under this share of its raw pixels, even the smallest, whose
# averaged edges repeat least.
ICON_COMPRESSED_SHARE = 0.5
ZLIB_HEADER_BYTES = 2
DEFLATE_STORED = 0
# Starting, opening the window and drawing the first frames take well under this, even on the
# compatibility library and a busy machine.
START_TIMEOUT_S = 20
RUN_FOR_S = 1.0
QUIT_TIMEOUT_S = 20
STANDARD_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/games"
INTRO_RUN = ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CGameEngine Cleanup"]


def layout_from_command_line(description):
    """The build, its tools, the configured prefix and the install directories relative to it."""
    parser = argparse.ArgumentParser(description=description)
    for name in ("cmake", "cpack", "build", "version", "prefix", "gamesdir", "gamesdatadir", "libexecdir",
                 "datadir", "mandir"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--fortify", type=int, required=True, help="the Fortify level this build's configuration asks for")
    parser.add_argument("--architecture", help="Debian's name for the build's processor (by default this machine's)")
    args, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return args


class InstalledTree:
    """The game installed under root (a DESTDIR or an unpacked package) for the given prefix."""

    def __init__(self, root, layout, prefix):
        self.root = root
        self.layout = layout
        self.prefix = prefix

        def under_prefix(*parts):
            return os.path.join(prefix, *parts)

        self.data_dir = under_prefix(layout.gamesdatadir, "skirmora")
        self.launcher = under_prefix(layout.gamesdir, "skirmora")
        self.program = under_prefix(layout.libexecdir, "skirmora", "skirmora")
        self.desktop_file = under_prefix(layout.datadir, "applications", APP_ID + ".desktop")
        self.metainfo = under_prefix(layout.datadir, "metainfo", APP_ID + ".metainfo.xml")
        self.icons = {size: under_prefix(layout.datadir, "icons", "hicolor", f"{size}x{size}", "apps", "skirmora.png")
                      for size in ICON_SIZES}
        self.man_page = under_prefix(layout.mandir, "man6", "skirmora.6.gz")
        self.copyright = under_prefix(layout.datadir, "doc", "skirmora", "copyright")
        self.changelog = under_prefix(layout.datadir, "doc", "skirmora", "changelog.gz")

    def path(self, absolute):
        """Where an absolute install path lies inside this DESTDIR tree or unpacked package."""
        return os.path.join(self.root, absolute.lstrip("/"))

    def expected_files(self):
        return ({self.launcher, self.program, self.desktop_file, self.metainfo, self.man_page, self.copyright,
                 self.changelog} | set(self.icons.values())
                | {os.path.join(self.data_dir, picture) for picture in PICTURES})

    def files_present(self):
        """Every regular file or link in the tree, as the absolute path it installs to."""
        found = set()
        for directory, _, files in os.walk(self.root):
            for name in files:
                found.add("/" + os.path.relpath(os.path.join(directory, name), self.root))
        return found


def check_layout(test, tree):
    """Exactly the game's files, each of the kind it must be."""
    test.assertEqual(tree.files_present(), tree.expected_files())
    with open(tree.path(tree.launcher), "rb") as launcher:
        test.assertEqual(launcher.read(2), b"#!", "the command on PATH is the launcher script")
    with open(tree.path(tree.program), "rb") as program:
        test.assertEqual(program.read(4), b"\x7fELF")
    for executable in (tree.launcher, tree.program):
        test.assertTrue(os.access(tree.path(executable), os.X_OK), executable + " is not executable")
    for size, icon in tree.icons.items():
        with test.subTest(icon=icon):
            check_icon(test, tree.path(icon), size)


def png_chunks(data):
    """The chunks of a PNG file, as (type, body) pairs, checksums verified."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    at, chunks = 8, []
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"bad checksum in chunk {kind}"
        chunks.append((kind, body))
        at += 12 + length
    return chunks


def check_icon(test, path, size):
    """An RGBA PNG of the size its directory names, whose pixels are compressed and decompress whole."""
    with open(path, "rb") as icon:
        data = icon.read()
    chunks = png_chunks(data)
    test.assertEqual(chunks[0][0], b"IHDR")
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[0][1][:10])
    test.assertEqual((width, height, depth, colour_type), (size, size, 8, 6))
    stream = b"".join(body for kind, body in chunks if kind == b"IDAT")
    raw_size = size * (1 + 4 * size)
    test.assertEqual(len(zlib.decompress(stream)), raw_size)
    first_block_type = (stream[ZLIB_HEADER_BYTES] >> 1) & 3
    test.assertNotEqual(first_block_type, DEFLATE_STORED, "the icon's pixels are stored uncompressed")
    test.assertLess(len(data), raw_size * ICON_COMPRESSED_SHARE, "the icon is not compressed")


def read_desktop_entry(tree):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(tree.path(tree.desktop_file), encoding="utf-8")
    return entry["Desktop Entry"]


def desktop_value(raw):
    """A desktop entry's string value with its escapes undone."""
    return re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), raw)


def exec_arguments(line):
    """Splits an Exec= line (escapes already undone) as desktops do: double quotes group, and
    inside them a backslash makes the next quote, backquote, dollar or backslash plain."""
    arguments, current, quoted, at = [], None, False, 0
    while at < len(line):
        char = line[at]
        if quoted and char == "\\" and at + 1 < len(line) and line[at + 1] in "\"`$\\":
            current, at = (current or "") + line[at + 1], at + 2
            continue
        if char == '"':
            quoted, current = not quoted, current or ""
        elif char == " " and not quoted:
            if current is not None:
                arguments.append(current)
            current = None
        else:
            current = (current or "") + char
        at += 1
    if current is not None:
        arguments.append(current)
    return arguments


def check_desktop_entry_points_at_the_install(test, tree):
    entry = read_desktop_entry(tree)
    test.assertEqual(desktop_value(entry["Path"]), tree.data_dir)
    test.assertEqual(exec_arguments(desktop_value(entry["Exec"])), [tree.launcher])
    test.assertEqual(entry["Icon"] + ".png", os.path.basename(tree.icons[ICON_SIZES[0]]))
    test.assertEqual(entry["Categories"], "Game;ArcadeGame;")
    test.assertEqual(entry["Terminal"], "false")

    component = ElementTree.parse(tree.path(tree.metainfo)).getroot()
    test.assertEqual(component.findtext("id"), APP_ID)
    test.assertEqual(component.findtext("launchable"), os.path.basename(tree.desktop_file))
    test.assertEqual(component.findtext("provides/binary"), os.path.basename(tree.launcher))
    # Software centres link the homepage; the id is its domain reversed.
    homepage = urllib.parse.urlsplit(component.findtext("url[@type='homepage']") or "")
    test.assertEqual((homepage.scheme, homepage.hostname), ("https", ".".join(reversed(APP_ID.split(".")[:-1]))))


def tool(test, name, package):
    found = shutil.which(name)
    if found is None:
        test.fail(f"{name} is missing; on Debian: apt-get install {package} (tools/setup.sh test does it)")
    return found


def check_validators_accept(test, tree):
    desktop = subprocess.run([tool(test, "desktop-file-validate", "desktop-file-utils"),
                              tree.path(tree.desktop_file)], capture_output=True, text=True, timeout=60)
    test.assertEqual((desktop.returncode, desktop.stdout + desktop.stderr), (0, ""))

    metainfo = subprocess.run([tool(test, "appstreamcli", "appstream"), "validate", "--no-net",
                               tree.path(tree.metainfo)], capture_output=True, text=True, timeout=60)
    complaints = [line for line in metainfo.stdout.splitlines() if line[:2] in ("E:", "W:")]
    test.assertEqual((metainfo.returncode, complaints), (0, []), metainfo.stdout + metainfo.stderr)


# What hardening-check must say of the installed program. Two of its lines cannot be won here:
# Debian 12's C start files carry no control-flow mark (hence --nocfprotection), and a program
# that prints through streams calls no checked function, so Fortify finds only memcpy and memmove
# (the game's own code is still built with it). Stack clash probes appear only in functions with
# frames larger than a page, which the game does not have.
HARDENING_REQUIRED = {
    "Position Independent Executable": "yes",
    "Stack protected": "yes",
    "Read-only relocations": "yes",
    "Immediate binding": "yes",
    "Control flow integrity": "no, not found! (ignored)",
}
FORTIFY_LINE = "Fortify Source functions"
HARDENING_TOLERATED = {
    FORTIFY_LINE: ("yes", "no, only unprotected functions found!"),
    "Stack clash protection": ("yes", "unknown, no -fstack-clash-protection instructions found"),
}
FORTIFY_UNCHECKED_TOLERATED = {"memcpy", "memmove"}


def check_hardened(test, program, fortified):
    """hardening-check --nocfprotection passes, but for the Fortify line explained above; a build that
    asks for no Fortify (unoptimised, or sanitized) is not held to that line at all."""
    checker = tool(test, "hardening-check", "devscripts")
    result = subprocess.run([checker, "--nocfprotection", "--verbose", program], capture_output=True, text=True,
                            timeout=120)
    lines = result.stdout.splitlines()
    verdicts = dict(line.strip().split(": ", 1) for line in lines[1:] if not line.startswith("\t"))
    unchecked = {line.split(": ", 1)[1] for line in lines if line.startswith("\tunprotected: ")}
    test.assertEqual({name: verdicts.get(name) for name in HARDENING_REQUIRED}, HARDENING_REQUIRED, result.stdout)
    for name, allowed in HARDENING_TOLERATED.items():
        if fortified or name != FORTIFY_LINE:
            test.assertIn(verdicts.get(name, "").split(" (")[0], allowed, result.stdout)
    if fortified:
        test.assertLessEqual(unchecked, FORTIFY_UNCHECKED_TOLERATED, result.stdout)
    failing = {name for name, verdict in verdicts.items() if verdict.startswith("no,") and "(ignored)" not in verdict}
    test.assertEqual(result.returncode, 1 if failing else 0, result.stdout + result.stderr)


def emulate_launcher(launcher):
    """For a cross build, the launcher (where its links lead) is rewritten for the time of a run so
    that its last step starts the program through the emulator, as the kernel cannot start it;
    returns the launcher's own text, to put back, or None when nothing was rewritten."""
    if not EMULATOR:
        return None
    with open(os.path.realpath(launcher)) as script:
        original = script.read()
    text, starts = re.subn(r"^exec ", "exec " + " ".join(map(shlex.quote, EMULATOR)) + " ", original,
                           flags=re.MULTILINE)
    assert starts == 1, f"{launcher} does not end in one exec"
    with open(os.path.realpath(launcher), "w") as script:
        script.write(text)
    return original


class Run:
    """One start of an installed launcher, the way a desktop menu starts it: somewhere unrelated."""

    def __init__(self, launcher, cwd="/"):
        # The launcher is a shell script, which finds its tools on the PATH every login gives.
        env = game_environment(SDL_VIDEODRIVER="dummy", PATH=STANDARD_PATH)
        self.stdout, self.stderr = [], []
        self.intro_shown = threading.Event()
        # A session of its own, so whatever the launcher leaves running can be found and ended.
        self.launcher = os.path.realpath(launcher)
        self.original_launcher = emulate_launcher(launcher)
        self.process = subprocess.Popen([launcher], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        start_new_session=True)
        self.readers = [threading.Thread(target=self._collect, args=(self.process.stdout, self.stdout)),
                        threading.Thread(target=self._collect, args=(self.process.stderr, self.stderr))]
        for reader in self.readers:
            reader.start()

    def _collect(self, stream, lines):
        for line in stream:
            lines.append(line.rstrip("\n"))
            if line == "CIntroState Init\n":
                self.intro_shown.set()
        stream.close()

    def quit_after_a_moment(self):
        """Let the title screen run, then ask the game to quit as a session manager would."""
        if self.intro_shown.wait(START_TIMEOUT_S) and self.process.poll() is None:
            threading.Event().wait(RUN_FOR_S)
            self.process.send_signal(signal.SIGTERM)
        return self.finish()

    def finish(self):
        """The exit status of the started process (negative: killed by that signal)."""
        try:
            status = self.process.wait(QUIT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            status = None
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if status is None:
            status = self.process.wait()
        for reader in self.readers:
            reader.join()
        if self.original_launcher is not None:
            with open(self.launcher, "w") as script:
                script.write(self.original_launcher)
        return status
