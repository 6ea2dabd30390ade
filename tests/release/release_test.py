"""Two releases of one source, made under different conditions, give the same dist/ byte for byte;
and a release holds what its players and anyone rebuilding it are promised.

The first is made in the tree given, the second in the tree its source tarball unpacks to: at
another path, later, under another umask, time zone and locale, without the network where this
machine allows it. Each file that differs is named, with where it differs: diffoscope's account,
trimmed to the parts it names and the lines that changed in each.

A checkout with changes not committed is not released (release.sh refuses it), so then nothing
here runs and a NOT RUN line names the changes."""

import argparse
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--root", required=True, help="the tree to release first")
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest

ROOT = os.path.abspath(ARGS.root)
with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as project:
    VERSION = re.search(r"^project\(Skirmora VERSION ([\d.]+)", project.read(), re.M).group(1)
ARCHITECTURE = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
NAME = f"skirmora-{VERSION}"
DOWNLOADS = {f"skirmora_{VERSION}_{ARCHITECTURE}.deb", f"skirmora_{VERSION}_arm64.deb", f"{NAME}-windows-x86_64.zip",
             f"{NAME}-web.zip", f"{NAME}.tar.gz"}
SUMS = "SHA256SUMS"
# A whole release, both libraries of the Windows build included, on a busy two-core machine.
RELEASE_TIMEOUT_S = 1800
# The two sets of conditions; the second tree also lies deeper, under a longer path.
FIRST = {"umask": 0o022, "TZ": "UTC", "LC_ALL": "C"}
SECOND = {"umask": 0o002, "TZ": "Pacific/Auckland", "LC_ALL": "C.UTF-8"}
# SDL's own build for Windows cannot install into a path with spaces.
SECOND_PLACE = os.path.join("elsewhere", "a-rather-longer-path-to-a-second-tree")
# The Windows linker orders a program's imports by the paths of their libraries, the system's under
# /usr among them, so the second tree lies on the other side of /usr from the first.
TOOLCHAIN = "/usr"
SCRATCH_BEFORE, SCRATCH_AFTER = "/tmp", "/var/tmp"
DIFFOSCOPE_LINES = 120
DIFFOSCOPE_CHANGES_PER_PART = 4
DIFFOSCOPE_TIMEOUT_S = 600
# Diffoscope draws its report as a tree: each nested part indented by a bar, each heading by a branch.
DIFFOSCOPE_TREE = re.compile(r"^(│ )*")
DIFFOSCOPE_HEADING = "├── "
WEB_SITE_FILES = {"index.html", "sw.js", "manifest.webmanifest", "skirmora.js", "skirmora.wasm", "intro.bmp",
                  "menu.bmp", "playerplane.bmp", "enemyplane1.bmp", "bullets.bmp", "explode_7.bmp"}
# Where an ELF file names its processor, and arm64's number there.
ELF_MACHINE = slice(18, 20)
ELF_AARCH64 = 183


def release(tree, conditions, offline):
    """Runs the tree's release command under the given conditions, with nothing else in its environment
    but what it needs to find its tools; returns its dist/."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/root"),
           "TZ": conditions["TZ"], "LC_ALL": conditions["LC_ALL"]}
    command = ["bash", os.path.join(tree, "tools", "release.sh")]
    if offline:
        command = ["unshare", "--net", "--"] + command
    result = subprocess.run(command, cwd=tree, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=RELEASE_TIMEOUT_S,
                            preexec_fn=lambda: os.umask(conditions["umask"]))
    if result.returncode != 0:
        raise AssertionError(f"release.sh in {tree} failed:\n{result.stdout[-4000:]}")
    return os.path.join(tree, "dist")


def can_leave_the_network():
    """Whether a command can be run here in a network namespace of its own (root on Linux can)."""
    return shutil.which("unshare") is not None and subprocess.run(
        ["unshare", "--net", "--", "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def trimmed(report):
    """Diffoscope's report, cut to the headings that name each differing part (file, member, field),
    the hunks' line numbers, and the first few lines taken out and put in under each heading."""
    kept, shown = [], {}
    for line in report.splitlines():
        body = DIFFOSCOPE_TREE.sub("", line)
        if line.startswith(("--- ", "+++ ")) or body.startswith(DIFFOSCOPE_HEADING):
            kept.append(line)
            shown = {"-": 0, "+": 0}
        elif body.startswith("@@"):
            kept.append(line)
        elif body[:1] in shown and shown[body[:1]] < DIFFOSCOPE_CHANGES_PER_PART:
            kept.append(line)
            shown[body[:1]] += 1
    return kept[:DIFFOSCOPE_LINES]


def where_they_differ(first_path, second_path):
    report = subprocess.run(["diffoscope", "--text", "-", first_path, second_path], capture_output=True,
                            text=True, timeout=DIFFOSCOPE_TIMEOUT_S)
    if report.returncode not in (0, 1):
        return [f"diffoscope failed: {report.stderr.strip()[-400:]}"]
    return trimmed(report.stdout)


def changes_not_committed(tree):
    """What git status shows in a checkout, or nothing in a tree unpacked from the source tarball."""
    if os.path.exists(os.path.join(tree, "SOURCE_DATE_EPOCH")):
        return []
    status = subprocess.run(["git", "-C", tree, "status", "--porcelain", "--untracked-files=all"],
                            capture_output=True, text=True, timeout=60)
    return status.stdout.splitlines() if status.returncode == 0 else []


