"""The Debian package CPack makes holds the game in Debian's places, unpacks to a game that starts,
names its libraries and passes lintian."""

import glob
import gzip
import os
import re
import subprocess
import tempfile
import unittest

import installed_tree
from installed_tree import INTRO_RUN, InstalledTree, Run

LAYOUT = installed_tree.layout_from_command_line(__doc__)
# A distribution's package installs into /usr, whatever prefix the build was configured with.
PACKAGE_PREFIX = "/usr"
# Lintian's own remark when run as root, as CI runs; not a finding about the package.
LINTIAN_AS_ROOT = "running with root privileges is not recommended!"
# Findings of lintian --pedantic that are known and stay, each with why. None today.
LINTIAN_ACCEPTED = set()
# An unoptimised build fortifies nothing, and says so; lintian notes it of such a package alone.
LINTIAN_UNFORTIFIED = {"I: skirmora: hardening-no-fortify-functions [usr/libexec/skirmora/skirmora]"}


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
        cls.tree = InstalledTree(root, LAYOUT, PACKAGE_PREFIX)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def setUp(self):
        self.assertIsNotNone(self.package, f"cpack made {self.packages}, not one package")

    def test_package_is_the_game_for_this_machine(self):
        architecture = LAYOUT.architecture or subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                                             text=True, check=True).stdout.strip()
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

    def test_packaged_program_is_hardened(self):
        installed_tree.check_hardened(self, self.tree.path(self.tree.program), LAYOUT.fortify)

    def test_lintian_finds_nothing(self):
        lintian = installed_tree.tool(self, "lintian", "lintian")
        result = subprocess.run([lintian, "--pedantic", "--display-experimental", "--display-info",
                                 "--tag-display-limit", "0", self.package], capture_output=True, text=True,
                                timeout=240)
        findings = {line for line in (result.stdout + result.stderr).splitlines() if line and line != LINTIAN_AS_ROOT}
        accepted = LINTIAN_ACCEPTED if LAYOUT.fortify else LINTIAN_ACCEPTED | LINTIAN_UNFORTIFIED
        self.assertEqual(findings - accepted, set())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_changelog_describes_this_version(self):
        with gzip.open(self.tree.path(self.tree.changelog), "rt", encoding="utf-8") as changelog:
            text = changelog.read()
        parsed = subprocess.run(["dpkg-parsechangelog", "--file", "-", "--show-field", "Version"], input=text,
                                capture_output=True, text=True, check=True, timeout=60)
        self.assertEqual(parsed.stdout.strip(), LAYOUT.version)

    def test_unpacked_game_starts_from_an_unrelated_directory(self):
        run = Run(self.tree.path(self.tree.launcher), cwd="/")
        status = run.quit_after_a_moment()
        self.assertEqual((status, run.stdout, run.stderr), (0, INTRO_RUN, []))


if __name__ == "__main__":
    unittest.main()
