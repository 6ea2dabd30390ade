#!/usr/bin/env python3
"""Runs the game under memcheck in a fresh directory holding its pictures and fails on any
invalid access or lost block the suppressions do not excuse.

session: the scripted driver plays title, play, fire, pause, resume, quit on the real loop.
program: the real program in a private X server, played as a player would: Space on the title,
steering, firing until a second shot has left, the pause screen and back, Escape.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gameenv import game_environment  # noqa: E402
from xsession import (BULLET_SPEED, PICTURES, TOUR_LINES, Failure, Game, Sprites, XServer, at_rest, check,  # noqa: E402
                      missing_tools, read_bmp)

# Under memcheck the game runs many times slower and its leak search at the end takes a while.
SLOW_TIMEOUT = 60.0
# Longer than a frame under memcheck, when SDL2 draws through Mesa's OpenGL in software.
SLOW_FRAME_S = 1.0
STEER_S = 0.4
# A bullet this close to the nose left it within the last 0.3 s.
JUST_FIRED_PX = 0.3 * BULLET_SPEED


def run_session(command, args):
    """The scripted driver on SDL's dummy driver: (status, progress lines, stderr text, failures)."""
    work = tempfile.mkdtemp(prefix="skirmora-memcheck-")
    try:
        for picture in PICTURES:
            shutil.copy(os.path.join(args.pictures, picture), work)
        env = game_environment(SDL_VIDEODRIVER="dummy", DBUS_SESSION_BUS_ADDRESS=args.no_bus)
        result = subprocess.run(command + [args.binary], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=240)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("--- stdout\n" + result.stdout + "--- stderr\n" + result.stderr)
    failures = []
    shots = re.search(r"session: (\d+) shots, (\d+) from the pool", result.stdout)
    if shots is None or int(shots.group(1)) < 2 or int(shots.group(2)) < 1:
        failures.append("the session did not fire twice and reuse a pooled bullet")
    lines = [line for line in result.stdout.splitlines() if line in TOUR_LINES]
    return result.returncode, lines, result.stderr.strip(), failures


def play_program(command, args):
    """The real program played under X: (status, progress lines, stderr text, failures)."""
    sprites = Sprites(args.pictures)
    menu = read_bmp(os.path.join(args.pictures, "menu.bmp"))

    def play_shows(accept):
        """Whether a screenshot is of play (black, the plane, bullets) and accept(plane, bullets) holds."""
        def test(shot):
            try:
                return accept(*sprites.read_play(shot))
            except Failure:
                return False
        return test

    def resting_plane(game):
        """Where the plane is once two screenshots of play a slow frame apart agree."""
        return at_rest(lambda: play_shows(lambda plane, _: plane)(game.screen()), SLOW_TIMEOUT, SLOW_FRAME_S)

    with XServer() as server, Game(server, args.binary, args.pictures, wrapper=command,
                                   settings={"DBUS_SESSION_BUS_ADDRESS": args.no_bus}) as game:
        game.wait_until_shown()
        game.key("space")
        game.wait_for_line("CPlayState Init", timeout=SLOW_TIMEOUT)
        game.poll_screen(play_shows(lambda plane, bullets: plane == (0, 0) and not bullets),
                         "play never began with the plane at the top left", timeout=SLOW_TIMEOUT)

        game.hold("Down", STEER_S)
        game.hold("Right", STEER_S)
        plane = resting_plane(game)
        check(plane[0] > 0 and plane[1] > 0, "the arrows left the plane at %r" % (plane,))
        nose_y = plane[1] - sprites.bullet.height

        # The first bullet is off the top before the second leaves, so the second comes from the pool.
        game.key_down("space")
        first = game.poll_screen(play_shows(lambda _, bullets: bool(bullets)), "Space fired nothing",
                                 timeout=SLOW_TIMEOUT)
        just_fired = play_shows(lambda _, bullets: any(nose_y - y < JUST_FIRED_PX for _, y in bullets))
        game.poll_screen(lambda shot: shot.taken - first.taken > 0.5 and just_fired(shot),
                         "held Space fired no second bullet", timeout=SLOW_TIMEOUT)
        game.key_up("space")

        game.key("m")
        game.wait_for_line("CMenuState Init", timeout=SLOW_TIMEOUT)
        game.poll_screen(lambda shot: shot.differing_pixels(menu) == 0, "the pause screen never showed",
                         timeout=SLOW_TIMEOUT)
        game.key("Escape")
        game.wait_for_line("CPlayState Resume", timeout=SLOW_TIMEOUT)
        game.poll_screen(play_shows(lambda here, _: here == plane), "play did not come back where it stopped",
                         timeout=SLOW_TIMEOUT)
        game.key("Escape")
        status = game.wait_for_exit(timeout=SLOW_TIMEOUT * 2)
        print("--- stdout\n" + "\n".join(game.lines) + "\n--- stderr\n" + "\n".join(game.errors))
        return status, list(game.lines), "\n".join(game.errors).strip(), []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--valgrind", required=True)
    parser.add_argument("--suppressions", required=True)
    parser.add_argument("--pictures", required=True)
    parser.add_argument("--mode", choices=["session", "program"], required=True)
    parser.add_argument("binary")
    args = parser.parse_args()
    if args.mode == "program" and missing_tools():
        print("FAILED: playing the program needs %s" % ", ".join(missing_tools()))
        return 1

    logs = tempfile.mkdtemp(prefix="skirmora-memcheck-log-")
    # Without a session bus libdbus, which SDL2 asks for one, would fork dbus-launch inside the
    # checked process and leak what it read from it; a bus address that leads nowhere stops that.
    args.no_bus = "unix:path=" + os.path.join(logs, "no-bus")
    try:
        log = os.path.join(logs, "memcheck.log")
        command = [args.valgrind, "--leak-check=full", "--show-leak-kinds=definite,indirect",
                   "--errors-for-leak-kinds=definite,indirect",
                   "--error-exitcode=1", "-s", "--suppressions=" + args.suppressions, "--log-file=" + log]
        try:
            play = run_session if args.mode == "session" else play_program
            status, lines, err, failures = play(command, args)
        except Failure as failure:
            print("FAILED: %s" % failure)
            return 1
        report = open(log).read()
    finally:
        shutil.rmtree(logs, ignore_errors=True)

    print(report)
    if status != 0:
        failures.append("exit status %d" % status)
    if err:
        failures.append("the game wrote to stderr")
    if lines != TOUR_LINES:
        failures.append("progress lines %s, expected %s" % (lines, TOUR_LINES))
    # A process that forks without exec reports for each copy; every report must be clean.
    summaries = re.findall(r"ERROR SUMMARY: (\d+) errors", report)
    if not summaries or any(errors != "0" for errors in summaries):
        failures.append("memcheck found errors")
    for kind in ("definitely lost", "indirectly lost"):
        blocks = sum(int(lost.replace(",", "")) for lost in re.findall(kind + r": [\d,]+ bytes in ([\d,]+) blocks", report))
        print("%s: %d blocks" % (kind, blocks))
        if blocks != 0:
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
