"""The page around the game: it fills any window sharply with the field's edge in sight, goes full
screen without taking Escape from the game, lets the browser's own keys through, installs as an app
and, once visited, starts without the network."""

import json
import os
import re
import shutil
import struct
import tempfile
import time
import urllib.parse
import urllib.request

from selenium.webdriver.common.by import By

import builds
from browser import (DEVTOOLS, FADE_TIMEOUT, HEIGHT, KEYBOARD_LOCK, SCREEN_EMULATION, WIDTH, Browser, Server,
                     build_version, check, shows, worker_files, write_worker)
from xsession import BLACK, MAGENTA, Sprites, in_play, read_bmp


# --- What only Chromium's DevTools can do -------------------------------------------------------

def devtools(browser, command, params=None):
    return browser.driver.execute_cdp_cmd(command, params or {})


def installability_errors(browser):
    return devtools(browser, "Page.getInstallabilityErrors")["installabilityErrors"]


# --- The page's size and place ----------------------------------------------------------------------

WINDOWS = [(1920, 1080), (1366, 768), (800, 600)]
# Pages of CSS pixels on screens of 1.25 to 3 device pixels a pixel.
DENSITIES = [(1366, 768, 1.25), (1280, 800, 1.5), (1024, 768, 2), (1280, 720, 3)]
GEOMETRY = """
const box = id => { const r = document.getElementById(id).getBoundingClientRect();
                    return [r.left, r.top, r.width, r.height]; };
const canvas = document.getElementById('canvas');
return {canvas: box('canvas'), stage: box('stage'), ratio: devicePixelRatio, page: [innerWidth, innerHeight],
        backing: [canvas.width, canvas.height], rendering: getComputedStyle(canvas).imageRendering};
"""
# Resolves once the page has laid itself out for the window it now has.
SETTLED = "return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(innerWidth))));"
LINKED_FILES = "return [...document.querySelectorAll('link[href], script[src]')].map(e => e.href || e.src);"
LOADING = "const box = document.getElementById('loading'); return box.hidden ? null : box.textContent;"
# Whole device pixels are measured to this share of one.
ON_THE_GRID = 0.02
# Slow enough that the pictures are still on their way when the page has loaded.
PICTURE_DELAY = 1.5


def geometry(browser):
    browser.script(SETTLED)
    return browser.script(GEOMETRY)


def device_box(geometry, name):
    ratio = geometry["ratio"]
    return [value * ratio for value in geometry[name]]


def check_fit(shown, what):
    """The canvas is the largest 4:3 box that fits the stage, centred, on whole device pixels, drawn sharp.
    Returns its size in device pixels."""
    left, top, width, height = device_box(shown, "canvas")
    stage_left, stage_top, stage_width, stage_height = device_box(shown, "stage")
    for name, value in (("left", left), ("top", top), ("width", width), ("height", height)):
        check(abs(value - round(value)) < ON_THE_GRID,
              "%s: the canvas's %s falls at %.3f device pixels" % (what, name, value))
    width, height = round(width), round(height)
    check(width * 3 == height * 4, "%s: the canvas is %dx%d device pixels, not 4:3" % (what, width, height))
    check(width <= stage_width + ON_THE_GRID and height <= stage_height + ON_THE_GRID,
          "%s: a %dx%d canvas overflows its %gx%g stage" % (what, width, height, stage_width, stage_height))
    check(stage_width - width < 4 or stage_height - height < 3,
          "%s: the canvas is %dx%d in a %gx%g stage, where a larger one fits"
          % (what, width, height, stage_width, stage_height))
    margins = (left - stage_left, stage_left + stage_width - left - width,
               top - stage_top, stage_top + stage_height - top - height)
    check(abs(margins[0] - margins[1]) <= 1 and abs(margins[2] - margins[3]) <= 1,
          "%s: the canvas is not centred: margins %r device pixels" % (what, margins))
    check(shown["rendering"] == "pixelated", "%s: the canvas is drawn %r" % (what, shown["rendering"]))
    check(shown["backing"] == [WIDTH, HEIGHT], "%s: the game draws %r pixels" % (what, shown["backing"]))
    return width, height


def start_play(browser, url):
    """Opens the page and starts play from its title with Space."""
    browser.open(url)
    browser.wait_for_line("CIntroState Init")
    browser.key("space")
    browser.wait_for_line("CPlayState Init")


