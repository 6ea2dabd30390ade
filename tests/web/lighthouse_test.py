#!/usr/bin/python3
"""Lighthouse's verdict on the browser build, as a web developer's CI gives it: build/web served as a static host
serves it (gzip), Lighthouse 12 from tests/web/node_modules run with Debian's Chromium, three runs with its phone
preset (a slow phone on slow 4G) and three with its desktop preset; the median of each figure is held to the bars.

Lighthouse simulates the slow phone from what it records on this machine: it loads the page at full speed and then
stretches every task by its CPU slowdown. A busy machine records longer tasks, so the same slowdown would simulate
a slower phone. Lighthouse measures the machine's speed at the start of each run (its benchmark index), so each run
whose index is below REFERENCE_BENCHMARK is audited with the preset's slowdown scaled down by it: the same phone
on a busy two-core machine as on a quiet one, and never a slower one than the preset's on a fast machine. With
simulated throttling the page is loaded unthrottled, so the slowdown enters only when the recording is audited, and
the recording's settings are given the scaled slowdown too."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from browser import Chromium, browser_env

HERE = os.path.dirname(os.path.abspath(__file__))
import webhost  # noqa: E402

LIGHTHOUSE = os.path.join(HERE, "node_modules", "lighthouse", "cli", "index.js")
RUNS = 3
# The benchmark index from which a preset's slowdown applies as it stands: this machine's, 15 cores, at an
# ordinary moment.
REFERENCE_BENCHMARK = 1700
CATEGORIES = ("performance", "accessibility", "best-practices", "seo")
# name: (Lighthouse's flags, the preset's CPU slowdown, the least score in each category)
PRESETS = {
    "phone": ([], 4, {"performance": 95, "accessibility": 100, "best-practices": 100, "seo": 100}),
    "desktop": (["--preset=desktop"], 1, {"performance": 98, "accessibility": 100, "best-practices": 100,
                                          "seo": 100}),
}
# On the phone: the largest paint in seconds, at the most; and no layout shift on either.
LARGEST_PAINT = 2.0
RUN_TIMEOUT = 300


def lighthouse(url, flags, profile):
    command = ["node", LIGHTHOUSE, url, "--quiet", "--chrome-flags=" + " ".join(Chromium.flags(profile))] + flags
    env = {**browser_env(profile), "CHROME_PATH": shutil.which("chromium")}
    done = subprocess.run(command, env=env, cwd=profile, capture_output=True, text=True, timeout=RUN_TIMEOUT)
    if done.returncode != 0:
        sys.exit("Lighthouse failed: %s\n%s" % (" ".join(command), done.stderr[-3000:]))


def one_run(url, preset_flags, slowdown):
    """One load and its audit: the scores (0 to 100), the largest paint (s), the layout shift, the benchmark index
    and the CPU slowdown it was audited with."""
    with tempfile.TemporaryDirectory(prefix="skirmora-lighthouse-") as profile:
        recording = os.path.join(profile, "recording")
        lighthouse(url, preset_flags + ["-G=" + recording], profile)
        artifacts_path = os.path.join(recording, "artifacts.json")
        with open(artifacts_path) as f:
            artifacts = json.load(f)
        benchmark = artifacts["BenchmarkIndex"]
        scaled = round(slowdown * min(1, benchmark / REFERENCE_BENCHMARK), 3)
        artifacts["settings"]["throttling"]["cpuSlowdownMultiplier"] = scaled
        with open(artifacts_path, "w") as f:
            json.dump(artifacts, f)
        report = os.path.join(profile, "report.json")
        lighthouse(url, preset_flags + ["-A=" + recording, "--throttling.cpuSlowdownMultiplier=%g" % scaled,
                                        "--output=json", "--output-path=" + report], profile)
        with open(report) as f:
            result = json.load(f)
    audits = result["audits"]
    scores = {name: round(100 * result["categories"][name]["score"]) for name in CATEGORIES}
    failing = sorted(audit_id for name in CATEGORIES for audit_id in
                     (ref["id"] for ref in result["categories"][name]["auditRefs"] if ref["weight"] > 0)
                     if audits[audit_id]["score"] is not None and audits[audit_id]["score"] < 1)
    return {**scores, "largest paint": audits["largest-contentful-paint"]["numericValue"] / 1000,
            "layout shift": audits["cumulative-layout-shift"]["numericValue"], "benchmark": benchmark,
            "slowdown": scaled, "short of full marks": failing}


def judge(url, name):
    """The preset's runs and their medians, printed; the bars it misses."""
    flags, slowdown, bars = PRESETS[name]
    runs = [one_run(url, flags, slowdown) for _ in range(RUNS)]
    median = {key: statistics.median(run[key] for run in runs) for key in CATEGORIES + ("largest paint",
                                                                                       "layout shift")}
    for run in runs:
        print("  %s run: %s; largest paint %.2f s, layout shift %.3f; benchmark index %d, CPU slowdown %.2f%s"
              % (name, ", ".join("%s %d" % (key, run[key]) for key in CATEGORIES), run["largest paint"],
                 run["layout shift"], run["benchmark"], run["slowdown"],
                 "; short of full marks: " + ", ".join(run["short of full marks"]) if run["short of full marks"]
                 else ""), flush=True)
    print("  %s median: %s; largest paint %.2f s, layout shift %.3f"
          % (name, ", ".join("%s %d" % (key, median[key]) for key in CATEGORIES), median["largest paint"],
             median["layout shift"]), flush=True)
    missed = ["%s: %s %d, below %d" % (name, key, median[key], bar) for key, bar in bars.items() if median[key] < bar]
    if median["layout shift"] > 0:
        missed.append("%s: the layout shifts by %.2g" % (name, median["layout shift"]))
    if name == "phone" and median["largest paint"] > LARGEST_PAINT:
        missed.append("phone: the largest paint comes at %.2f s, after %.1f s" % (median["largest paint"],
                                                                                 LARGEST_PAINT))
    return missed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", required=True, help="the built browser directory (build/web)")
    parser.add_argument("--preset", choices=sorted(PRESETS), action="append",
                        help="only this preset (may be given twice; default: both)")
    args = parser.parse_args()
    if not os.path.isfile(LIGHTHOUSE):
        sys.exit("lighthouse_test: Lighthouse is not installed; bash tools/setup.sh test installs it")
    with webhost.Host(args.site) as host:
        missed = [miss for name in args.preset or sorted(PRESETS, reverse=True) for miss in judge(host.url, name)]
    for miss in missed:
        print("FAIL " + miss)
    print("Lighthouse: %s" % ("FAILED" if missed else "every bar held"))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
