"""What an installed Skirmora must look like, and how to start it the way a desktop menu would."""

import argparse
import configparser
import os
import shutil
import signal
import struct
import subprocess
import sys
import threading
import xml.etree.ElementTree as ElementTree

PICTURES = ("intro.bmp", "menu.bmp", "playerplane.bmp", "enemyplane1.bmp", "bullets.bmp", "explode_7.bmp")
APP_ID = "io.github.skirmora.Skirmora"
ICON_SIZE = 64
# Starting, opening the window and drawing the first frames take well under this, even on the
# compatibility library and a busy machine.
START_TIMEOUT_S = 20
RUN_FOR_S = 1.0
QUIT_TIMEOUT_S = 20
INTRO_RUN = ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CGameEngine Cleanup"]


def layout_from_command_line(description):
    """The build, its tools and the install directories it was configured with, as absolute paths."""
    parser = argparse.ArgumentParser(description=description)
    for name in ("cmake", "cpack", "build", "version", "bindir", "libexecdir", "datadir", "mandir"):
        parser.add_argument("--" + name, required=True)
    args, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return args


class InstalledTree:
    def __init__(self, root, layout):
        self.root = root
        self.layout = layout
        self.data_dir = os.path.join(layout.datadir, "skirmora")
        self.launcher = os.path.join(layout.bindir, "skirmora")
        self.program = os.path.join(layout.libexecdir, "skirmora", "skirmora")
        self.desktop_file = os.path.join(layout.datadir, "applications", APP_ID + ".desktop")
        self.metainfo = os.path.join(layout.datadir, "metainfo", APP_ID + ".metainfo.xml")
        self.icon = os.path.join(layout.datadir, "icons", "hicolor", "64x64", "apps", "skirmora.png")
        self.man_page = os.path.join(layout.mandir, "man6", "skirmora.6.gz")
        self.copyright = os.path.join(layout.datadir, "doc", "skirmora", "copyright")

    def path(self, absolute):
        """Where an absolute install path lies inside this DESTDIR tree or unpacked package."""
        return os.path.join(self.root, absolute.lstrip("/"))

    def expected_files(self):
        return {self.launcher, self.program, self.desktop_file, self.metainfo, self.icon, self.man_page,
                self.copyright} | {os.path.join(self.data_dir, picture) for picture in PICTURES}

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
    with open(tree.path(tree.icon), "rb") as icon:
        header = icon.read(24)
    test.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
    test.assertEqual(struct.unpack(">II", header[16:24]), (ICON_SIZE, ICON_SIZE))


def read_desktop_entry(tree):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(tree.path(tree.desktop_file), encoding="utf-8")
    return entry["Desktop Entry"]


def check_desktop_entry_points_at_the_install(test, tree):
    entry = read_desktop_entry(tree)
    test.assertEqual(entry["Path"], tree.data_dir)
    test.assertEqual(entry["Exec"], os.path.basename(tree.launcher))
    test.assertEqual(entry["Icon"] + ".png", os.path.basename(tree.icon))
    test.assertEqual(entry["Categories"], "Game;ArcadeGame;")
    test.assertEqual(entry["Terminal"], "false")

    component = ElementTree.parse(tree.path(tree.metainfo)).getroot()
    test.assertEqual(component.findtext("id"), APP_ID)
    test.assertEqual(component.findtext("launchable"), os.path.basename(tree.desktop_file))
    test.assertEqual(component.findtext("provides/binary"), os.path.basename(tree.launcher))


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


class Run:
    """One start of an installed launcher, the way a desktop menu starts it: somewhere unrelated."""

    def __init__(self, launcher, cwd="/"):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        self.stdout, self.stderr = [], []
        self.intro_shown = threading.Event()
        # A session of its own, so whatever the launcher leaves running can be found and ended.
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
        return status