def test_page(args):
    """While the pictures download the page says so; in every window, and again when it is resized, the game
    takes the largest 4:3 box that fits, centred, on whole device pixels; every file the page links is there."""
    with Server(args.site, picture_delay=PICTURE_DELAY) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        loading = browser.script(LOADING)
        check(loading is not None and re.match(r"Loading \(\d+ to go\)$", loading),
              "while the game downloads the page shows %r" % loading)
        browser.wait_for_line("CIntroState Init")
        check(browser.script(LOADING) is None, "the loading notice stays once the game runs")

        for size in WINDOWS:
            browser.driver.set_window_size(*size)
            shown = geometry(browser)
            check(shown["stage"][2:] == shown["page"], "%r: the stage %r is not the whole page %r"
                  % (size, shown["stage"], shown["page"]))
            width, height = check_fit(shown, "a %dx%d window" % size)
            print("  a %dx%d window (a %dx%d page) shows the game at %dx%d" % (size + tuple(shown["page"]) + (width, height)))

        for url in browser.script(LINKED_FILES):
            try:
                urllib.request.urlopen(url).close()
            except OSError as error:
                check(False, "the page links %s, which the site does not serve: %s" % (url, error))


def check_density(browser, page_width, page_height, ratio):
    what = "a %dx%d page at %g device pixels a pixel" % (page_width, page_height, ratio)
    width, height = check_fit(geometry(browser), what)
    print("  %s shows the game at %dx%d device pixels" % (what, width, height))


def test_densities(args):
    """On screens of 1.25 to 3 device pixels a pixel the game takes the largest 4:3 box that fits, centred, on
    whole device pixels: where the driver can change the screen, under one running page; elsewhere in a browser
    started on each screen it can show."""
    with Server(args.site) as server:
        with Browser(args.engine) as browser:
            if browser.has(SCREEN_EMULATION):
                browser.open(server.url)
                browser.wait_for_line("CIntroState Init")
                for page_width, page_height, ratio in DENSITIES:
                    browser.emulate_screen(page_width, page_height, ratio)
                    check_density(browser, page_width, page_height, ratio)
                return
        for page_width, page_height, ratio in DENSITIES:
            if shows(args.engine, ratio, "a screen of %g device pixels a pixel" % ratio):
                with Browser(args.engine, ratio) as browser:
                    browser.resize(page_width, page_height)
                    browser.open(server.url)
                    browser.wait_for_line("CIntroState Init")
                    check_density(browser, page_width, page_height, ratio)


# --- The field's edge, and pixels drawn sharp ----------------------------------------------------

# How far, at least, the page's colour lies from the field's black (the sum of the three channels).
EDGE_CONTRAST = 60


def colours_of(image, box):
    left, top, width, height = box
    seen = set()
    for y in range(top, top + height):
        row = image.row(y)
        for x in range(left, left + width):
            seen.add(tuple(row[3 * x:3 * x + 3]))
    return seen


def check_field(browser, sprites_palette, what):
    """On a real screenshot the canvas shows only the game's own colours (no blur), its outermost pixels
    the field's black, and the page just outside it a colour far from that black."""
    shown = geometry(browser)
    shot = browser.screenshot()
    left, top, width, height = (round(value) for value in device_box(shown, "canvas"))
    check(shot.width >= left + width and shot.height >= top + height,
          "%s: the screenshot is %dx%d, the canvas at %r" % (what, shot.width, shot.height, (left, top, width, height)))
    blurred = colours_of(shot, (left, top, width, height)) - sprites_palette
    check(not blurred, "%s: the screen shows %d colours the game never drew, such as %r"
          % (what, len(blurred), sorted(blurred)[:3]))
    # The plane rests in the top-left corner; the other three edges of the field are bare.
    field_edges = [(left + width - 1, top, 1, height), (left, top + height - 1, width, 1)]
    for box in field_edges:
        check(colours_of(shot, box) == {BLACK}, "%s: the field's edge %r is not black" % (what, box))
    page_beside = [box for box in ((left - 2, top, 1, height), (left + width + 1, top, 1, height),
                                   (left, top - 2, width, 1), (left, top + height + 1, width, 1))
                   if box[0] >= 0 and box[1] >= 0 and box[0] + box[2] <= shot.width and box[1] + box[3] <= shot.height]
    check(page_beside, "%s: the canvas leaves no page to see beside it" % what)
    for box in page_beside:
        for colour in colours_of(shot, box):
            check(sum(colour) >= EDGE_CONTRAST, "%s: beside the field the page shows %r" % (what, colour))


