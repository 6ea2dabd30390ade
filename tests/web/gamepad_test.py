"""The browser build played with a gamepad: a scripted pad of the standard mapping (fakepad.js) takes the place of
the browser's own before the page's scripts run, put first in the page by the test host; the canvas and the console
read back. Nothing here needs DevTools."""

import contextlib
import os
import time

from browser import Browser, Server, check
from playing import check_flying, check_held_fire, check_steering, check_still, check_way
from xsession import PLANE_SPEED, Sprites, in_play

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE_PAD = "fakepad.js"
# Buttons of the standard mapping.
A, B, BACK, START, UP, DOWN, LEFT, RIGHT = 0, 1, 8, 9, 12, 13, 14, 15
SPEED = PLANE_SPEED
# The d-pad's buttons and the way each takes the plane; then the left stick: where it is pushed and the way the
# plane then goes, in an order that keeps the plane off the edges. Near its centre the stick steers nowhere.
DPAD_WAYS = [(LEFT, (-1, 0)), (UP, (0, -1)), (RIGHT, (1, 0)), (DOWN, (0, 1))]
STICK_WAYS = [((0, -0.6), (0, -1)), ((-0.1, 0.9), (0, 1)), ((-0.7, -0.7), (-1, -1)), ((0.95, 0.2), (1, 0)),
              ((-0.5, 0.45), (-1, 1)), ((0.45, -0.5), (1, -1)), ((0.6, 0.6), (1, 1)), ((-0.8, 0.1), (-1, 0))]
STICK_RESTING = [(0.2, -0.2), (-0.25, 0), (0, 0.25)]


def fake_pad():
    with open(os.path.join(HERE, FAKE_PAD)) as f:
        return f.read()


class Pad:
    def __init__(self, browser):
        self.browser = browser

    def connect(self):
        self.browser.script("testPad.connect()")

    def disconnect(self):
        self.browser.script("testPad.disconnect()")

    def press(self, *buttons):
        for button in buttons:
            self.browser.script("testPad.press(arguments[0])", button)

    def release(self, *buttons):
        for button in buttons:
            self.browser.script("testPad.release(arguments[0])", button)

    def stick(self, x, y):
        self.browser.script("testPad.stick(arguments[0], arguments[1])", x, y)


@contextlib.contextmanager
def game_with_pad(args):
    """The page open at the title, with a pad that is not yet connected."""
    with Server(args.site, scripts=[fake_pad()]) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        yield browser, Pad(browser)


def start(browser, pad, sprites):
    pad.press(A)
    browser.wait_for_line("CPlayState Init")
    pad.release(A)
    first = browser.poll_canvas(in_play, "play never showed after A")
    check(sprites.read_play(first) == ((0, 0), []),
          "play begins with %r, not the plane alone at (0, 0)" % (sprites.read_play(first),))


def test_gamepad(args):
    """A pad connected after the page loaded: A starts; the d-pad and the stick steer at 500 px/s, the stick not
    inside its dead zone; A held fires once a second; Start pauses, Back and B go back; B in play ends the game and A
    starts it again; a pad that disconnects lets its keys go."""
    sprites = Sprites(args.site)
    with game_with_pad(args) as (browser, pad):
        check(browser.script("return navigator.getGamepads()[0]") is None, "the pad is there before it was connected")
        pad.connect()
        start(browser, pad, sprites)

        check_steering(browser, sprites, lambda: pad.press(DOWN, RIGHT), lambda: pad.release(DOWN, RIGHT),
                       (SPEED, SPEED), "the d-pad down and right")
        for button, way in DPAD_WAYS:
            check_way(browser, sprites, lambda: pad.press(button), lambda: pad.release(button), way,
                      "the d-pad's button %d" % button)
        pad.press(LEFT)
        time.sleep(0.7)
        pad.release(LEFT)
        check_steering(browser, sprites, lambda: pad.stick(0.8, 0), lambda: pad.stick(0, 0), (SPEED, 0),
                       "the stick to the right")
        for push in STICK_RESTING:
            check_steering(browser, sprites, lambda: pad.stick(*push), lambda: pad.stick(0, 0), (0, 0),
                           "the stick at %r, inside its dead zone" % (push,), seconds=0.3)
        for push, way in STICK_WAYS:
            check_way(browser, sprites, lambda: pad.stick(*push), lambda: pad.stick(0, 0), way,
                      "the stick at %r" % (push,))

        pad.press(DOWN)
        time.sleep(0.7)
        pad.release(DOWN)
        check_held_fire(browser, sprites, lambda: pad.press(A), lambda: pad.release(A))

        for count, back in ((1, BACK), (2, B)):
            pad.press(START)
            browser.wait_for_line("CMenuState Init", count=count)
            pad.release(START)
            pad.press(back)
            browser.wait_for_line("CPlayState Resume", count=count)
            pad.release(back)

        pad.press(LEFT)
        time.sleep(0.2)
        pad.disconnect()
        check_still(browser, sprites, 0.5, "after the pad holding left disconnected")

        pad.connect()
        pad.press(B)
        browser.wait_for_line("CGameEngine Cleanup")
        pad.release(B)
        pad.press(A)
        browser.wait_for_line("CIntroState Init", count=2)


def test_gamepad_together(args):
    """The pad and the keyboard holding the same arrow: the plane flies until both let go, whichever lets go first."""
    sprites = Sprites(args.site)
    with game_with_pad(args) as (browser, pad):
        pad.connect()
        start(browser, pad, sprites)
        check_way(browser, sprites, lambda: pad.press(DOWN, RIGHT), lambda: pad.release(DOWN, RIGHT), (1, 1),
                  "into the field")
        for first, way, key, button in (("pad", 1, "right", RIGHT), ("key", -1, "left", LEFT)):
            let_go = {"pad": lambda: pad.release(button), "key": lambda: browser.key_up(key)}
            second = "key" if first == "pad" else "pad"
            pad.press(button)
            browser.key_down(key)
            let_go[first]()
            check_flying(browser, sprites, (way, 0), "with the %s let go and the %s holding %s" % (first, second, key))
            let_go[second]()
            check_still(browser, sprites, 0.3, "with the pad and the key let go")


def test_gamepad_hidden(args):
    """A pad holding an arrow while the page is hidden lets it go: the plane stops, the keyboard's press of the same
    arrow reaches the game, and the pad steers again once its button is pressed anew."""
    sprites = Sprites(args.site)
    with game_with_pad(args) as (browser, pad):
        pad.connect()
        start(browser, pad, sprites)
        check_way(browser, sprites, lambda: pad.press(DOWN), lambda: pad.release(DOWN), (0, 1), "into the field")
        first_tab = browser.driver.current_window_handle
        pad.press(RIGHT)
        time.sleep(0.15)
        browser.driver.switch_to.new_window("tab")
        time.sleep(0.3)
        browser.driver.switch_to.window(first_tab)
        check_still(browser, sprites, 0.5, "with the page shown again and the pad still holding right")
        browser.key_down("right")
        check_flying(browser, sprites, (1, 0), "with the key right down, the pad holding right since the page was "
                     "hidden")
        browser.key_up("right")
        check_still(browser, sprites, 0.3, "with the key right let go, the pad holding right since the page was hidden")
        pad.release(RIGHT)
        time.sleep(0.1)
        check_way(browser, sprites, lambda: pad.press(RIGHT), lambda: pad.release(RIGHT), (1, 0), "right pressed again")


TESTS = {"gamepad": test_gamepad, "gamepad_together": test_gamepad_together, "gamepad_hidden": test_gamepad_hidden}
