"""arm64/sysroot.sh makes its sysroot only where it removes nothing of anyone's: a directory that
holds files and is not a sysroot it made is refused in one line and left as it was, before apt is
asked anything."""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "arm64", "sysroot.sh")


class SysrootDirectoryTest(unittest.TestCase):
    def refused(self, target, cwd):
        run = subprocess.run(["bash", SCRIPT, target], cwd=cwd, capture_output=True, text=True, timeout=60,
                             stdin=subprocess.DEVNULL)
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(run.stdout, "")
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertIn("is not a sysroot made here", lines[0])

    def test_a_directory_of_someone_elses_is_refused_and_kept(self):
        # The directory "home" holds a file of the user's, or only a dot file; it is named by its whole
        # path, as ".", as "~"'s expansion would give it, or through a parent.
        cases = [("whole path", "notes.txt", None, "top"),
                 ("dot file only", ".profile", None, "top"),
                 ("given as .", "notes.txt", ".", "home"),
                 ("through ..", "notes.txt", "../home", "home"),
                 ("relative", "notes.txt", "home", "top")]
        for name, file, target, cwd in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                home = os.path.join(top, "home")
                os.mkdir(home)
                with open(os.path.join(home, file), "w", encoding="utf-8") as f:
                    f.write("mine")
                self.refused(target or home, cwd=home if cwd == "home" else top)
                self.assertEqual(os.listdir(home), [file])
                with open(os.path.join(home, file), encoding="utf-8") as f:
                    self.assertEqual(f.read(), "mine")

    def test_a_file_in_the_sysroots_place_is_refused_and_kept(self):
        with tempfile.TemporaryDirectory() as top:
            path = os.path.join(top, "sysroot")
            with open(path, "w", encoding="utf-8") as f:
                f.write("mine")
            self.refused(path, cwd=top)
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), "mine")


if __name__ == "__main__":
    unittest.main()
