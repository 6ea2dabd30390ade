"""cmake --install into a scratch DESTDIR, for the configured prefix or one given only at install
time, gives a game that starts from anywhere and names where it lies."""

import gzip
import os
import shutil
import subprocess
import tempfile
import unittest

import installed_tree
from installed_tree import INTRO_RUN, InstalledTree, Run

LAYOUT = installed_tree.layout_from_command_line(__doc__)
MAN_SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "CONTROLS", "FILES", "DIAGNOSTICS", "EXIT STATUS",
                "ENVIRONMENT")


class InstallTest(unittest.TestCase):
    # None installs into the prefix the build was configured with.
    install_prefix = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="skirmora-install-")
        destdir = os.path.join(cls.scratch.name, "destdir")
        command = [LAYOUT.cmake, "--install", LAYOUT.build, "--strip"]
        if cls.install_prefix:
            command += ["--prefix", cls.install_prefix]
        subprocess.run(command, env=dict(os.environ, DESTDIR=destdir), check=True, stdout=subprocess.DEVNULL,
                       timeout=120)
        cls.tree = InstalledTree(destdir, LAYOUT, cls.install_prefix or LAYOUT.prefix)
        with open(os.path.join(LAYOUT.build, "install_manifest.txt"), encoding="utf-8") as manifest:
            cls.manifest = manifest.read().splitlines()

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_installs_exactly_the_games_files(self):
        installed_tree.check_layout(self, self.tree)

    def test_desktop_entry_and_metainfo_name_the_installed_game(self):
        installed_tree.check_desktop_entry_points_at_the_install(self, self.tree)

    def test_validators_accept_desktop_entry_and_metainfo(self):
        installed_tree.check_validators_accept(self, self.tree)

    def test_installed_program_is_hardened(self):
        installed_tree.check_hardened(self, self.tree.path(self.tree.program), LAYOUT.fortify)

    def test_manifest_lists_every_installed_file_for_uninstalling(self):
        # The manifest names the files where they are meant to be, without the DESTDIR.
        self.assertEqual(set(self.manifest), self.tree.files_present())
        moved = InstalledTree(os.path.join(self.scratch.name, "uninstalled"), LAYOUT, self.tree.prefix)
        shutil.copytree(self.tree.root, moved.root, symlinks=True)
        # What docs/installing.md's uninstall line does, on a copy of the tree.
        for name in self.manifest:
            os.remove(moved.path(name))
        self.assertEqual(moved.files_present(), set())

    def test_manual_page_renders_cleanly_and_describes_the_install(self):
        with gzip.open(self.tree.path(self.tree.man_page), "rt", encoding="utf-8") as page:
            source = page.read()
        groff = installed_tree.tool(self, "groff", "groff-base")
        lint = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z"], input=source, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual((lint.returncode, lint.stderr), (0, ""))
        rendered = subprocess.run([groff, "-man", "-Tascii", "-P-cbou"], input=source, capture_output=True,
                                  text=True, timeout=60, check=True).stdout
        headings = [line for line in rendered.splitlines() if line and not line[0].isspace()]
        for section in MAN_SECTIONS:
            self.assertIn(section, headings)
        for name in installed_tree.PICTURES + (self.tree.data_dir, self.tree.launcher, self.tree.program):
            self.assertIn("\\%" + name if name.startswith("/") else name, source)

    def test_launcher_starts_the_game_from_an_unrelated_directory(self):
        link_dir = os.path.join(self.scratch.name, "elsewhere")
        os.makedirs(link_dir, exist_ok=True)
        link = os.path.join(link_dir, "skirmora")
        if not os.path.lexists(link):
            os.symlink(self.tree.path(self.tree.launcher), link)
        # Directly, as from a menu, and through a link, as from a directory of links.
        for launcher in (self.tree.path(self.tree.launcher), link):
            with self.subTest(launcher=launcher):
                run = Run(launcher, cwd="/")
                status = run.quit_after_a_moment()
                self.assertEqual((status, run.stdout, run.stderr), (0, INTRO_RUN, []))

    def test_launcher_passes_the_games_failure_through(self):
        moved = os.path.join(self.scratch.name, "moved")
        shutil.copytree(self.tree.root, moved, symlinks=True)
        tree = InstalledTree(moved, LAYOUT, self.tree.prefix)
        os.remove(tree.path(os.path.join(tree.data_dir, "intro.bmp")))
        run = Run(tree.path(tree.launcher), cwd="/")
        status = run.finish()
        data_dir = os.path.realpath(tree.path(tree.data_dir))
        self.assertEqual(status, 1)
        self.assertEqual(run.stdout, INTRO_RUN)
        self.assertEqual(len(run.stderr), 1, run.stderr)
        self.assertTrue(run.stderr[0].startswith(f'skirmora: cannot use picture "intro.bmp" in {data_dir}: '),
                        run.stderr[0])


class InstallIntoAnotherPrefixTest(InstallTest):
    """A prefix chosen at install time, with characters a desktop entry must quote."""
    install_prefix = "/opt/Sky games $1"


if __name__ == "__main__":
    unittest.main()