def committed_files(tree):
    """The files git archive gives of the tree's last commit."""
    archive = subprocess.run(["git", "-C", tree, "archive", "--format=tar", "HEAD"], capture_output=True,
                             check=True, timeout=120).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        return {info.name for info in tar.getmembers() if not info.isdir()}


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        changes = changes_not_committed(ROOT)
        if changes:
            raise unittest.SkipTest("NOT RUN: release.sh releases a commit only, and this checkout has changes "
                                    "not committed: " + " ".join(line[3:] for line in changes))
        cls.scratch = tempfile.TemporaryDirectory(prefix="skirmora-release-",
                                                  dir=SCRATCH_AFTER if ROOT < TOOLCHAIN else SCRATCH_BEFORE)
        cls.first = release(ROOT, FIRST, offline=False)
        place = os.path.join(cls.scratch.name, SECOND_PLACE)
        os.makedirs(place)
        with tarfile.open(os.path.join(cls.first, NAME + ".tar.gz")) as tarball:
            tarball.extractall(place)
        cls.offline = can_leave_the_network()
        cls.second = release(os.path.join(place, NAME), SECOND, offline=cls.offline)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_second_release_is_the_same_byte_for_byte(self):
        if not self.offline:
            print("\nnot in this run: the second release without the network (no network namespace here)",
                  file=sys.stderr)
        names = set(os.listdir(self.first)) | set(os.listdir(self.second))
        differences = []
        for name in sorted(names):
            first, second = os.path.join(self.first, name), os.path.join(self.second, name)
            if not (os.path.isfile(first) and os.path.isfile(second)):
                differences.append(f"{name}: made by one release only")
            elif read(first) != read(second):
                differences.append(f"{name} differs:")
                differences.extend("    " + line for line in where_they_differ(first, second))
        if differences:
            self.fail("\n" + "\n".join(differences))

    def test_dist_holds_the_downloads_and_their_checksums(self):
        self.assertEqual(set(os.listdir(self.first)), DOWNLOADS | {SUMS})
        check = subprocess.run(["sha256sum", "--check", "--strict", SUMS], cwd=self.first, capture_output=True,
                               text=True, timeout=120)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        listed = {line.split("  ", 1)[1] for line in read(os.path.join(self.first, SUMS)).decode().splitlines()}
        self.assertEqual(listed, DOWNLOADS)

    def test_arm64_package_is_the_same_game_for_arm64(self):
        pictures, programs, needs = {}, {}, {}
        for architecture in (ARCHITECTURE, "arm64"):
            package = os.path.join(self.first, f"skirmora_{VERSION}_{architecture}.deb")
            depends = subprocess.run(["dpkg-deb", "-f", package, "Depends"], capture_output=True, text=True,
                                     check=True, timeout=60).stdout
            needs[architecture] = sorted(re.findall(r"(?:^|,)\s*([a-z0-9][a-z0-9+.-]*)", depends))
            unpacked = os.path.join(self.scratch.name, "unpacked-" + architecture)
            subprocess.run(["dpkg-deb", "-x", package, unpacked], check=True, timeout=120)
            data = os.path.join(unpacked, "usr", "share", "games", "skirmora")
            pictures[architecture] = {name: read(os.path.join(data, name)) for name in os.listdir(data)}
            programs[architecture] = read(os.path.join(unpacked, "usr", "libexec", "skirmora", "skirmora"))
        differing = sorted(name for name, picture in pictures[ARCHITECTURE].items()
                           if pictures["arm64"].get(name) != picture)
        self.assertEqual((sorted(pictures["arm64"]), differing), (sorted(pictures[ARCHITECTURE]), []))
        self.assertEqual(int.from_bytes(programs["arm64"][ELF_MACHINE], "little"), ELF_AARCH64)
        # The same game needs the same libraries, whatever the processor.
        self.assertEqual(needs["arm64"], needs[ARCHITECTURE])
        architecture_field = subprocess.run(["dpkg-deb", "-f", package, "Architecture"], capture_output=True,
                                            text=True, check=True, timeout=60).stdout.strip()
        self.assertEqual(architecture_field, "arm64")

    def test_source_tarball_is_its_commit_with_its_date_and_the_libraries_sources(self):
        with tarfile.open(os.path.join(self.first, NAME + ".tar.gz")) as tarball:
            files = {info.name for info in tarball.getmembers() if not info.isdir()}
            date = tarball.extractfile(NAME + "/SOURCE_DATE_EPOCH").read().decode().strip()
            tarball.extractall(os.path.join(self.scratch.name, "unpacked"))
        self.assertEqual({name.split("/")[0] for name in files}, {NAME})
        release_adds = {f"{NAME}/SOURCE_DATE_EPOCH"} | {name for name in files
                                                         if name.startswith(f"{NAME}/windows/sources/")}
        if os.path.exists(os.path.join(ROOT, "SOURCE_DATE_EPOCH")):
            self.assertEqual([name for name in files if ".git" in name.split("/")], [])
        else:
            self.assertEqual(files - release_adds, {f"{NAME}/{name}" for name in committed_files(ROOT)})
            commit_time = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], capture_output=True,
                                         text=True, timeout=60, check=True)
            self.assertEqual(date, commit_time.stdout.strip())
        for package in ("libsdl1.2", "sdl-image1.2"):
            carried = os.path.join(self.scratch.name, "unpacked", NAME, "windows", "sources", package)
            check = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=carried,
                                   capture_output=True, text=True, timeout=120)
            self.assertEqual(check.returncode, 0, f"{package}: {check.stdout}{check.stderr}")

    def test_web_zip_is_the_site_at_its_root(self):
        with zipfile.ZipFile(os.path.join(self.first, NAME + "-web.zip")) as site:
            names = set(site.namelist())
        self.assertLessEqual(WEB_SITE_FILES, names)
        self.assertEqual({name for name in names if "/" in name}, set())


if __name__ == "__main__":
    unittest.main()
