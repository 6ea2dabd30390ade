#!/usr/bin/env python3
"""The game as a player meets it: the built program in a real X server, keys from xdotool, the window read back."""

import argparse
import os
import sys
import time

from xsession import (BULLET_SPEED, CAPTION, FIRE_INTERVAL, PLANE_SPEED, TOUR_LINES, WINDOW_SIZE, Game, Sprites,
                      XServer, check, in_play, missing_tools, read_bmp, run_tests)

# Key presses reach the game a frame or an xdotool start-up late, and not always equally late.
MOVE_SLACK_PX = 15
MOVE_SLACK_SHARE = 0.04
# When a screenshot was taken is known only to within the time xwd takes.
SHOT_TIME_SLACK = 0.1
# The longest frame a busy machine is allowed: it bounds the step refused at an edge.
LONGEST_FRAME = 0.05


def picture(args, name):
    return read_bmp(os.path.join(args.pictures, name))


def wait_for_title(game, args):
    """The title after its 255-frame fade: the intro picture at full brightness, pixel for pixel."""
    intro = picture(args, "intro.bmp")
    return game.poll_screen(lambda shot: shot.differing_pixels(intro) == 0,
                            "the title never settled to the intro picture", timeout=20)



def start_play(game):
    """Space on the title; returns the first screenshot of play."""
    game.key("space")
    game.wait_for_line("CPlayState Init")
    return game.poll_screen(in_play, "play never showed")


def nose_of(sprites, plane):
    """Where a bullet fired from this plane starts: centred across its frame, resting on its top edge."""
    return (plane[0] + sprites.plane_size[0] // 2 - sprites.bullet.width // 2, plane[1] - sprites.bullet.height)


def test_tour(args):
    """Title, Space, fly and fire, M, Escape back to play, Escape out: every progress line, in order."""
    sprites = Sprites(args.pictures)
    menu = picture(args, "menu.bmp")
    with XServer() as server, Game(server, args.program, args.pictures) as game:
        game.wait_until_shown()
        check(game.window_name() == CAPTION, "the window is called %r" % game.window_name())
        check(tuple(game.window_box()[2:]) == WINDOW_SIZE, "the window is %dx%d" % game.window_box()[2:])
        wait_for_title(game, args)

        first = start_play(game)
        check(sprites.read_play(first) == ((0, 0), []),
              "play begins with %r, not the plane alone at (0, 0)" % (sprites.read_play(first),))

        game.hold("Down", 0.5)
        plane = sprites.resting_plane(game.screen)
        game.key_down("space")
        play = game.poll_screen(lambda shot: sprites.read_play(shot)[1], "no bullet left the plane")
        game.key_up("space")
        check(sprites.read_play(play)[0] == plane, "the plane moved while it only fired")

        game.key("m")
        game.wait_for_line("CMenuState Init")
        game.poll_screen(lambda shot: shot.differing_pixels(menu) == 0, "the pause screen never showed the menu")

        game.key("Escape")
        game.wait_for_line("CPlayState Resume")
        # Play goes on where it stopped: the plane where it was, the pause picture gone.
        again = game.poll_screen(in_play, "play did not come back after the pause")
        check(sprites.read_play(again)[0] == plane, "after the pause the plane is at %r, not %r"
              % (sprites.read_play(again)[0], plane))

        game.key("Escape")
        status = game.wait_for_exit()
        check(game.lines == TOUR_LINES, "the game printed %r" % game.lines)
        check(status == 0, "exit status %d" % status)
        check(not game.errors, "the game complained: %r" % game.errors)


# How a run can end early, where it is, and all it prints then.
CLOSINGS = [
    ("the window closed on the title", [], "close",
     ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CGameEngine Cleanup"]),
    ("the window closed in the pause menu", [("space", "CPlayState Init"), ("m", "CMenuState Init")], "close",
     ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init", "CPlayState Pause",
      "CMenuState Init", "CMenuState Cleanup", "CPlayState Cleanup", "CGameEngine Cleanup"]),
    ("SIGTERM in play", [("space", "CPlayState Init")], "sigterm",
     ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init", "CPlayState Cleanup",
      "CGameEngine Cleanup"]),
    ("SIGTERM in the pause menu", [("space", "CPlayState Init"), ("m", "CMenuState Init")], "sigterm",
     ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init", "CPlayState Pause",
      "CMenuState Init", "CMenuState Cleanup", "CPlayState Cleanup", "CGameEngine Cleanup"]),
]


def test_close(args):
    """Closing the window as a window manager does, or a SIGTERM, ends the run in order, from anywhere."""
    with XServer() as server:
        for name, keys, how, expected in CLOSINGS:
            with Game(server, args.program, args.pictures) as game:
                game.wait_until_shown()
                for key, line in keys:
                    game.key(key)
                    game.wait_for_line(line)
                if how == "close":
                    game.close_window()
                else:
                    game.terminate()
                status = game.wait_for_exit()
                check(game.lines == expected, "%s: the game printed %r" % (name, game.lines))
                check(status == 0, "%s: exit status %d" % (name, status))
                check(not game.errors, "%s: the game complained: %r" % (name, game.errors))


