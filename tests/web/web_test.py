#!/usr/bin/python3
"""The browser build as a player meets it: the built directory served on 127.0.0.1 and opened in each
browser engine (headless Chromium, WebKitGTK, headless Firefox); keys sent as a player presses them, the canvas and the
console read back. A test that an engine cannot run is named, with the reason, instead of run."""

import argparse
import functools
import os
import re
import shutil
import sys
import tempfile
import time

import gamepad_test
import lacking_test
import network_test
import page_test
import standards_test
import touch_test
from browser import ENGINES, FADE_TIMEOUT, Browser, Server, check, missing_tools, why_not
from playing import COUNT_FRAMES, FRAME_RATE, check_held_fire, check_steering, resting_plane, slope
from xsession import PLANE_SPEED, TOUR_LINES, Sprites, in_play, read_bmp, run_tests

PROGRESS_LINE = re.compile(r"^C[A-Za-z]+ [A-Za-z]+$")
FADE_FRAMES = 255
# The game is paced by the display when its frame rate is the page's animation-frame rate.
PACE_SLACK = 0.15

END_SCREEN = """
const ended = document.getElementById('ended'), reason = document.getElementById('ended-reason');
return ended.hidden ? null : [document.getElementById('ended-title').textContent,
                              reason.hidden ? null : reason.textContent];
"""


def progress_lines(browser):
    return [text for level, text in browser.console() if level == "INFO" and PROGRESS_LINE.match(text)]


def end_screen(browser, timeout=20):
    deadline = time.monotonic() + timeout
    while True:
        shown = browser.script(END_SCREEN)
        if shown is not None:
            return shown
        check(time.monotonic() < deadline, "the page never said that the game ended")
        time.sleep(0.05)


def test_title(args):
    """The page loads, the title fades in frame by frame at the display's pace to the full picture."""
    intro = read_bmp(os.path.join(args.site, "intro.bmp"))
    full = sum(intro.rgb)
    with Server(args.site) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        browser.script(COUNT_FRAMES)
        covers = []  # (time, how much of the picture the fade still covers, in steps of 1/255)
        while True:
            shot = browser.canvas()
            covers.append((shot.taken, FADE_FRAMES * (1 - sum(shot.rgb) / full)))
            if shot.differing_pixels(intro) == 0:
                break
            check(shot.taken - covers[0][0] < FADE_TIMEOUT, "the title never reached the full picture")
        display_rate = browser.script(FRAME_RATE)
        check(progress_lines(browser) == ["CGameEngine Init", "CIntroState Init"],
              "the page printed %r" % progress_lines(browser))

    check(covers[0][1] > FADE_FRAMES * 0.8, "the title started at %.0f of 255 steps dark" % covers[0][1])
    risen = [later for earlier, later in zip(covers, covers[1:]) if later[1] > earlier[1] + 1]
    check(not risen, "the title grew darker at %r" % risen)
    fading = [(t, cover) for t, cover in covers if 20 < cover < FADE_FRAMES - 20]
    # Each reading is of a later frame; a fade in a few big steps would show one level in several of them.
    still = [(earlier, later) for earlier, later in zip(fading, fading[1:]) if round(later[1]) >= round(earlier[1])]
    check(len(fading) >= 5 and len(still) <= len(fading) // 10,
          "the fade stood still between %d of %d readings, at %s s"
          % (len(still), len(fading), ", ".join("%.2f" % later[0] for _, later in still)))
    game_rate = -slope(fading)
    check(abs(game_rate - display_rate) <= PACE_SLACK * display_rate,
          "the fade ran %.1f frames a second, the display %.1f" % (game_rate, display_rate))
    print("  the fade ran %.1f frames a second; the page's animation frames %.1f" % (game_rate, display_rate))


