#!/usr/bin/env python3
"""Spoils each of the six pictures in turn, every way a player's copy can be spoilt, and checks
that the game ends as designed: one line on stderr naming the file, the working directory and
the reason, then status 1; or, for the pause picture, the line and a pause that still works.
A picture that is odd but readable simply works. Never a signal, a hang or a sanitizer report.

The title picture is tried on the real program (it needs no key); the others need play and the
pause, so the scripted session drives them: Space, fire, M, Escape, Escape.
"""
import argparse
import concurrent.futures
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gameenv import game_environment, program_command  # noqa: E402

PICTURES = ["intro.bmp", "menu.bmp", "playerplane.bmp", "enemyplane1.bmp", "bullets.bmp", "explode_7.bmp"]
FRAMES = {"playerplane.bmp": 3, "enemyplane1.bmp": 1, "bullets.bmp": 1, "explode_7.bmp": 16}
TITLE_UP = "CIntroState Init\n"
RUN_TIMEOUT_S = 60
SANITIZER = re.compile(r"Sanitizer|runtime error:|==\d+==")
PAUSE_LINES = ["CPlayState Pause", "CMenuState Init", "CMenuState Cleanup", "CPlayState Resume"]


# A picture of another format under the bitmap's name: SDL_image would decode it by its contents.
GIF = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
       b"\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b")


