#!/usr/bin/python3
"""Measures the browser build in each engine (Chromium, WebKitGTK, Firefox): the CPU time that all the
browser's processes spend, read from /proc, in idle play beside a bare canvas loop shown the same way, in a
1920x1080 window and on a phone-sized screen; the time from navigation to the title's first frame, online and
from the service worker's copy with the server gone; and what a first visit fetches, the service worker's own
copies included.

Usage: webmeasure.py SITE [ROUNDS [ENGINE...]]   (SITE is the built directory, build/web; 3 rounds by default,
in every engine unless some are named)"""

import gzip
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import ENGINES, TOUCH_EMULATION, Browser, Server  # noqa: E402
from page_test import KEPT, build_version  # noqa: E402

IDLE_SECONDS = 10
SETTLE_SECONDS = 1
# Put before the page's own scripts by the test host, in every engine alike: counts animation frames and
# notes when the title's first frame was drawn.
PROBE = """
(() => {
  const frame = window.requestAnimationFrame.bind(window);
  window.probe = {frames: 0, firstTitle: null};
  window.requestAnimationFrame = callback => frame(stamp => {
    try { callback(stamp); } finally { probe.frames++; }
  });
  const log = console.log.bind(console);
  console.log = (...parts) => {
    // The title's first frame is drawn in the same task that prints this line.
    if (parts[0] === 'CIntroState Init' && probe.firstTitle === null)
      queueMicrotask(() => { probe.firstTitle = performance.now(); });
    log(...parts);
  };
})();
"""
# What the game's frame costs the browser at the least: a 640x480 canvas cleared and one 64x64 picture drawn
# on it each animation frame, shown as large as the window allows with its pixels kept sharp, as the game is.
# With #sharp-bilinear it shows the other way to keep pixels sharp: each frame copied, enlarged by the largest
# whole step that fits, to a second canvas, which the browser then fits to the window smoothly.
BARE_LOOP = """<!doctype html>
<head>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #232a3b; }
body { display: flex; align-items: center; justify-content: center; }
canvas { width: min(100vw, 133.33vh); height: min(75vw, 100vh); image-rendering: pixelated; }
#enlarged { image-rendering: auto; }
</style>
</head>
<canvas id="canvas" width="640" height="480"></canvas>
<script>
const canvas = document.getElementById('canvas'), context = canvas.getContext('2d');
const sprite = document.createElement('canvas');
sprite.width = sprite.height = 64;
const ink = sprite.getContext('2d');
ink.fillStyle = '#3478ce'; ink.fillRect(8, 8, 48, 48);
ink.fillStyle = '#ffec78'; ink.fillRect(24, 0, 16, 64);
let enlarged = null;
if (location.hash === '#sharp-bilinear') {
  const step = Math.max(1, Math.floor(Math.min(innerWidth / 640, innerHeight / 480) * devicePixelRatio));
  enlarged = document.createElement('canvas');
  enlarged.id = 'enlarged';
  enlarged.width = 640 * step;
  enlarged.height = 480 * step;
  canvas.replaceWith(enlarged);
  enlarged.getContext('2d').imageSmoothingEnabled = false;
}
let x = 0;
(function draw() {
  context.fillStyle = '#000'; context.fillRect(0, 0, 640, 480);
  context.drawImage(sprite, x, 100);
  if (enlarged) enlarged.getContext('2d').drawImage(canvas, 0, 0, enlarged.width, enlarged.height);
  x = (x + 1) % 576;
  requestAnimationFrame(draw);
})();
</script>
"""
# A phone held sideways, as the game asks to be: CSS pixels, three device pixels to each, a touch screen for its
# only pointer where the engine can have one (WebKitGTK's page is the phone's size and density, with a mouse).
PHONE = {"width": 844, "height": 390, "safe": {"top": 0, "bottom": 0, "left": 0, "right": 0}}
PHONE_RATIO = 3
WINDOW = (1920, 1080)


def browser_for(engine, screen):
    if screen == "phone" and TOUCH_EMULATION in ENGINES[engine].lacks:
        return Browser(engine, PHONE_RATIO)
    return Browser(engine, touch=screen == "phone")


def show(browser, screen):
    """The page in the 1920x1080 window or as the phone shows it."""
    if screen == "window":
        browser.driver.set_window_size(*WINDOW)
    elif browser.has(TOUCH_EMULATION):
        browser.emulate_phone(PHONE, PHONE_RATIO)
    else:
        browser.resize(PHONE["width"], PHONE["height"])


def idle_load(browser):
    """The CPU time of the browser's processes as a share of one core, in percent, and the frame rate, over
    IDLE_SECONDS of the page's clock."""
    time.sleep(SETTLE_SECONDS)
    start = (browser.script("return [performance.now(), probe.frames]"), browser.cpu_seconds())
    time.sleep(IDLE_SECONDS)
    end = (browser.script("return [performance.now(), probe.frames]"), browser.cpu_seconds())
    elapsed = (end[0][0] - start[0][0]) / 1000.0
    return 100 * (end[1] - start[1]) / elapsed, (end[0][1] - start[0][1]) / elapsed