def test_field(args):
    """In play in a 1920x1080 window, at one and at two device pixels a pixel, the screen shows the field's
    black edge against a page that is not black, and every game pixel unblurred."""
    plane = read_bmp(os.path.join(args.site, "playerplane.bmp"))
    palette = {tuple(plane.rgb[i:i + 3]) for i in range(0, len(plane.rgb), 3)} - {MAGENTA} | {BLACK}
    with Server(args.site) as server, Browser(args.engine) as browser:
        browser.driver.set_window_size(1920, 1080)
        start_play(browser, server.url)
        browser.poll_canvas(in_play, "play never showed")
        check_field(browser, palette, "a 1920x1080 window")
    with Server(args.site) as server, Browser(args.engine, 2) as browser:
        browser.resize(960, 540)
        start_play(browser, server.url)
        browser.poll_canvas(in_play, "play never showed")
        check_field(browser, palette, "a 960x540 page at 2 device pixels a pixel")


# --- Full screen ------------------------------------------------------------------------------------

FULL_SCREEN = "const shown = document.fullscreenElement; return shown ? shown.id : null;"
BUTTON = """
const button = document.getElementById('fullscreen');
return button && [button.tagName, button.getAttribute('aria-label'), button.getAttribute('aria-pressed'),
                  getComputedStyle(button).display !== 'none' && !button.hidden];
"""
HAS_KEYBOARD_LOCK = "return !!(navigator.keyboard && navigator.keyboard.lock);"
# As in a browser without the Keyboard Lock API (Safari, Firefox).
HIDE_KEYBOARD_LOCK = "Object.defineProperty(Navigator.prototype, 'keyboard', {get: () => undefined, configurable: true});"
# As in Safari on the iPhone, which has no Fullscreen API for a page's elements.
HIDE_FULL_SCREEN = "delete Element.prototype.requestFullscreen; delete Element.prototype.webkitRequestFullscreen;"
# The Keyboard Lock settles a moment after full screen begins.
LOCK_SETTLES = 1.0
# Long enough for a quit, had Escape reached the game, to show.
QUIT_SHOWS = 1.0


def wait_for_full_screen(browser, expected, what):
    deadline = time.monotonic() + 5
    while browser.script(FULL_SCREEN) != expected:
        check(time.monotonic() < deadline, "%s: full screen shows %r, not %r" % (what, browser.script(FULL_SCREEN), expected))
        time.sleep(0.05)
    # The page hears of the change at the next frame (WebKit) or already has (Chromium).
    browser.script(SETTLED)