def test_tour(args):
    """Space starts play with the plane alone top-left; arrows steer at 500 px/s; held Space fires once a
    second, shots rising at 400 px/s; M pauses, Escape resumes where it was; Escape ends, the page says so."""
    sprites = Sprites(args.site)
    menu = read_bmp(os.path.join(args.site, "menu.bmp"))
    with Server(args.site) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        check(browser.script("return document.activeElement.id") == "canvas", "the game has no keyboard focus")
        browser.key("space")
        browser.wait_for_line("CPlayState Init")
        first = browser.poll_canvas(in_play, "play never showed")
        check(sprites.read_play(first) == ((0, 0), []),
              "play begins with %r, not the plane alone at (0, 0)" % (sprites.read_play(first),))

        steer = ("right", "down")
        check_steering(browser, sprites, lambda: [browser.key_down(key) for key in steer],
                       lambda: [browser.key_up(key) for key in steer],
                       (PLANE_SPEED, PLANE_SPEED), "steering right and down", seconds=0.6)

        # From the bottom edge every shot is seen rising for over a second.
        browser.key_down("down")
        time.sleep(0.6)
        browser.key_up("down")
        check_held_fire(browser, sprites, lambda: browser.key_down("space"), lambda: browser.key_up("space"))
        plane = resting_plane(browser, sprites)

        browser.key("m")
        browser.wait_for_line("CMenuState Init")
        browser.poll_canvas(lambda shot: shot.differing_pixels(menu) == 0, "the pause never showed its picture",
                            timeout=5)
        browser.key("escape")
        browser.wait_for_line("CPlayState Resume")
        again = browser.poll_canvas(in_play, "play did not come back after the pause")
        check(sprites.read_play(again)[0] == plane, "after the pause the plane is at %r, not %r"
              % (sprites.read_play(again)[0], plane))

        browser.key("escape")
        browser.wait_for_line("CGameEngine Cleanup")
        check(end_screen(browser) == ["The game has ended.", None], "the end screen shows %r" % end_screen(browser))
        check(progress_lines(browser) == TOUR_LINES, "the page printed %r" % progress_lines(browser))

        browser.key("space")
        browser.wait_for_line("CIntroState Init", count=2)
        check(browser.script(END_SCREEN) is None, "the end screen stays after starting again")


# A picture left out of the served directory, or one the browser cannot read, and what the page
# then says. A broken picture is the good one with its width set to 0: its layout passes the game's
# own check, so the browser's decoder is what refuses it; a foreign picture never reaches a decoder.
WIDTH_AT = 18


def without_width(good):
    return good[:WIDTH_AT] + bytes(4) + good[WIDTH_AT + 4:]


PICTURE_PROBLEMS = [
    ("intro.bmp", None, [], "Couldn't open intro.bmp"),
    ("playerplane.bmp", None, ["space"], "Couldn't open playerplane.bmp"),
    ("bullets.bmp", without_width, ["space"],
     "the browser cannot decode bullets.bmp as a picture"),
    ("explode_7.bmp", lambda good: b"GIF89a\x01\x00\x01\x00", ["space"], "not a Windows bitmap"),
]


def test_pictures(args):
    """A picture missing or broken on the host ends the game with the desktop's line, on the page."""
    for name, content, keys, reason in PICTURE_PROBLEMS:
        with tempfile.TemporaryDirectory(prefix="skirmora-site-") as site:
            shutil.copytree(args.site, site, dirs_exist_ok=True)
            path = os.path.join(site, name)
            with open(path, "rb") as f:
                good = f.read()
            os.remove(path)
            if content is not None:
                with open(path, "wb") as f:
                    f.write(content(good))
            with Server(site) as server, Browser(args.engine) as browser:
                browser.open(server.url)
                browser.wait_for_line("CIntroState Init")
                for key in keys:
                    browser.key(key)
                line = 'skirmora: cannot use picture "%s" in /: %s' % (name, reason)
                shown = end_screen(browser)
                check(shown == ["The game has ended because of a problem:", line],
                      "without a good %s the end screen shows %r" % (name, shown))
                errors = [text for level, text in browser.console() if level == "SEVERE"]
                check(line in errors, "without a good %s the console shows %r" % (name, errors))
                check(progress_lines(browser)[-1] == "CGameEngine Cleanup",
                      "without a good %s the game printed %r" % (name, progress_lines(browser)))


TESTS = {"title": test_title, "tour": test_tour, "pictures": test_pictures, **page_test.TESTS, **touch_test.TESTS,
         **gamepad_test.TESTS, **standards_test.TESTS, **lacking_test.TESTS,
         **network_test.TESTS}


def engines(args):
    return sorted(ENGINES) if args.engine == "all" else [args.engine]


def runs(args, names):
    """Each test in each engine asked for, or why that engine cannot run it."""
    plan = []
    for engine in engines(args):
        for name in names:
            engine_args = argparse.Namespace(**{**vars(args), "engine": engine})
            plan.append(("%s in %s" % (name, engine), functools.partial(TESTS[name], engine_args),
                         why_not(engine, TESTS[name])))
    return plan


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--site", required=True, help="the built browser directory (build/web)")
    parser.add_argument("--engine", choices=sorted(ENGINES) + ["all"], default="all",
                        help="the browser engine to test in (default: all)")
    return run_tests(parser, TESTS, lambda args: [tool for engine in engines(args) for tool in missing_tools(engine)],
                     runs)


if __name__ == "__main__":
    sys.exit(main())