PLANE_WIDTH = 64
# Each arrow held in turn from the start at (0, 0); the last two run into the right and top edges.
HOLDS = [
    ("Right", 0.6, 0, +1, None),
    ("Down", 0.4, 1, +1, None),
    ("Left", 0.3, 0, -1, None),
    ("Up", 0.2, 1, -1, None),
    ("Right", 1.2, 0, +1, WINDOW_SIZE[0] - PLANE_WIDTH),
    ("Up", 0.5, 1, -1, 0),
]


def test_steer(args):
    """The plane flies 500 px/s for as long as an arrow is held, and stops short of the window's edges."""
    sprites = Sprites(args.pictures)
    with XServer() as server, Game(server, args.program, args.pictures) as game:
        game.wait_until_shown()
        start_play(game)
        plane = sprites.resting_plane(game.screen)
        check(plane == (0, 0), "play begins with the plane at %r" % (plane,))
        for key, seconds, axis, sign, edge in HOLDS:
            held = game.hold(key, seconds)
            moved_to = sprites.resting_plane(game.screen)
            check(moved_to[1 - axis] == plane[1 - axis], "%s moved the plane across, from %r to %r"
                  % (key, plane, moved_to))
            if edge is None:
                distance = sign * (moved_to[axis] - plane[axis])
                expected = PLANE_SPEED * held
                check(abs(distance - expected) <= MOVE_SLACK_PX + MOVE_SLACK_SHARE * expected,
                      "%s held %.3f s moved the plane %d px, expected about %.0f" % (key, held, distance, expected))
            else:
                # The last step that would have touched the edge is refused, so the plane stops a step short.
                short = sign * (edge - moved_to[axis])
                check(0 < short <= PLANE_SPEED * LONGEST_FRAME or (edge == 0 and short == 0),
                      "%s into the edge left the plane at %r" % (key, moved_to))
            plane = moved_to


def test_fire(args):
    """Held Space fires from the nose, one bullet a second at most, and each one flies straight up."""
    sprites = Sprites(args.pictures)
    with XServer() as server, Game(server, args.program, args.pictures) as game:
        game.wait_until_shown()
        start_play(game)
        game.hold("Down", 0.7)
        plane = sprites.resting_plane(game.screen)
        nose_x, nose_y = nose_of(sprites, plane)

        seen = []  # (when, height of the bullet)
        pressed = game.key_down("space")
        while time.monotonic() - pressed < 3.3:
            shot = game.screen()
            here, bullets = sprites.read_play(shot)
            check(here == plane, "the plane moved while it only fired")
            check(len(bullets) <= 2, "%d bullets at once: %r" % (len(bullets), bullets))
            for x, y in bullets:
                check(x == nose_x, "a bullet at x %d, the plane's nose is at %d" % (x, nose_x))
                seen.append((shot.taken, y))
            if len(bullets) == 2:
                gap = abs(bullets[0][1] - bullets[1][1])
                check(gap >= BULLET_SPEED * (FIRE_INTERVAL - SHOT_TIME_SLACK),
                      "two bullets only %d px apart" % gap)
        released = game.key_up("space")
        held = released - pressed

        # Each sighting tells when its bullet left the nose; shots are a second apart, so sightings
        # that agree to within a third of that are one bullet.
        shots = []  # per bullet: [(when it left the nose, when seen, height)]
        for when, y in sorted(seen):
            sighting = (when - (nose_y - y) / BULLET_SPEED, when, y)
            if shots and abs(shots[-1][-1][0] - sighting[0]) < FIRE_INTERVAL / 3:
                check(y < shots[-1][-1][2], "a bullet stood still or came down: at %d, then %d"
                      % (shots[-1][-1][2], y))
                shots[-1].append(sighting)
            else:
                shots.append([sighting])
        fired = [sum(s[0] for s in one) / len(one) - pressed for one in shots]
        check(len(shots) >= 3, "Space held %.1f s fired %d bullets seen (at %r s)" % (held, len(shots), fired))
        check(len(shots) <= int(held / FIRE_INTERVAL) + 1, "Space held %.1f s fired %d bullets" % (held, len(shots)))
        check(abs(fired[0]) < SHOT_TIME_SLACK, "the first bullet left %.2f s after Space" % fired[0])
        check(sum(len(one) >= 2 for one in shots) >= 2, "bullets were not seen flying: %r" % shots)
        for a, b in zip(fired, fired[1:]):
            check(FIRE_INTERVAL - SHOT_TIME_SLACK <= b - a <= FIRE_INTERVAL + SHOT_TIME_SLACK,
                  "bullets left at %r s: not one a second" % fired)

        # Every bullet flies off the top; with Space released no new one comes.
        game.poll_screen(lambda shot: not sprites.read_play(shot)[1], "bullets stayed on the screen",
                         timeout=5)
        time.sleep(FIRE_INTERVAL + 0.2)
        check(not sprites.read_play(game.screen())[1], "a bullet was fired after Space was released")


TESTS = {"tour": test_tour, "close": test_close, "steer": test_steer, "fire": test_fire}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the built skirmora")
    parser.add_argument("--pictures", required=True, help="directory holding the built pictures")
    return run_tests(parser, TESTS, missing_tools())


if __name__ == "__main__":
    sys.exit(main())
