"""The page as the web's own tools judge it: nothing for axe-core to find on any screen, the page's offers reached by
keyboard with a visible focus, the published Content-Security-Policy kept while playing, Back and Forward served
from the browser's back/forward cache, no layout shift from load to play, and a start from the service worker's
copy on a network that takes the connection and never answers."""

import os
import re
import socket
import tempfile
import threading
import time

from selenium.common.exceptions import TimeoutException

from browser import (ACCESSIBLE_NAMES, LAYOUT_INSTABILITY, POLICY_REFUSED, ROOT, TOUCH_EMULATION, Browser, Server,
                     check, engine_can, needs)
from page_test import site_copy, start_play, wait_kept
from playing import SETTLE, check_still, check_way, pause_resume_and_end, resting_plane
from touch_test import PHONES
from xsession import PLANE_SPEED, Sprites, in_play

AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core", "axe.min.js")
# Every rule axe-core runs by default (WCAG 2 A and AA, and its best practices); each finding as its rule and the
# elements it found.
RUN_AXE = """
return axe.run(document, {resultTypes: ['violations']}).then(result =>
  result.violations.map(found => [found.id, found.nodes.map(node => node.target.join(' '))]));
"""
ACTIVE = "return document.activeElement.id;"
FOCUS_RING = """
const style = getComputedStyle(document.activeElement);
return [style.outlineStyle, parseFloat(style.outlineWidth), parseFloat(style.opacity)];
"""
SHOWN = "const element = document.getElementById(arguments[0]); return element.getClientRects().length > 0;"
HOW_TO_PLAY = """
const described = document.getElementById('canvas').getAttribute('aria-describedby');
return described ? document.getElementById(described).textContent : '';
"""
FULL_SCREEN = "return document.fullscreenElement ? document.fullscreenElement.id : null;"


def axe_source():
    with open(AXE, encoding="utf-8") as f:
        return f.read()


def findings(browser, screen, found):
    """Runs axe-core on the screen shown, noting what it found under the screen's name."""
    browser.script("return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));")
    found[screen] = browser.script(RUN_AXE)
    print("  %s: %s" % (screen, found[screen] or "nothing found"), flush=True)


def tour_of_screens(browser, url, where, found):
    """The title, play, the pause and the end screen, each checked."""
    browser.open(url)
    browser.wait_for_line("CIntroState Init")
    findings(browser, "%s, the title" % where, found)
    browser.key("space")
    browser.wait_for_line("CPlayState Init")
    browser.poll_canvas(in_play, "play never showed")
    findings(browser, "%s, in play" % where, found)
    browser.key("m")
    browser.wait_for_line("CMenuState Init")
    findings(browser, "%s, paused" % where, found)
    browser.key("escape")
    browser.wait_for_line("CPlayState Resume")
    browser.key("escape")
    browser.wait_for_line("CGameEngine Cleanup")
    browser.script("return new Promise(done => { const wait = () => document.getElementById('ended').hidden ?"
                   " requestAnimationFrame(wait) : done(); wait(); });")
    findings(browser, "%s, the end screen" % where, found)


def test_axe(args):
    """axe-core finds nothing on the title, in play, paused and on the end screen, in a desktop window and (where
    touch can be emulated) on a phone with its touch controls shown."""
    found = {}
    with Server(args.site, scripts=[axe_source()]) as server:
        with Browser(args.engine) as browser:
            tour_of_screens(browser, server.url, "a 1024x768 window", found)
        if engine_can(args.engine, TOUCH_EMULATION, "the phone's screens"):
            with Browser(args.engine, touch=True) as browser:
                browser.emulate_phone(PHONES["portrait"])
                tour_of_screens(browser, server.url, "a phone held upright", found)
                check(browser.script(SHOWN, "dpad"), "the phone showed no touch controls to check")
    check(not any(found.values()), "axe-core found %r" % {screen: what for screen, what in found.items() if what})


def check_focus_ring(browser, what):
    style, width, opacity = browser.script(FOCUS_RING)
    check(style != "none" and width >= 2 and opacity == 1,
          "%s shows its focus as outline %s %g px at opacity %g" % (what, style, width, opacity))


def test_keyboard(args):
    """The game area, which has the keyboard, is named and says how to play; from it Tab reaches the full-screen
    button, which shows its focus and answers Enter; the end screen's Play again has the focus, shows it, and
    answers Enter."""
    with Server(args.site) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        check(browser.script(ACTIVE) == "canvas", "the game does not have the keyboard")
        if browser.can(ACCESSIBLE_NAMES, "the game area's name"):
            game = browser.driver.switch_to.active_element
            check(game.accessible_name == "Skirmora", "the game area is named %r" % game.accessible_name)
        told = browser.script(HOW_TO_PLAY)
        check(all(key in told for key in ("arrow keys", "Space", "Escape", "tap")),
              "the game area tells a screen reader %r" % told)
        browser.key("tab")
        check(browser.script(ACTIVE) == "fullscreen", "Tab from the game went to %r" % browser.script(ACTIVE))
        check_focus_ring(browser, "the full-screen button")
        browser.driver.switch_to.active_element.send_keys("\ue007")
        deadline = time.monotonic() + 5
        while browser.script(FULL_SCREEN) != "game":
            check(time.monotonic() < deadline, "Enter on the full-screen button did not go full screen")
            time.sleep(0.05)
        browser.key("f")
        browser.key("space")
        browser.wait_for_line("CPlayState Init")
        browser.key("escape")
        browser.wait_for_line("CGameEngine Cleanup")
        deadline = time.monotonic() + 5
        while browser.script(ACTIVE) != "again":
            check(time.monotonic() < deadline, "the end screen left the keyboard with %r" % browser.script(ACTIVE))
            time.sleep(0.05)
        check_focus_ring(browser, "Play again")
        browser.driver.switch_to.active_element.send_keys("\ue007")
        browser.wait_for_line("CIntroState Init", count=2)


