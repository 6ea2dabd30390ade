#!/usr/bin/env python3
"""Runs the game under memcheck in a fresh directory holding its pictures and fails on any
invalid access or lost block the suppressions do not excuse.

session: the scripted driver plays title, play, fire, pause, resume, quit on the real loop.
program: the real program shows its title until it is sent SIGTERM, which SDL turns into a quit.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PICTURES = ["intro.bmp", "menu.bmp", "playerplane.bmp", "enemyplane1.bmp", "bullets.bmp", "explode_7.bmp"]
SESSION_LINES = ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init",
                 "CPlayState Pause", "CMenuState Init", "CMenuState Cleanup", "CPlayState Resume",
                 "CPlayState Cleanup", "CGameEngine Cleanup"]
PROGRAM_LINES = ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CGameEngine Cleanup"]
TITLE_FADING_S = 1.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--valgrind", required=True)
    parser.add_argument("--suppressions", required=True)
    parser.add_argument("--pictures", required=True)
    parser.add_argument("--mode", choices=["session", "program"], required=True)
    parser.add_argument("binary")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="skirmora-memcheck-")
    try:
        for picture in PICTURES:
            shutil.copy(os.path.join(args.pictures, picture), work)
        log = os.path.join(work, "memcheck.log")
        command = [args.valgrind, "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
                   "--error-exitcode=1", "-s", "--suppressions=" + args.suppressions, "--log-file=" + log,
                   args.binary]
        process = subprocess.Popen(command, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        early = ""
        if args.mode == "program":
            expected = PROGRAM_LINES
            # SDL turns SIGTERM into a quit only once it is set up, so wait for the title.
            for line in process.stdout:
                early += line
                if line.strip() == "CIntroState Init":
                    break
            time.sleep(TITLE_FADING_S)
            process.send_signal(signal.SIGTERM)
        else:
            expected = SESSION_LINES
        out, err = process.communicate(timeout=240)
        out = early + out
        report = open(log).read()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(report)
    print("--- stdout\n" + out + "--- stderr\n" + err)
    failures = []
    if process.returncode != 0:
        failures.append("exit status %d" % process.returncode)
    if err.strip():
        failures.append("the game wrote to stderr")
    lines = [line for line in out.splitlines() if line in expected]
    if lines != expected:
        failures.append("progress lines %s, expected %s" % (lines, expected))
    shots = re.search(r"session: (\d+) shots, (\d+) from the pool", out)
    if args.mode == "session" and (shots is None or int(shots.group(1)) < 2 or int(shots.group(2)) < 1):
        failures.append("the session did not fire twice and reuse a pooled bullet")
    summary = re.search(r"ERROR SUMMARY: (\d+) errors", report)
    if summary is None or summary.group(1) != "0":
        failures.append("memcheck found errors")
    for kind in ("definitely lost", "indirectly lost"):
        lost = re.search(kind + r": ([\d,]+) bytes in ([\d,]+) blocks", report)
        print("%s: %s blocks" % (kind, lost.group(2) if lost else "0"))
        if lost and lost.group(2) != "0":
            failures.append(kind)
    suppressed = re.findall(r"used_suppression:\s+(\d+) (\S+)", report)
    for count, name in suppressed:
        print("suppressed %s x%s" % (name, count))
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