def test_full_screen(args):
    """A visible "Full screen" button and F put the game area (not the bare canvas) in full screen, the game
    filling it, and take it out again. With the Keyboard Lock, Escape in full screen still reaches the game;
    without it a single Escape leaves full screen and the game plays on; without the Fullscreen API there is
    no button."""
    with Server(args.site) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        check(browser.script(BUTTON) == ["BUTTON", "Full screen", "false", True],
              "the full-screen control is %r" % browser.script(BUTTON))
        button = browser.driver.find_element(By.ID, "fullscreen")
        check(button.is_displayed(), "the full-screen button cannot be seen")
        button.click()
        wait_for_full_screen(browser, "game", "after a click")
        check(browser.script(BUTTON)[2] == "true", "in full screen the button says %r" % browser.script(BUTTON))
        shown = geometry(browser)
        check(shown["stage"][2:] == shown["page"], "in full screen the stage %r is not the whole screen %r"
              % (shown["stage"], shown["page"]))
        check_fit(shown, "in full screen")
        check(browser.script("return document.activeElement.id") == "canvas", "the button keeps the keyboard")
        button.click()
        wait_for_full_screen(browser, None, "after a second click")
        browser.key("f")
        wait_for_full_screen(browser, "game", "after F")
        browser.key("f")
        wait_for_full_screen(browser, None, "after a second F")

        browser.key("space")
        browser.wait_for_line("CPlayState Init")
        if browser.can(KEYBOARD_LOCK, "Escape kept for the game in full screen"):
            check(browser.script(HAS_KEYBOARD_LOCK), "the browser has no Keyboard Lock")
            browser.key("f")
            wait_for_full_screen(browser, "game", "F in play")
            time.sleep(LOCK_SETTLES)
            browser.key("m")
            browser.wait_for_line("CMenuState Init")
            browser.key("escape")
            browser.wait_for_line("CPlayState Resume")
            check(browser.script(FULL_SCREEN) == "game", "with Escape locked, Escape left full screen")
            browser.key("f")
            wait_for_full_screen(browser, None, "F again in play")
        else:
            check(not browser.script(HAS_KEYBOARD_LOCK), "the browser has a Keyboard Lock after all")

        browser.script(HIDE_KEYBOARD_LOCK)
        browser.key("f")
        wait_for_full_screen(browser, "game", "F without the Keyboard Lock")
        browser.key("escape")
        wait_for_full_screen(browser, None, "Escape without the Keyboard Lock")
        time.sleep(QUIT_SHOWS)
        check("CPlayState Cleanup" not in browser.texts(), "the Escape that left full screen also ended the game")
        browser.poll_canvas(in_play, "play stopped after Escape left full screen")
        browser.key("escape")
        browser.wait_for_line("CGameEngine Cleanup")

    with Server(args.site, scripts=[HIDE_FULL_SCREEN]) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        check(not browser.script(BUTTON)[3], "without the Fullscreen API the button is still shown")
        browser.key("f")
        check(browser.script(FULL_SCREEN) is None, "without the Fullscreen API F went full screen")


# --- The browser's own keys -----------------------------------------------------------------------

# Notes, for every key but the modifiers pressed from now on, whether the page kept it from the browser.
# WebKitGTK's driver on Debian testing sends Meta as a key it calls 'Unidentified'.
RECORD_KEYS = """
window.keysSeen = [];
window.addEventListener('keydown', event => {
  if (!['Control', 'Alt', 'Meta', 'Shift', 'Unidentified'].includes(event.key))
    setTimeout(() => keysSeen.push([event.key, event.defaultPrevented]));
}, true);
"""
# Keys typed, and the key the page then sees: the browser's, or the game's with Ctrl, Alt or Meta held.
BROWSER_KEYS = [(("tab",), "Tab"), (("f1",), "F1"), (("f5",), "F5"), (("f11",), "F11"), (("f12",), "F12"),
                (("a",), "a"), (("control", "r"), "r"), (("control", "plus"), "+"), (("control", "m"), "m"),
                (("alt", "down"), "ArrowDown"), (("meta", "space"), " ")]
# The game's own keys, which never scroll the page or reach the browser; M last, so the pause shows.
GAME_KEYS = [("left", "ArrowLeft"), ("up", "ArrowUp"), ("right", "ArrowRight"), ("down", "ArrowDown"),
             ("space", " "), ("m", "m")]


def keys_seen(browser):
    deadline = time.monotonic() + 5
    while not browser.script("return keysSeen.length"):
        check(time.monotonic() < deadline, "the page saw no key")
        time.sleep(0.02)
    return browser.script("return keysSeen.splice(0)")


# Long enough for the plane to leave the corner, far too short to cross the field (over a second).
STEER_SECONDS = 0.1


def test_keys(args):
    """In play the browser keeps F1 to F12, Tab, letters the game does not read and every Ctrl, Alt or Meta
    combination (the game does not hear them: Ctrl+M does not pause); the game keeps its own keys, and an
    arrow let go while Ctrl is held still stops the plane."""
    sprites = Sprites(args.site)
    with Server(args.site) as server, Browser(args.engine) as browser:
        start_play(browser, server.url)
        browser.poll_canvas(in_play, "play never showed")
        browser.key_down("right")
        time.sleep(STEER_SECONDS)
        browser.key_down("control")
        browser.key_up("right")
        browser.key_up("control")
        x, _ = sprites.resting_plane(browser.canvas)
        # The plane stops one pixel short of the right edge.
        check(x < WIDTH - sprites.plane_size[0] - 1, "the plane flew on to the edge after its arrow was let go under Ctrl")

        browser.script(RECORD_KEYS)
        for keys, seen in BROWSER_KEYS:
            browser.chord(*keys)
            shown = keys_seen(browser)
            check(shown == [[seen, False]], "%s: the page saw %r" % ("+".join(keys), shown))
        time.sleep(QUIT_SHOWS)
        check("CMenuState Init" not in browser.texts(), "a key the browser keeps reached the game")
        for key, seen in GAME_KEYS:
            browser.key(key)
            shown = keys_seen(browser)
            check(shown == [[seen, True]], "%s, a key of the game's: the page saw %r" % (key, shown))
        browser.wait_for_line("CMenuState Init")