# --- The policy --------------------------------------------------------------------------------------------

PUBLISHING = os.path.join(ROOT, "docs", "publishing.md")
META_POLICY = re.compile(r'<meta http-equiv="Content-Security-Policy" content="([^"]+)">')
HEADER_POLICY = re.compile(r"^    Content-Security-Policy: (.+)$", re.M)
# What the policy must hold, whatever else it says.
REQUIRED = ["script-src 'self' 'wasm-unsafe-eval'", "object-src 'none'", "base-uri 'none'"]
FRAMED = "frame-ancestors 'none'"
# A script written into the page by someone else's hand, which the policy must refuse.
INLINE_SCRIPT = """
const script = document.createElement('script');
script.textContent = 'window.inlineRan = true;';
document.head.append(script);
return new Promise(done => setTimeout(() => done(window.inlineRan === true), 100));
"""


def policies(site):
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        meta = META_POLICY.search(f.read())
    with open(PUBLISHING, encoding="utf-8") as f:
        header = HEADER_POLICY.search(f.read())
    check(meta and header, "the page's policy or the header docs/publishing.md gives is missing")
    return meta.group(1), header.group(1)


def refused(browser):
    return [text for level, text in browser.console() if text.startswith(POLICY_REFUSED)]


def test_policy(args):
    """The page's policy allows the site's own scripts and WebAssembly only, and docs/publishing.md gives it as a header
    with frame-ancestors; served with that header the game loads, plays, pauses and ends with nothing refused and
    no error, while a script written into the page is refused and reported."""
    meta, header = policies(args.site)
    for part in REQUIRED:
        check(part in meta.split("; "), "the page's policy %r lacks %r" % (meta, part))
    check("unsafe-inline" not in meta and "unsafe-eval'" not in meta.replace("wasm-unsafe-eval'", ""),
          "the page's policy %r lets inline scripts or eval run" % meta)
    check(header == meta + "; " + FRAMED, "the published header %r is not the page's policy %r with %s"
          % (header, meta, FRAMED))
    with Server(args.site, headers=[("Content-Security-Policy", header)]) as server, \
            Browser(args.engine) as browser:
        start_play(browser, server.url)
        browser.poll_canvas(in_play, "play never showed under the policy")
        browser.key_down("space")
        time.sleep(0.3)
        browser.key_up("space")
        pause_resume_and_end(browser)
        errors = [text for level, text in browser.console() if level == "SEVERE"]
        check(not errors, "under the policy the page reported %r" % errors)
        check(not browser.script(INLINE_SCRIPT), "the policy let a script written into the page run")
        deadline = time.monotonic() + 5
        while not refused(browser):
            check(time.monotonic() < deadline, "the page reported no refusal of the script written into it")
            time.sleep(0.05)


# --- Back and forward -------------------------------------------------------------------------------------

MARK = "window.testMark = 'before leaving';"
MARKED = "return window.testMark || null;"
# Long enough for the plane to leave the corner while the key is held.
HELD_SECONDS = 0.3
# When the page was left, on its own clock; the plane flies on with the arrow held until then.
NOTE_LEAVING = ("addEventListener('pagehide', () => "
                "sessionStorage.setItem('skirmora-test-left', performance.now() / 1000));")
LEFT = "return Number(sessionStorage.getItem('skirmora-test-left'));"


def test_back_forward(args):
    """Leaving the page in play with an arrow held, then Back, brings the same page back from the browser's cache:
    play goes on where it was, the arrow held no longer, and the keys steer again."""
    sprites = Sprites(args.site)
    with Server(args.site, scripts=[NOTE_LEAVING]) as server, Browser(args.engine) as browser:
        start_play(browser, server.url)
        browser.poll_canvas(in_play, "play never showed")
        browser.script(MARK)
        browser.key_down("right")
        time.sleep(HELD_SECONDS)
        seen = browser.canvas()
        seen_at = sprites.read_play(seen)[0]
        browser.open(server.url + "manifest.webmanifest")
        browser.driver.back()
        check(browser.script(MARKED) == "before leaving", "Back loaded the page anew instead of from the cache")
        check("CIntroState Init" not in browser.texts()[browser.texts().index("CPlayState Init"):],
              "Back started the game over")
        back_at = resting_plane(browser, sprites)
        flown = PLANE_SPEED * (browser.script(LEFT) - seen.taken)
        check(-SETTLE <= back_at[0] - seen_at[0] <= flown + SETTLE and abs(back_at[1] - seen_at[1]) <= SETTLE,
              "the plane seen at %r, %.0f px from where the page was left, came back to rest at %r"
              % (seen_at, flown, back_at))
        check_still(browser, sprites, 0.5, "back from another page with the arrow held when leaving")
        browser.key_up("right")
        check_way(browser, sprites, lambda: browser.key_down("down"), lambda: browser.key_up("down"), (0, 1),
                  "steering down after coming back")


