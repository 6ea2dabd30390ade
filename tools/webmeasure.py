#!/usr/bin/python3
"""Measures the browser build in headless Chromium: what a player downloads, the time from navigation to
the first title frame, and in idle play the frame rate and how busy the page's main thread is.

Usage: webmeasure.py SITE [ROUNDS]   (SITE is the built directory, build/web; 3 rounds by default)"""

import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Browser, Server  # noqa: E402

IDLE_SECONDS = 10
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
DOWNLOADS = """
const nav = performance.getEntriesByType('navigation')[0];
return [[nav.name, nav.transferSize, nav.encodedBodySize]].concat(
  performance.getEntriesByType('resource').map(r => [r.name, r.transferSize, r.encodedBodySize]));
"""


def task_seconds(browser):
    metrics = browser.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "TaskDuration")


def one_round(url):
    with Browser() as browser:
        browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
        browser.driver.execute_cdp_cmd("Performance.enable", {})
        browser.open(url)
        browser.wait_for_line("CIntroState Init")
        time.sleep(0.2)
        first_title = browser.script("return probe.firstTitle") / 1000.0
        downloads = browser.script(DOWNLOADS)
        browser.key("space")
        browser.wait_for_line("CPlayState Init")
        time.sleep(1)
        start = (browser.script("return [performance.now(), probe.frames, probe.busy]"), task_seconds(browser))
        time.sleep(IDLE_SECONDS)
        end = (browser.script("return [performance.now(), probe.frames, probe.busy]"), task_seconds(browser))
        elapsed = (end[0][0] - start[0][0]) / 1000.0
        return {
            "first title frame (s)": first_title,
            "fps in idle play": (end[0][1] - start[0][1]) / elapsed,
            "main thread busy in idle play (%)": 100 * (end[1] - start[1]) / elapsed,
            "game frames' own share (%)": 100 * (end[0][2] - start[0][2]) / 1000.0 / elapsed,
            "downloaded (bytes)": sum(transfer for _, transfer, _ in downloads),
        }, downloads


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    site = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) == 3 else 3
    with Server(site) as server:
        results = []
        for _ in range(rounds):
            figures, downloads = one_round(server.url)
            results.append(figures)
    print("| quantity | median | range |\n|---|---|---|")
    for key in results[0]:
        values = [r[key] for r in results]
        print("| %s | %.3g | %.3g to %.3g |" % (key, statistics.median(values), min(values), max(values)))
    print("\n| file | bytes on disk | gzip -9 |\n|---|---|---|")
    total = total_gz = 0
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total, total_gz = total + len(data), total_gz + packed
        print("| %s | %d | %d |" % (name, len(data), packed))
    print("| all | %d | %d |" % (total, total_gz))
    print("\nfetched by the page in the last round (name, transfer size, body size):")
    for name, transfer, body in downloads:
        print("  %s %d %d" % (name, transfer, body))


if __name__ == "__main__":
    main()
