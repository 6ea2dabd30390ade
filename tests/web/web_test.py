#!/usr/bin/python3
"""The browser build as a player meets it: the built directory served on 127.0.0.1 and opened in
headless Chromium; keys sent as a player presses them, the canvas and the console read back."""

import argparse
import os
import re
import shutil
import sys
import tempfile
import time
import urllib.request

import gamepad_test
import touch_test
from browser import HEIGHT, WIDTH, Browser, Server, check, missing_tools
from playing import check_held_fire, check_steering, resting_plane, slope
from xsession import PLANE_SPEED, TOUR_LINES, Sprites, in_play, read_bmp, run_tests

PROGRESS_LINE = re.compile(r"^C[A-Za-z]+ [A-Za-z]+$")
FADE_FRAMES = 255
# The game is paced by the display when its frame rate is the page's animation-frame rate.
PACE_SLACK = 0.15

# Counts the page's animation frames from now on, to compare the game's rate with.
COUNT_FRAMES = """
window.testFrames = {count: 0, since: performance.now()};
(function tick() { window.testFrames.count++; requestAnimationFrame(tick); })();
"""
FRAME_RATE = "return window.testFrames.count / ((performance.now() - window.testFrames.since) / 1000);"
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
    with Server(args.site) as server, Browser() as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        browser.script(COUNT_FRAMES)
        covers = []  # (time, how much of the picture the fade still covers, in steps of 1/255)
        while True:
            shot = browser.canvas()
            covers.append((shot.taken, FADE_FRAMES * (1 - sum(shot.rgb) / full)))
            if shot.differing_pixels(intro) == 0:
                break
            check(shot.taken - covers[0][0] < 30, "the title never reached the full picture")
        display_rate = browser.script(FRAME_RATE)
        check(progress_lines(browser) == ["CGameEngine Init", "CIntroState Init"],
              "the page printed %r" % progress_lines(browser))

    check(covers[0][1] > FADE_FRAMES * 0.8, "the title started at %.0f of 255 steps dark" % covers[0][1])
    risen = [later for earlier, later in zip(covers, covers[1:]) if later[1] > earlier[1] + 1]
    check(not risen, "the title grew darker at %r" % risen)
    steps = {round(cover) for _, cover in covers}
    check(len(steps) >= 30, "the fade showed only %d levels of brightness" % len(steps))
    fading = [(t, cover) for t, cover in covers if 20 < cover < FADE_FRAMES - 20]
    game_rate = -slope(fading)
    check(abs(game_rate - display_rate) <= PACE_SLACK * display_rate,
          "the fade ran %.1f frames a second, the display %.1f" % (game_rate, display_rate))
    print("  the fade ran %.1f frames a second; the page's animation frames %.1f" % (game_rate, display_rate))


def test_tour(args):
    """Space starts play with the plane alone top-left; arrows steer at 500 px/s; held Space fires once a
    second, shots rising at 400 px/s; M pauses, Escape resumes where it was; Escape ends, the page says so."""
    sprites = Sprites(args.site)
    menu = read_bmp(os.path.join(args.site, "menu.bmp"))
    with Server(args.site) as server, Browser() as browser:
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
            with Server(site) as server, Browser() as browser:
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


# Window sizes, and whether the canvas then takes whole steps of its size.
WINDOWS = [((1500, 1200), True), ((1024, 768), True), ((520, 420), False)]
CANVAS_BOX = """
const box = document.getElementById('canvas').getBoundingClientRect();
return [box.left, box.top, box.width, box.height, window.innerWidth, window.innerHeight,
        getComputedStyle(document.getElementById('canvas')).imageRendering];
"""
ARROW_SCROLLS = """
const event = new KeyboardEvent('keydown', {key: arguments[0], bubbles: true, cancelable: true});
return document.getElementById('canvas').dispatchEvent(event);
"""


LINKED_FILES = "return [...document.querySelectorAll('link[href], script[src]')].map(e => e.href || e.src);"
LOADING = "const box = document.getElementById('loading'); return box.hidden ? null : box.textContent;"
# Slow enough that the pictures take over a second to arrive.
SLOW_NETWORK = {"offline": False, "latency": 20, "downloadThroughput": 1500000, "uploadThroughput": 1500000}


def test_page(args):
    """While the pictures download the page says so; the canvas sits centred, scaled to fit by whole steps or,
    in a small window, crisply; keys never scroll; every file the page links is there."""
    with Server(args.site) as server, Browser() as browser:
        browser.driver.execute_cdp_cmd("Network.enable", {})
        browser.driver.execute_cdp_cmd("Network.emulateNetworkConditions", SLOW_NETWORK)
        browser.open(server.url)
        loading = browser.script(LOADING)
        check(loading is not None and re.match(r"Loading \(\d+ to go\)$", loading),
              "while the game downloads the page shows %r" % loading)
        browser.wait_for_line("CIntroState Init")
        check(browser.script(LOADING) is None, "the loading notice stays once the game runs")
        browser.driver.execute_cdp_cmd("Network.disable", {})
        for size, whole in WINDOWS:
            browser.driver.set_window_size(*size)
            browser.open(server.url)
            browser.wait_for_line("CIntroState Init")
            left, top, width, height, inner_w, inner_h, rendering = browser.script(CANVAS_BOX)
            fitting = min(inner_w / WIDTH, inner_h / HEIGHT)
            scale = width / WIDTH
            check(abs(height - HEIGHT * scale) < 1, "%r: the canvas is %gx%g" % (size, width, height))
            if whole:
                check(scale == int(fitting), "%r: a %gx%g page scales the canvas by %g" % (size, inner_w, inner_h, scale))
            else:
                check(abs(scale - fitting) < 0.01, "%r: scaled by %g to fit %g" % (size, scale, fitting))
            check(abs(left - (inner_w - width) / 2) <= 1 and abs(top - (inner_h - height) / 2) <= 1,
                  "%r: the canvas is not centred: %r" % (size, (left, top, width, height, inner_w, inner_h)))
            check(rendering == "pixelated", "%r: the canvas is drawn %r" % (size, rendering))
        for key in ("ArrowDown", "ArrowUp", "ArrowLeft", "ArrowRight", " "):
            check(not browser.script(ARROW_SCROLLS, key), "%r keeps its default action on the page" % key)
        for url in browser.script(LINKED_FILES):
            try:
                urllib.request.urlopen(url).close()
            except OSError as error:
                check(False, "the page links %s, which the site does not serve: %s" % (url, error))


TESTS = {"title": test_title, "tour": test_tour, "pictures": test_pictures, "page": test_page, **touch_test.TESTS,
         **gamepad_test.TESTS}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--site", required=True, help="the built browser directory (build/web)")
    return run_tests(parser, TESTS, missing_tools())


if __name__ == "__main__":
    sys.exit(main())