# --- Layout shift -----------------------------------------------------------------------------------------

# Notes every layout shift from the page's first layout on, whether or not input preceded it, and the game's box
# in the first frame, and whether the page's scripts had placed it by then.
WATCH_SHIFTS = """
window.testShifts = [];
new PerformanceObserver(list => list.getEntries().forEach(entry => testShifts.push(entry.value)))
  .observe({type: 'layout-shift', buffered: true});
(function first() {
  const canvas = document.getElementById('canvas');
  if (!canvas) return requestAnimationFrame(first);
  const box = canvas.getBoundingClientRect();
  window.testFirstBox = [[box.left, box.top, box.width, box.height], canvas.hasAttribute('data-placed')];
})();
"""
GAME_BOX = "const box = document.getElementById('canvas').getBoundingClientRect(); " \
           "return [box.left, box.top, box.width, box.height];"
# How far, in CSS pixels, the style sheet's first box may lie from the placed one on each side: the script only
# trims it to whole steps of device pixels and moves it onto them.
FIRST_BOX_SLACK = 2
# The page's scripts come this late, so that the page is first painted without them, as on a slow network.
SCRIPT_DELAY = 1.0


@needs(LAYOUT_INSTABILITY)
def test_layout_shift(args):
    """In a desktop window and on a phone either way up, with the page painted long before its scripts come, the
    game has its box, but for a pixel or two, from the first frame, and nothing on the page shifts from load
    through the title to play."""
    with Server(args.site, scripts=[WATCH_SHIFTS], script_delay=SCRIPT_DELAY) as server:
        for where in ("a 1024x768 window", "portrait", "landscape"):
            with Browser(args.engine, touch=where in PHONES) as browser:
                if where in PHONES:
                    browser.emulate_phone(PHONES[where])
                start_play(browser, server.url)
                browser.poll_canvas(in_play, "play never showed")
                first, placed = browser.script("return testFirstBox;")
                final = browser.script(GAME_BOX)
                check(not placed, "%s: the page's scripts came before the first frame" % where)
                check(all(abs(a - b) <= FIRST_BOX_SLACK for a, b in zip(first, final)),
                      "%s: the game's first box %r is not its box %r" % (where, first, final))
                shifts = browser.script("return testShifts;")
                check(sum(shifts) == 0, "%s: the page shifted by %r" % (where, shifts))
                print("  %s: no layout shift" % where, flush=True)


# --- A network that never answers -------------------------------------------------------------------------

# The game must start from the worker's copy this soon after the page was asked for, on the page's clock.
SILENT_START = 3.0
# Where a worker that waits on the network would leave the page loading for minutes.
SILENT_GIVE_UP = 30


class SilentHost:
    """Takes every connection on the port and never says a word, as a captive Wi-Fi does."""

    def __init__(self, port):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(64)
        self.taken = []
        threading.Thread(target=self.take, daemon=True).start()

    def take(self):
        try:
            while True:
                self.taken.append(self.listener.accept()[0])
        except OSError:
            pass

    def close(self):
        self.listener.close()
        for connection in self.taken:
            connection.close()


def test_silent_network(args):
    """Once visited, the page starts from the service worker's copy within 3 s, title first, and plays, on a
    network that takes the connection and never answers."""
    with tempfile.TemporaryDirectory(prefix="skirmora-site-") as scratch:
        site = site_copy(args, scratch)
        with Server(site) as server, Browser(args.engine) as browser:
            browser.open(server.url)
            browser.wait_for_line("CIntroState Init")
            wait_kept(browser, site, server)
            server.stop()
            silent = SilentHost(server.port)
            try:
                browser.driver.set_page_load_timeout(SILENT_GIVE_UP)
                try:
                    browser.open(server.url)
                except TimeoutException:
                    check(False, "on a silent network the page was still loading after %d s" % SILENT_GIVE_UP)
                started = browser.line_time("CIntroState Init", count=2)
                check(silent.taken, "the browser never reached the silent host")
                check(started <= SILENT_START, "on a silent network the game started %.2f s after the page was "
                      "asked for" % started)
                print("  on a silent network the title showed %.2f s after the page was asked for" % started)
                browser.key("space")
                browser.wait_for_line("CPlayState Init", count=1)
                browser.poll_canvas(in_play, "on a silent network play never showed")
            finally:
                silent.close()


TESTS = {"axe": test_axe, "keyboard": test_keyboard, "policy": test_policy, "back-forward": test_back_forward,
         "layout-shift": test_layout_shift, "silent-network": test_silent_network}
