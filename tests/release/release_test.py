"""Two releases of one source, made under different conditions, give the same dist/ byte for byte;
and a release holds what its players and anyone rebuilding it are promised.

The first is made in the tree given, the second in the tree its source tarball unpacks to: at
another path, later, under another umask, time zone and locale, without the network where this
machine allows it. Each file that differs is named, with where it differs (diffoscope's account
where diffoscope is installed, otherwise the members and fields that differ)."""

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
DIFFOSCOPE_LINES = 80
WEB_SITE_FILES = {"index.html", "sw.js", "manifest.webmanifest", "skirmora.js", "skirmora.wasm", "intro.bmp",
                  "menu.bmp", "playerplane.bmp", "enemyplane1.bmp", "bullets.bmp", "explode_7.bmp"}
AR_MAGIC = b"!<arch>\n"
# Where an ELF file names its processor, and arm64's number there.
ELF_MACHINE = slice(18, 20)
ELF_AARCH64 = 183
AR_HEADER = 60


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


def ar_members(data):
    """The members of an ar archive (a Debian package), each with its header's fields."""
    assert data.startswith(AR_MAGIC), "not an ar archive"
    at, members = len(AR_MAGIC), {}
    while at < len(data):
        header = data[at:at + AR_HEADER]
        name = header[:16].decode().strip().rstrip("/")
        size = int(header[48:58])
        body = data[at + AR_HEADER:at + AR_HEADER + size]
        fields = {"mtime": header[16:28].strip(), "owner": header[28:40].split(), "mode": header[40:48].strip()}
        members[name] = (fields, body)
        at += AR_HEADER + size + size % 2
    return members


def tar_members(data):
    members = {}
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        for info in archive.getmembers():
            body = archive.extractfile(info).read() if info.isfile() else b""
            fields = {"mtime": info.mtime, "mode": oct(info.mode), "owner": (info.uid, info.gid, info.uname,
                                                                             info.gname), "type": info.type}
            members[info.name] = (fields, body)
    return members


def zip_members(data):
    members = {}
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        for order, info in enumerate(archive.infolist()):
            fields = {"order": order, "time": info.date_time, "mode": oct(info.external_attr >> 16),
                      "extra": info.extra.hex(), "system": info.create_system}
            members[info.filename] = (fields, archive.read(info))
    return members


def members_of(name, data):
    """An archive's members by name, as (header fields, contents), or None for a file of another kind."""
    if name.endswith(".deb"):
        return ar_members(data)
    if name.endswith((".tar.gz", ".tar.xz", ".tar")):
        return tar_members(data)
    if name.endswith(".zip"):
        return zip_members(data)
    return None


def member_differences(name, first, second):
    """Where two versions of a file differ: the members and fields of an archive (and of the archives
    inside a Debian package), or the first differing byte."""
    members = members_of(name, first), members_of(name, second)
    if None in members:
        at = next((i for i, (a, b) in enumerate(zip(first, second)) if a != b), min(len(first), len(second)))
        return [f"{name}: sizes {len(first)} and {len(second)}, first difference at byte {at}"]
    found = []
    for member in sorted(members[0].keys() | members[1].keys()):
        if member not in members[0] or member not in members[1]:
            found.append(f"{name}: {member} is in one build only")
            continue
        (fields_a, body_a), (fields_b, body_b) = members[0][member], members[1][member]
        for field in fields_a:
            if fields_a[field] != fields_b[field]:
                found.append(f"{name}: {member}: {field} {fields_a[field]} against {fields_b[field]}")
        if body_a != body_b:
            found.extend(member_differences(f"{name}/{member}", body_a, body_b) or [f"{name}: {member}: contents"])
    return found


def where_they_differ(name, first_path, second_path):
    diffoscope = shutil.which("diffoscope")
    if diffoscope:
        report = subprocess.run([diffoscope, "--text", "-", first_path, second_path], capture_output=True,
                                text=True, timeout=600).stdout
        return report.splitlines()[:DIFFOSCOPE_LINES]
    with open(first_path, "rb") as a, open(second_path, "rb") as b:
        return member_differences(name, a.read(), b.read())


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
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
                differences.extend("    " + line for line in where_they_differ(name, first, second))
        self.assertEqual(differences, [], "\n" + "\n".join(differences))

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

    def test_source_tarball_is_one_folder_carrying_its_date_and_the_libraries_sources(self):
        with tarfile.open(os.path.join(self.first, NAME + ".tar.gz")) as tarball:
            names = tarball.getnames()
            date = tarball.extractfile(NAME + "/SOURCE_DATE_EPOCH").read().decode().strip()
        self.assertEqual({name.split("/")[0] for name in names}, {NAME})
        self.assertEqual([name for name in names if ".git" in name.split("/")], [])
        commit_time = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], capture_output=True,
                                     text=True, timeout=60)
        if commit_time.returncode == 0:
            self.assertEqual(date, commit_time.stdout.strip())
        for package in ("libsdl1.2", "sdl-image1.2"):
            self.assertIn(f"{NAME}/windows/sources/{package}/SHA256SUMS", names)

    def test_web_zip_is_the_site_at_its_root(self):
        with zipfile.ZipFile(os.path.join(self.first, NAME + "-web.zip")) as site:
            names = set(site.namelist())
        self.assertLessEqual(WEB_SITE_FILES, names)
        self.assertEqual({name for name in names if "/" in name}, set())


if __name__ == "__main__":
    unittest.main()