# Long enough for a held key to repeat its press a score of times.
HOLD_SECONDS = 1.5
# Counts the presses the browser repeats, so that a hold is known to have repeated at all.
COUNT_REPEATS = "window.repeats = 0; addEventListener('keydown', event => { repeats += event.repeat; }, true);"


def test_held_keys(args):
    """A held key is one press, as on the desktop, however often the browser repeats it: Escape held in the pause
    resumes play and play goes on; Escape held to leave full screen (without the Keyboard Lock) leaves it and
    play goes on."""
    with Server(args.site, scripts=[HIDE_KEYBOARD_LOCK]) as server, Browser(args.engine) as browser:
        start_play(browser, server.url)
        browser.script(COUNT_REPEATS)
        browser.key("m")
        browser.wait_for_line("CMenuState Init")
        browser.hold("escape", HOLD_SECONDS)
        browser.wait_for_line("CPlayState Resume")
        time.sleep(QUIT_SHOWS)
        check(browser.script("return repeats") > 0, "the browser never repeated the held Escape")
        check("CPlayState Cleanup" not in browser.texts(), "Escape held in the pause also ended the game")

        browser.key("f")
        wait_for_full_screen(browser, "game", "F in play")
        browser.hold("escape", HOLD_SECONDS)
        wait_for_full_screen(browser, None, "Escape held in full screen")
        time.sleep(QUIT_SHOWS)
        check("CPlayState Cleanup" not in browser.texts(), "Escape held to leave full screen also ended the game")
        browser.poll_canvas(in_play, "play stopped after Escape held left full screen")


# --- Installed and offline ------------------------------------------------------------------------

MANIFEST = "return document.querySelector('link[rel=manifest]').href;"
ICON_SIZES = (192, 512)
# Waits until the page is in the hands of the service worker whose kept files are in the cache named, the
# only one kept, and returns their paths.
KEPT = """
const name = arguments[0];
return (async () => {
  for (;;) {
    const names = await caches.keys();
    if (navigator.serviceWorker.controller && names.length === 1 && names[0] === name) {
      const kept = await (await caches.open(names[0])).keys();
      return kept.map(request => new URL(request.url).pathname);
    }
    await new Promise(wait => setTimeout(wait, 50));
  }
})();
"""


def wait_kept(browser, site, server):
    """Until the page is in the hands of the worker of the site's build as served, the only build kept; the
    paths it keeps."""
    return browser.script(KEPT, builds.cache_name(build_version(site), server.url))


def png_size(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "an icon is not a PNG picture")
    return struct.unpack(">II", data[16:24])


def test_install(args):
    """Chromium finds the page installable; its manifest names the game, opens it full screen in landscape
    and brings icons of 192 and 512 pixels, drawn at those sizes."""
    with Server(args.site) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        if browser.can(DEVTOOLS, "the browser's own verdict on installing"):
            errors = installability_errors(browser)
            check(errors == [], "Chromium cannot install the page: %r" % errors)
        url = browser.script(MANIFEST)
        with urllib.request.urlopen(url) as response:
            check(response.headers.get_content_type() == "application/manifest+json",
                  "the manifest is served as %s" % response.headers.get_content_type())
            manifest = json.load(response)
        for field, expected in (("name", "Skirmora"), ("short_name", "Skirmora"), ("start_url", "./"),
                                ("display", "fullscreen"), ("orientation", "landscape")):
            check(manifest.get(field) == expected, "the manifest's %s is %r" % (field, manifest.get(field)))
        for field in ("theme_color", "background_color"):
            check(re.match(r"#[0-9a-f]{6}$", manifest.get(field, "")), "the manifest's %s is %r"
                  % (field, manifest.get(field)))
        icons = {icon["sizes"]: icon["src"] for icon in manifest["icons"]}
        for size in ICON_SIZES:
            name = "%dx%d" % (size, size)
            check(name in icons, "the manifest has no icon of %s" % name)
            with urllib.request.urlopen(urllib.parse.urljoin(url, icons[name])) as response:
                check(png_size(response.read()) == (size, size), "the %s icon is drawn at another size" % name)