def bitmap(width, height, bits=24):
    """A bottom-up Windows bitmap, every pixel a mid grey (palette entry 1 when paletted)."""
    if bits == 1:
        palette = struct.pack("<8B", 0, 0, 0, 0, 128, 128, 128, 0)
        row = (b"\xff" * ((width + 7) // 8)).ljust((width + 31) // 32 * 4, b"\0")
    else:
        palette = b""
        row = (b"\x80" * (3 * width)).ljust((3 * width + 3) // 4 * 4, b"\0")
    pixels = row * height
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    return header + info + palette + pixels


def narrow(picture):
    """Narrower than its frame count: one pixel short for a strip, no column at all for a
    one-frame sprite, and half the window for the full-screen pictures, which have no frames."""
    if picture in FRAMES:
        return bitmap(FRAMES[picture] - 1, 64), "%dx64" % (FRAMES[picture] - 1)
    return bitmap(320, 480), "320x480"


def spoil(case, picture, good, path):
    """Puts the spoilt picture in place and says what was put there."""
    if case == "missing":
        return "no file"
    if case == "directory":
        os.mkdir(path)
        return "a directory"
    if case == "empty":
        data, what = b"", "0 bytes"
    elif case == "random":
        rng = random.Random(PICTURES.index(picture) + 1)
        data = bytes(rng.randrange(256) for _ in range(4096))
        what = "4096 random bytes"
    elif case == "truncated header":
        data, what = good[:30], "first 30 bytes"
    elif case == "truncated pixels":
        offset = struct.unpack_from("<I", good, 10)[0]
        cut = offset + (len(good) - offset) // 2
        data, what = good[:cut], "cut at %d of %d bytes" % (cut, len(good))
    elif case == "1x1":
        data, what = bitmap(1, 1), "1x1"
    elif case == "narrow":
        data, what = narrow(picture)
    elif case == "gif":
        data, what = GIF, "a 1x1 GIF"
    elif case == "huge":
        data, what = bitmap(8000, 8000, bits=1), "8000x8000, 1 bit"
    else:
        raise ValueError(case)
    with open(path, "wb") as out:
        out.write(data)
    return what


CASES = ["missing", "empty", "random", "truncated header", "truncated pixels", "1x1", "narrow", "huge",
         "directory", "gif"]


def expected(picture, case):
    """"fail": the line and status 1; "fallback": the line, the pause works, status 0;
    "works": no line, status 0."""
    readable = case in ("1x1", "narrow", "huge")
    if readable:
        frames = FRAMES.get(picture, 1)
        width = {"1x1": 1, "huge": 8000}.get(case, frames - 1 if picture in FRAMES else 320)
        if width >= frames:
            return "works"
        return "fail"
    return "fallback" if picture == "menu.bmp" else "fail"


def run(args, picture, case):
    work = os.path.realpath(tempfile.mkdtemp(prefix="skirmora-hostile-"))
    try:
        for name in PICTURES:
            shutil.copy(os.path.join(args.pictures, name), work)
        target = os.path.join(work, picture)
        with open(target, "rb") as original:
            good = original.read()
        os.remove(target)
        what = spoil(case, picture, good, target)
        binary = args.program if picture == "intro.bmp" else args.session
        started = time.monotonic()
        process = subprocess.Popen(program_command(binary), cwd=work, env=game_environment(SDL_VIDEODRIVER="dummy"),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err, hung, signalled = follow(process, end_a_working_title=picture == "intro.bmp")
        return check(picture, case, what, work, process.returncode, out, err, hung, signalled,
                     time.monotonic() - started)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def follow(process, end_a_working_title):
    """Reads the game's two streams to their end: (stdout, stderr, hung, signalled).

    A title that works stays up until it is told to end. The title's line on stderr comes before its
    progress line, so once that is out and stderr has said nothing the title works: it gets a SIGTERM."""
    streams = {process.stdout.fileno(): b"", process.stderr.fileno(): b""}
    out, err = process.stdout.fileno(), process.stderr.fileno()
    open_ends = set(streams)
    signalled = False
    deadline = time.monotonic() + RUN_TIMEOUT_S
    while open_ends and time.monotonic() < deadline:
        ready, _, _ = select.select(list(open_ends), [], [], 0.1)
        for fd in sorted(ready, key=lambda fd: fd != err):  # stderr first: it was written first
            chunk = os.read(fd, 65536)
            streams[fd] += chunk
            if not chunk:
                open_ends.discard(fd)
        if end_a_working_title and not signalled and TITLE_UP in streams[out].decode(errors="replace"):
            if not streams[err] and not select.select([err], [], [], 0)[0]:
                process.send_signal(signal.SIGTERM)
                signalled = True
    hung = bool(open_ends)
    if hung:
        process.kill()
    process.wait()
    process.stdout.close()
    process.stderr.close()
    return streams[out].decode(errors="replace"), streams[err].decode(errors="replace"), hung, signalled


def check(picture, case, what, work, status, out, err, hung, signalled, seconds):
    want = expected(picture, case)
    lines = err.splitlines()
    problems = []
    if hung:
        problems.append("hung")
    elif status < 0:
        problems.append("killed by signal %d" % -status)
    if SANITIZER.search(err):
        problems.append("sanitizer report")
    wanted_status = 1 if want == "fail" else 0
    if not hung and status != wanted_status:
        problems.append("status %d, wanted %d" % (status, wanted_status))
    if want == "works":
        if lines:
            problems.append("stderr not empty")
    else:
        line = re.compile(r'skirmora: cannot use picture "%s" in %s: \S.*' % (re.escape(picture), re.escape(work)))
        if len(lines) != 1 or not line.fullmatch(lines[0]):
            problems.append("wanted one line naming the file, the directory and the reason")
    if want != "fail" and picture != "intro.bmp" and [l for l in out.splitlines() if l in PAUSE_LINES] != PAUSE_LINES:
        problems.append("the pause did not work")
    # The title that fails must end by itself; only a working one waits for SIGTERM.
    if want == "fail" and picture == "intro.bmp" and signalled:
        problems.append("did not end by itself")
    shown = lines[0].replace(work, "<dir>") if lines else ""
    return {"picture": picture, "case": case, "what": what, "want": want, "status": status,
            "line": shown if len(lines) <= 1 else shown + " (+%d lines)" % (len(lines) - 1),
            "problems": problems, "seconds": seconds}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--session", required=True)
    parser.add_argument("--pictures", required=True)
    args = parser.parse_args()

    jobs = [(picture, case) for picture in PICTURES for case in CASES]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
        results = list(pool.map(lambda job: run(args, *job), jobs))

    print("%-16s %-17s %-30s %-9s %-6s %s" % ("picture", "case", "what", "expected", "status", "stderr"))
    for r in results:
        print("%-16s %-17s %-30s %-9s %-6s %s" % (r["picture"], r["case"], r["what"], r["want"], r["status"],
                                                  r["line"]))
    failed = [r for r in results if r["problems"]]
    for r in failed:
        print("FAILED %s / %s: %s" % (r["picture"], r["case"], "; ".join(r["problems"])))
    print("%d cases, %d failed, slowest %.1f s" % (len(results), len(failed), max(r["seconds"] for r in results)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
