#!/usr/bin/python3
"""Takes the browser build's pictures in a browser engine: the title, a moment of play, the pause screen, each
as the page shows its canvas (web-title.png, web-play.png, web-pause.png), the whole page in a 1920x1080 window
in play (web-window.png), and, where touch can be emulated, a moment of play on a phone held upright and
sideways, the whole screen with its touch controls (web-phone-portrait.png, web-phone-landscape.png); named so
from Chromium, webkit-title.png and so on from WebKitGTK, and firefox-title.png and so on from Firefox."""

import argparse
import os
import sys
import time

from selenium.webdriver.common.by import By

from browser import ENGINES, FADE_TIMEOUT, TOUCH_EMULATION, Browser, Server
from touch_test import Phone
from xsession import Sprites, in_play, read_bmp

# Pixels of the phone's screen to each pixel of the page: the pictures stay a readable size.
PHONE_PIXEL_RATIO = 2


PREFIXES = {"chromium": "web", "webkit": "webkit", "firefox": "firefox"}


def save(browser, out, name):
    path = os.path.join(out, "%s-%s.png" % (PREFIXES[browser.engine.name], name))
    browser.driver.find_element(By.ID, "canvas").screenshot(path)
    print(path)


def fly_and_fire(browser, sprites, moves, rows):
    """Starts play, steers by each (key, seconds) of moves, then holds Space until a shot climbs between rows."""
    browser.key("space")
    browser.poll_canvas(in_play, "play never showed")
    for key, seconds in moves:
        browser.key_down(key)
        time.sleep(seconds)
        browser.key_up(key)
    sprites.resting_plane(browser.canvas)
    browser.key_down("space")
    top, bottom = rows
    browser.poll_canvas(lambda shot: any(top < y < bottom for _, y in sprites.read_play(shot)[1]),
                        "the shot never climbed")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--site", required=True, help="the built browser directory (build/web)")
    parser.add_argument("--out", required=True, help="directory for the pictures")
    parser.add_argument("--engine", choices=sorted(ENGINES), default="chromium",
                        help="the browser engine to take them in (default: chromium)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    sprites = Sprites(args.site)
    intro = read_bmp(os.path.join(args.site, "intro.bmp"))
    menu = read_bmp(os.path.join(args.site, "menu.bmp"))

    with Server(args.site) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        browser.poll_canvas(lambda shot: shot.differing_pixels(intro) == 0, "the title never settled",
                            timeout=FADE_TIMEOUT)
        save(browser, args.out, "title")

        fly_and_fire(browser, sprites, (("down", 0.75), ("right", 0.45)), (120, 260))
        save(browser, args.out, "play")
        browser.key_up("space")

        browser.key("m")
        browser.poll_canvas(lambda shot: shot.differing_pixels(menu) == 0, "the pause never showed")
        save(browser, args.out, "pause")

    with Server(args.site) as server, Browser(args.engine) as browser:
        browser.driver.set_window_size(1920, 1080)
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        fly_and_fire(browser, sprites, (("down", 0.6), ("right", 0.5)), (100, 220))
        path = os.path.join(args.out, "%s-window.png" % PREFIXES[args.engine])
        browser.driver.get_screenshot_as_file(path)
        print(path)

        if browser.can(TOUCH_EMULATION, "the phone's pictures"):
            for orientation in ("portrait", "landscape"):
                with Browser(args.engine, touch=True) as phone_browser:
                    save_phone(Phone(phone_browser, server, orientation, sprites, PHONE_PIXEL_RATIO), args.out,
                               orientation)
    return 0


def save_phone(phone, out, orientation):
    """A thumb steering right on the d-pad while a finger holds fire, a shot climbing."""
    phone.start()
    phone.press("thumb", "dpad", (0, 1))
    time.sleep(0.5)
    phone.touch.up("thumb")
    phone.press("finger", "fire")
    phone.press("thumb", "dpad", (1, 0))
    phone.browser.poll_canvas(lambda shot: any(80 < y < 200 for _, y in phone.sprites.read_play(shot)[1]),
                              "the shot never climbed")
    path = os.path.join(out, "%s-phone-%s.png" % (PREFIXES[phone.browser.engine.name], orientation))
    phone.browser.driver.save_screenshot(path)
    print(path)


if __name__ == "__main__":
    sys.exit(main())
