"""The page in a browser that lacks an interface one of its parts uses, as an older browser or a plain-http address
in a LAN does: the test host takes the interface away before the page's scripts run. The game still shows, placed
as always, and plays from the title to its end; the part left without its interface does its work another way or
stays out, and no other part is stopped by it."""

import time

from browser import SCREEN_EMULATION, Browser, Server, check, engine_can
from page_test import DENSITIES, HIDE_FULL_SCREEN, WINDOWS, check_fit, geometry, start_play
from playing import pause_resume_and_end
from xsession import Sprites, in_play

# Some take the interface away, as an older browser lacks it; others leave its name there but empty, as a
# browser that names an interface it does not offer.
HIDE_RESIZE_OBSERVER = "delete window.ResizeObserver;"
EMPTY = "Object.defineProperty(%s, '%s', {value: undefined, configurable: true, writable: true});"
HIDE_QUERY_EVENTS = "".join(EMPTY % ("MediaQueryList.prototype", name)
                            for name in ("addEventListener", "removeEventListener"))
# Safari's older listeners stay, and count who listens with them.
COUNT_OLD_LISTENERS = """
(function (older) {
  MediaQueryList.prototype.addListener = function () {
    window.testOldListeners = (window.testOldListeners || 0) + 1;
    return older.apply(this, arguments);
  };
})(MediaQueryList.prototype.addListener);
"""
OLD_LISTENERS = "return window.testOldListeners || 0;"
HIDE_QUERY_LISTENERS = HIDE_QUERY_EVENTS + "".join(EMPTY % ("MediaQueryList.prototype", name)
                                                   for name in ("addListener", "removeListener"))
HIDE_SERVICE_WORKER = "Object.defineProperty(Navigator.prototype, 'serviceWorker', {get: () => undefined});"
HIDE_GAMEPADS = "delete Navigator.prototype.getGamepads;"
HIDE_WHOLE_FULL_SCREEN = HIDE_FULL_SCREEN + "".join(EMPTY % ("Document.prototype", name) for name in (
    "fullscreenEnabled", "webkitFullscreenEnabled", "exitFullscreen", "fullscreenElement"))
# Two of the page's parts throw as they start: the rest, the game among them, must run all the same.
HIDE_MATCH_MEDIA = "delete window.matchMedia;"
THROWN_BY = ("skirmora: screen.js: ", "skirmora: controls.js: ")

SHOT_WAIT = 5
STEER_SECONDS = 0.5
CANVAS_SHOWN = "return getComputedStyle(document.getElementById('canvas')).visibility === 'visible';"
FULL_SCREEN_BUTTON = "return document.getElementById('fullscreen').hidden;"


def check_windows(browser, what):
    """The game is placed again as the window is resized."""
    for size in WINDOWS:
        browser.driver.set_window_size(*size)
        check_fit(geometry(browser), "%s, a %dx%d window" % (what, size[0], size[1]))


def check_zooms(browser, what):
    """The game is placed again at each zoom, which changes the page's size and density, where the driver can
    change them under a running page."""
    if engine_can(browser.engine.name, SCREEN_EMULATION, "the density changed under the page, %s" % what):
        for page_width, page_height, ratio in DENSITIES:
            browser.emulate_screen(page_width, page_height, ratio)
            check_fit(geometry(browser), "%s, a %dx%d page at %g device pixels a pixel"
                      % (what, page_width, page_height, ratio))


def check_old_listeners(browser, what):
    """The page listens for a new density with the older listeners, and follows zooms."""
    check(browser.script(OLD_LISTENERS) > 0, "%s, the page listens for no new density" % what)
    check_zooms(browser, what)


def check_no_full_screen(browser, what):
    check(browser.script(FULL_SCREEN_BUTTON), "%s, the page offers a full-screen button" % what)


# What is taken away, how, what the page does instead (checked once the game plays), and the errors the
# page's own parts may print for it.
LACKING = [
    ("without ResizeObserver", HIDE_RESIZE_OBSERVER, check_windows, ()),
    ("without MediaQueryList's addEventListener", HIDE_QUERY_EVENTS + COUNT_OLD_LISTENERS, check_old_listeners, ()),
    ("without any MediaQueryList listener", HIDE_QUERY_LISTENERS, check_windows, ()),
    ("without service workers", HIDE_SERVICE_WORKER, None, ()),
    ("without the Gamepad API", HIDE_GAMEPADS, None, ()),
    ("without the Fullscreen API", HIDE_WHOLE_FULL_SCREEN, check_no_full_screen, ()),
    ("without matchMedia", HIDE_MATCH_MEDIA, None, THROWN_BY),
]


def play_through(browser, sprites, url, what):
    """Title, play, a shot fired, the pause, back and the end, each as the game says it."""
    start_play(browser, url)
    browser.poll_canvas(in_play, "%s, play never showed" % what)
    check_fit(geometry(browser), what)
    check(browser.script(CANVAS_SHOWN), "%s, the game is never shown" % what)
    # Play starts at the top, where a shot would leave the field at once.
    browser.key_down("down")
    time.sleep(STEER_SECONDS)
    browser.key_up("down")
    browser.key_down("space")
    browser.poll_canvas(lambda shot: sprites.read_play(shot)[1], "%s, no shot was fired" % what, timeout=SHOT_WAIT)
    browser.key_up("space")
    pause_resume_and_end(browser)


def test_lacking(args):
    """In each browser lacking one interface, the game shows and plays; what lacks it is done another way or left
    out, and only the parts that cannot start without it say so."""
    sprites = Sprites(args.site)
    for what, hide, instead, thrown in LACKING:
        with Server(args.site, scripts=[hide]) as server, Browser(args.engine) as browser:
            play_through(browser, sprites, server.url, what)
            if instead:
                instead(browser, what)
            errors = [text for level, text in browser.console() if level == "SEVERE"]
            unexpected = [text for text in errors if not text.startswith(thrown)]
            check(not unexpected, "%s, the page printed %r" % (what, unexpected))
            check(len(errors) == len(thrown), "%s, the page printed only %r" % (what, errors))
            print("  %s: the game played" % what, flush=True)


TESTS = {"lacking": test_lacking}