def game_in_idle_play(engine, url, screen):
    with browser_for(engine, screen) as browser:
        show(browser, screen)
        browser.open(url)
        browser.wait_for_line("CIntroState Init")
        browser.key("space")
        browser.wait_for_line("CPlayState Init")
        return idle_load(browser)


def bare_loop(engine, url, screen):
    with browser_for(engine, screen) as browser:
        show(browser, screen)
        browser.open(url)
        return idle_load(browser)


def first_visits(engine, site):
    """The first title frame online and, the server gone, from the service worker's copy (both in seconds),
    and what the server sent for the first visit, the worker's copies included, as (path, status)."""
    with Server(site, scripts=[PROBE]) as server, Browser(engine) as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        time.sleep(0.2)
        online = browser.script("return probe.firstTitle") / 1000.0
        browser.script(KEPT, build_version(site))
        sent = server.requests()
        server.stop()
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init", count=2)
        time.sleep(0.2)
        offline = browser.script("return probe.firstTitle") / 1000.0
    return online, offline, sent


def packed_sizes(site):
    sizes = {}
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        sizes[name] = (len(data), len(gzip.compress(data, 9)))
    return sizes


def first_visit_bytes(sent, sizes):
    """Bytes of the build's files sent in full (not answered "not modified"), as they are and as gzip -9 packs
    them; the test host's own scripts are left out."""
    whole = [path.lstrip("/") or "index.html" for path, status in sent if status == 200]
    whole = [name for name in whole if name in sizes]
    return sum(sizes[name][0] for name in whole), sum(sizes[name][1] for name in whole), len(whole)


def table(rows):
    print("| quantity | median | range |\n|---|---|---|")
    for key, values in rows.items():
        print("| %s | %.3g | %.3g to %.3g |" % (key, statistics.median(values), min(values), max(values)))


def measure_idle(engine, screen, game_url, bare_url, note):
    """One round of idle play beside the bare loop, both ways of enlarging it, in one engine on one screen."""
    game_cpu, game_fps = game_in_idle_play(engine, game_url, screen)
    bare_cpu, bare_fps = bare_loop(engine, bare_url, screen)
    sharp_cpu, _ = bare_loop(engine, bare_url + "#sharp-bilinear", screen)
    where = "%s, %s" % (engine, "1920x1080 window" if screen == "window" else "phone, 844x390 at 3x")
    note("%s: CPU of the browser's processes in idle play (%% of a core)" % where, game_cpu)
    note("%s: CPU of the browser's processes, bare canvas loop (%% of a core)" % where, bare_cpu)
    note("%s: the game against the bare loop (x)" % where, game_cpu / bare_cpu)
    note("%s: frames per second in idle play" % where, game_fps)
    note("%s: frames per second, game / bare loop" % where, game_fps / bare_fps)
    note("%s: the bare loop made sharp-bilinear against itself (x)" % where, sharp_cpu / bare_cpu)


def main():
    if len(sys.argv) < 2 or not set(sys.argv[3:]) <= set(ENGINES):
        sys.exit(__doc__)
    site = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    engines = sys.argv[3:] or sorted(ENGINES)
    sizes = packed_sizes(site)
    rows = {}

    def note(key, value):
        rows.setdefault(key, []).append(value)

    with tempfile.TemporaryDirectory(prefix="skirmora-bare-") as bare_site:
        with open(os.path.join(bare_site, "index.html"), "w") as f:
            f.write(BARE_LOOP)
        with Server(site, scripts=[PROBE]) as game, Server(bare_site, scripts=[PROBE]) as bare:
            for _ in range(rounds):
                for engine in engines:
                    for screen in ("window", "phone"):
                        measure_idle(engine, screen, game.url, bare.url, note)
        for _ in range(rounds):
            for engine in engines:
                online, offline, sent = first_visits(engine, site)
                note("%s: first title frame after navigation, online (s)" % engine, online)
                note("%s: first title frame after navigation, server gone (s)" % engine, offline)
                whole, packed, count = first_visit_bytes(sent, sizes)
                note("%s: first visit: files sent in full" % engine, count)
                note("%s: first visit: bytes sent (kB)" % engine, whole / 1000.0)
                note("%s: first visit: the same gzip -9 packed (kB)" % engine, packed / 1000.0)
    table(rows)
    print("\n| file | bytes on disk | gzip -9 |\n|---|---|---|")
    for name, (size, packed) in sizes.items():
        print("| %s | %d | %d |" % (name, size, packed))
    print("| all | %d | %d |" % (sum(s for s, _ in sizes.values()), sum(p for _, p in sizes.values())))
    print("\nsent for the last first visit (path, status):")
    for path, status in sent:
        print("  %s %d" % (path, status))


if __name__ == "__main__":
    main()
