#!/usr/bin/env python3
"""The game as a player meets it: the built program in a real X server, keys through XTEST, the window read back."""

import argparse
import os
import sys
import time

from xsession import (BULLET_SPEED, CAPTION, FIRE_INTERVAL, PLANE_SPEED, TOUR_LINES, WINDOW_SIZE, Failure, Game,
                      Sprites, XServer, check, in_play, missing_tools, read_bmp, run_tests)

# Key presses reach the game a frame late, and not always equally late.
MOVE_SLACK_PX = 15
MOVE_SLACK_SHARE = 0.04
# The longest frame a busy machine is allowed: it bounds the step refused at an edge and how far the
# plane flies between two key presses that arrive together.
LONGEST_FRAME = 0.08
PLANE_WIDTH = 64
# Long enough to fly from one edge of the window to the other.
EDGE_TO_EDGE_S = 1.4
# Fly and fire: long enough for the second bullet to show, too short for a third.
FLY_AND_FIRE_S = 1.8
FLIGHT_ATTEMPTS = 3
# Short of this the plane still flies: no step it takes from there reaches the right edge.
SURELY_FLYING_X = WINDOW_SIZE[0] - PLANE_WIDTH - PLANE_SPEED * LONGEST_FRAME
# Positions are whole pixels, each truncated on its own.
SPEED_SLACK_PX = 2
# A height that tells a wrong speed from a right one by more than the slack.
JUDGED_HEIGHT_PX = 100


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


def to_the_left_edge(game, sprites):
    """The plane at rest against the left edge, still low on the screen, where bullets fly longest."""
    game.hold("Left", EDGE_TO_EDGE_S)
    plane = sprites.resting_plane(game.screen)
    check(plane[0] <= PLANE_SPEED * LONGEST_FRAME, "the plane did not come back to the left edge: %r" % (plane,))
    return plane


def fly_and_fire(game, sprites, start):
    """Flies right from start with Space held and reads every screen until the second bullet has had time to
    show. Returns what it saw: {the x at which a bullet left the nose: [(its height above the nose, where the
    plane was then)], in the order seen}.

    Both keys go down together and the game takes one a frame, the arrow first, so the plane is flying when
    the first bullet leaves; from then on, how far the plane has come is the game's own clock for the bullet."""
    nose_x, nose_y = nose_of(sprites, start)
    offset = nose_x - start[0]
    pressed = game.key_down("Right")
    game.key_down("space")
    seen = {}
    try:
        while time.monotonic() - pressed < FLY_AND_FIRE_S:
            plane, bullets = sprites.read_play(game.screen())
            check(plane[1] == start[1], "the plane left its height, from %d to %d" % (start[1], plane[1]))
            check(len(bullets) <= 2, "%d bullets at once: %r" % (len(bullets), bullets))
            for x, y in bullets:
                check(y <= nose_y, "a bullet at height %d, below the plane's nose at %d" % (y, nose_y))
                seen.setdefault(x - offset, []).append((nose_y - y, plane[0]))
    finally:
        game.key_up("space")
        game.key_up("Right")
    return seen


def judge_flight(seen, start):
    """Checks what fly_and_fire saw. True if that was enough to judge it all: the first bullet, seen high
    enough while the plane still flew, and the second; a busy machine may read the screen too seldom."""
    for left_at, sightings in seen.items():
        heights = [height for height, _ in sightings]
        check(heights == sorted(heights), "the bullet that left at x %d did not keep rising: %r" % (left_at, heights))
        for height, plane_x in sightings:
            if plane_x <= SURELY_FLYING_X:
                expected = (plane_x - left_at) * BULLET_SPEED / PLANE_SPEED
                check(abs(height - expected) <= SPEED_SLACK_PX,
                      "a bullet %d px above the nose when the plane had flown %d px on from where it left; "
                      "expected %.0f px" % (height, plane_x - left_at, expected))
    at_once = [left_at for left_at in seen if left_at - start[0] <= PLANE_SPEED * LONGEST_FRAME]
    later = sorted(left_at for left_at in seen if left_at not in at_once)
    if not at_once or not later:
        return False
    # The countdown runs from the frame after a shot to the frame of the next, the plane from the frame of
    # a shot to the frame before the next: one frame's step either way.
    gap = later[0] - at_once[0]
    check(PLANE_SPEED * (FIRE_INTERVAL - LONGEST_FRAME) <= gap <= PLANE_SPEED * (FIRE_INTERVAL + LONGEST_FRAME),
          "the plane flew %d px between the first two shots: not a second's flight" % gap)
    return any(height >= JUDGED_HEIGHT_PX and plane_x <= SURELY_FLYING_X for height, plane_x in seen[at_once[0]])


def test_fire(args):
    """Held Space fires from the nose at once and then once a second; each bullet flies straight up at four
    fifths of the plane's speed. All judged by where things stand on one screen, which the game's own clock
    put there: while the plane flies right, how far it has come since a bullet left is that bullet's age."""
    sprites = Sprites(args.pictures)
    with XServer() as server, Game(server, args.program, args.pictures) as game:
        game.wait_until_shown()
        start_play(game)
        game.hold("Down", EDGE_TO_EDGE_S)
        start = sprites.resting_plane(game.screen)
        for _ in range(FLIGHT_ATTEMPTS):
            seen = fly_and_fire(game, sprites, start)
            # Every bullet flies off the top; with Space released no new one comes.
            game.poll_screen(lambda shot: not sprites.read_play(shot)[1], "bullets stayed on the screen",
                             timeout=5)
            time.sleep(FIRE_INTERVAL + 0.2)
            check(not sprites.read_play(game.screen())[1], "a bullet was fired after Space was released")
            if judge_flight(seen, start):
                return
            start = to_the_left_edge(game, sprites)
        raise Failure("in %d flights the screen never showed a first bullet leaving at once, high up while the plane"
                      " flew, and a second one; the last flight from %r saw %r" % (FLIGHT_ATTEMPTS, start, seen))


TESTS = {"tour": test_tour, "close": test_close, "steer": test_steer, "fire": test_fire}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the built skirmora")
    parser.add_argument("--pictures", required=True, help="directory holding the built pictures")
    return run_tests(parser, TESTS, missing_tools())


if __name__ == "__main__":
    sys.exit(main())
