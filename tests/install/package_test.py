"""The Debian package CPack makes holds the game, unpacks to a game that starts, and names its libraries."""

import glob
import os
import re
import subprocess
import tempfile
import unittest

import installed_tree
from installed_tree import INTRO_RUN, InstalledTree, Run

LAYOUT = installed_tree.layout_from_command_line(__doc__)


def control_field(package, field):
    return subprocess.run(["dpkg-deb", "-f", package, field], capture_output=True, text=True, check=True,
                          timeout=60).stdout.strip()


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="skirmora-package-")
        out = os.path.join(cls.scratch.name, "out")
        subprocess.run([LAYOUT.cpack, "-G", "DEB", "--config", os.path.join(LAYOUT.build, "CPackConfig.cmake"),
                        "-B", out], cwd=cls.scratch.name, check=True, stdout=subprocess.DEVNULL, timeout=240)
        cls.packages = glob.glob(os.path.join(out, "*.deb"))
        cls.package = cls.packages[0] if len(cls.packages) == 1 else None
        root = os.path.join(cls.scratch.name, "unpacked")
        if cls.package:
            subprocess.run(["dpkg-deb", "-x", cls.package, root], check=True, timeout=60)
        cls.tree = InstalledTree(root, LAYOUT)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def setUp(self):
        self.assertIsNotNone(self.package, f"cpack made {self.packages}, not one package")

    def test_package_is_the_game_for_this_machine(self):
        architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                                      check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.package), f"skirmora_{LAYOUT.version}_{architecture}.deb")
        fields = {field: control_field(self.package, field)
                  for field in ("Package", "Version", "Architecture", "Section")}
        self.assertEqual(fields, {"Package": "skirmora", "Version": LAYOUT.version,
                                  "Architecture": architecture, "Section": "games"})

    def test_depends_names_sdl_and_sdl_image(self):
        depends = control_field(self.package, "Depends")
        names = set(re.findall(r"(?:^|[,|])\s*([a-z0-9][a-z0-9+.-]*)", depends))
        self.assertTrue(any(name.startswith("libsdl1.2") for name in names), depends)
        self.assertIn("libsdl-image1.2", names, depends)

    def test_package_holds_exactly_the_games_files(self):
        installed_tree.check_layout(self, self.tree)
        installed_tree.check_desktop_entry_points_at_the_install(self, self.tree)

    def test_unpacked_game_starts_from_an_unrelated_directory(self):
        run = Run(self.tree.path(self.tree.launcher), cwd="/")
        status = run.quit_after_a_moment()
        self.assertEqual((status, run.stdout, run.stderr), (0, INTRO_RUN, []))


if __name__ == "__main__":
    unittest.main()
