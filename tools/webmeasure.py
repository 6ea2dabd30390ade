#!/usr/bin/python3
"""Measures the browser build in headless Chromium: how busy the page's main thread is in idle play beside a
bare canvas loop shown the same way, in a 1920x1080 window and on a phone-sized touch screen; the time from
navigation to the title's first frame, online and from the service worker's copy with the server gone; and
what a first visit fetches, the service worker's own copies included.

Usage: webmeasure.py SITE [ROUNDS]   (SITE is the built directory, build/web; 3 rounds by default)"""

import gzip
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Browser, Server  # noqa: E402
from page_test import KEPT, build_version  # noqa: E402

IDLE_SECONDS = 10
SETTLE_SECONDS = 1
# Installed before the page's own scripts: counts animation frames and the time their callbacks
# take (the game's frames run inside them), and notes when the title's first frame was drawn.
PROBE = """
(() => {
  const frame = window.requestAnimationFrame.bind(window);
  window.probe = {frames: 0, busy: 0, firstTitle: null};
  window.requestAnimationFrame = callback => frame(stamp => {
    const start = performance.now();
    try { callback(stamp); } finally { probe.busy += performance.now() - start; probe.frames++; }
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
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #232a3b; }
body { display: flex; align-items: center; justify-content: center; }
canvas { width: min(100vw, 133.33vh); height: min(75vw, 100vh); image-rendering: pixelated; }
#enlarged { image-rendering: auto; }
</style>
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
# A phone held sideways, as the game asks to be: CSS pixels, three device pixels to each, touch and no mouse.
PHONE = {"width": 844, "height": 390, "deviceScaleFactor": 3, "mobile": True}
WINDOW = (1920, 1080)


def task_seconds(browser):
    metrics = browser.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "TaskDuration")


def as_phone(browser):
    browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)
    browser.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})


def prepare(browser, screen):
    browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
    browser.driver.execute_cdp_cmd("Performance.enable", {})
    if screen == "phone":
        as_phone(browser)
    else:
        browser.driver.set_window_size(*WINDOW)


def idle_load(browser):
    """The main thread's share of the time busy, in percent, and the frame rate, over IDLE_SECONDS."""
    time.sleep(SETTLE_SECONDS)
    start = (browser.script("return [performance.now(), probe.frames]"), task_seconds(browser))
    time.sleep(IDLE_SECONDS)
    end = (browser.script("return [performance.now(), probe.frames]"), task_seconds(browser))
    elapsed = (end[0][0] - start[0][0]) / 1000.0
    return 100 * (end[1] - start[1]) / elapsed, (end[0][1] - start[0][1]) / elapsed


def game_in_idle_play(url, screen):
    with Browser("chromium") as browser:
        prepare(browser, screen)
        browser.open(url)
        browser.wait_for_line("CIntroState Init")
        browser.key("space")
        browser.wait_for_line("CPlayState Init")
        return idle_load(browser)


def bare_loop(url, screen):
    with Browser("chromium") as browser:
        prepare(browser, screen)
        browser.open(url)
        return idle_load(browser)


def first_visits(site):
    """The first title frame online and, the server gone, from the service worker's copy (both in seconds),
    and what the server sent for the first visit, the worker's copies included, as (path, status)."""
    with Server(site) as server, Browser("chromium") as browser:
        prepare(browser, "window")
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        time.sleep(0.2)
        online = browser.script("return probe.firstTitle") / 1000.0
        browser.script(KEPT, build_version(site))
        sent = list(server.server.requests)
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


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    site = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) == 3 else 3
    sizes = packed_sizes(site)
    rows = {}

    def note(key, value):
        rows.setdefault(key, []).append(value)

    with tempfile.TemporaryDirectory(prefix="skirmora-bare-") as bare_site:
        with open(os.path.join(bare_site, "index.html"), "w") as f:
            f.write(BARE_LOOP)
        with Server(site) as game, Server(bare_site) as bare:
            for _ in range(rounds):
                for screen in ("window", "phone"):
                    game_busy, game_fps = game_in_idle_play(game.url, screen)
                    bare_busy, bare_fps = bare_loop(bare.url, screen)
                    where = "1920x1080 window" if screen == "window" else "phone, 844x390 at 3x, touch"
                    note("%s: main thread busy in idle play (%%)" % where, game_busy)
                    note("%s: main thread busy, bare canvas loop (%%)" % where, bare_busy)
                    note("%s: the game against the bare loop (x)" % where, game_busy / bare_busy)
                    note("%s: frames per second, game / bare loop" % where, game_fps / bare_fps)
                    sharp_busy, _ = bare_loop(bare.url + "#sharp-bilinear", screen)
                    note("%s: the bare loop made sharp-bilinear against itself (x)" % where, sharp_busy / bare_busy)
        for _ in range(rounds):
            online, offline, sent = first_visits(site)
            note("first title frame after navigation, online (s)", online)
            note("first title frame after navigation, server gone (s)", offline)
            whole, packed, count = first_visit_bytes(sent, sizes)
            note("first visit: files sent in full", count)
            note("first visit: bytes sent (kB)", whole / 1000.0)
            note("first visit: the same gzip -9 packed (kB)", packed / 1000.0)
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