def site_copy(args, scratch):
    site = os.path.join(scratch, "site")
    shutil.copytree(args.site, site)
    return site


def files_of_the_build(site, server):
    """What the service worker keeps: every file of the build, and the test host's scripts the page runs."""
    return sorted(["/"] + worker_files(site) + server.script_paths())


def wait_for_title(browser, picture, what, count):
    browser.wait_for_line("CIntroState Init", count=count)
    browser.poll_canvas(lambda shot: shot.differing_pixels(picture) == 0, "%s: the title never showed %s"
                        % (what, "its picture"), timeout=FADE_TIMEOUT)


def test_offline(args):
    """After one visit the service worker keeps every file of the build, and with the server gone the game
    starts again, title first, and plays."""
    intro = read_bmp(os.path.join(args.site, "intro.bmp"))
    with tempfile.TemporaryDirectory(prefix="skirmora-site-") as scratch:
        site = site_copy(args, scratch)
        with Server(site) as server, Browser(args.engine) as browser:
            browser.open(server.url)
            browser.wait_for_line("CIntroState Init")
            kept = wait_kept(browser, site, server)
            check(sorted(kept) == files_of_the_build(site, server), "the service worker keeps %r of %r"
                  % (sorted(kept), files_of_the_build(site, server)))
            server.stop()
            browser.open(server.url)
            wait_for_title(browser, intro, "with the server gone", count=2)
            browser.key("space")
            browser.wait_for_line("CPlayState Init")
            browser.poll_canvas(in_play, "with the server gone, play never showed")


# The host's title picture, swapped for another of the same size: its colours turned over.
PIXELS_AT = 54


def swap_picture(path):
    with open(path, "rb") as f:
        good = f.read()
    with open(path, "wb") as f:
        f.write(good[:PIXELS_AT] + bytes(255 - value for value in good[PIXELS_AT:]))
    return read_bmp(path)


BUILD_SHOWN = "return document.documentElement.dataset.build || null;"


def new_build(site):
    """The site as the next build makes it: its page changed, the service worker written again."""
    path = os.path.join(site, "index.html")
    with open(path) as f:
        page = f.read()
    with open(path, "w") as f:
        f.write(page.replace('<html lang="en">', '<html lang="en" data-build="next">'))
    write_worker(site)


def test_updates(args):
    """A picture swapped on the host shows at the next visit; a new build arrives whole while the kept one is
    shown, its files replace the old build's kept ones, and it shows at the visit after; with the server gone
    both stay."""
    with tempfile.TemporaryDirectory(prefix="skirmora-site-") as scratch:
        site = site_copy(args, scratch)
        with Server(site) as server, Browser(args.engine) as browser:
            browser.open(server.url)
            browser.wait_for_line("CIntroState Init")
            old_build = build_version(site)
            wait_kept(browser, site, server)

            swapped = swap_picture(os.path.join(site, "intro.bmp"))
            browser.open(server.url)
            wait_for_title(browser, swapped, "the visit after a picture was swapped", count=2)

            new_build(site)
            check(build_version(site) != old_build, "a new build kept the old build's version")
            browser.open(server.url)
            browser.wait_for_line("CIntroState Init", count=3)
            check(browser.script(BUILD_SHOWN) is None, "the visit that found a new build did not show the kept one")
            kept = wait_kept(browser, site, server)
            check(sorted(kept) == files_of_the_build(site, server), "the new build's worker keeps %r" % sorted(kept))
            browser.open(server.url)
            browser.wait_for_line("CIntroState Init", count=4)
            check(browser.script(BUILD_SHOWN) == "next", "the visit after a new build arrived shows the old page")

            server.stop()
            browser.open(server.url)
            wait_for_title(browser, swapped, "with the server gone after the swap", count=5)
            check(browser.script(BUILD_SHOWN) == "next", "with the server gone the old build's page is back")


TESTS = {"held-keys": test_held_keys, "page": test_page, "densities": test_densities, "field": test_field, "full-screen": test_full_screen, "keys": test_keys,
         "install": test_install, "offline": test_offline, "updates": test_updates}
