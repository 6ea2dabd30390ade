#!/usr/bin/env bash
# Measures the game: the benchmarks, then the real program under Xvfb beside the bare
# SDL loop (frames per second counted from outside, CPU, resident memory), then the
# start-up time. Writes the figures to build-perf/measure/ and the plot to docs/.
# Takes about three minutes; not part of the test suite, and nothing in it is a pass/fail.
#   bench/measure.sh [ROUNDS]     ROUNDS of 10 s each for the game and the bare loop (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-perf"
out="$build/measure"
rounds=${1:-3}
window_s=10
startups=7

bash "$root/tools/setup.sh" measure
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
    --target skirmora skirmora-bareloop skirmora-replay pictures bench_frame bench_parts >/dev/null
rm -rf "$out" && mkdir -p "$out"

step() { printf '== %s\n' "$*" >&2; }

step "benchmarks (medians of 15 repetitions)"
"$build/bench/bench_frame" --benchmark_out="$out/bench_frame.json" --benchmark_out_format=json >/dev/null
"$build/bench/bench_parts" --benchmark_out="$out/bench_parts.json" --benchmark_out_format=json >/dev/null

step "replays"
for session in tour flying menu100; do
    "$build/bench/skirmora-replay" "$root/bench/replays/$session.txt" "$build" | tail -n 1 \
        | sed "s/^/$session /" >>"$out/replay.txt"
done

# An X server of our own; it stays up across clients (-noreset) so every run meets the same server.
step "Xvfb"
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
xvfb=$!
helpers=()
cleanup() {
    for pid in "${helpers[@]}" "$xvfb"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
for _ in $(seq 100); do grep -q '^[0-9]' "$out/display" 2>/dev/null && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$out/display")"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }  # utime + stime
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# Frames are counted as the 1 ms sleeps that end each frame, by the kernel's tracepoints
# (perf) where allowed, else by strace; either way the program itself prints nothing new.
count_sleeps() {
    local pid=$1 file=$2
    if perf stat -x, -e syscalls:sys_enter_nanosleep,syscalls:sys_enter_clock_nanosleep \
        -p "$pid" -o "$file.perf" -- sleep "$window_s" 2>/dev/null; then
        awk -F, '/nanosleep/ { n += $1 } END { print n + 0 }' "$file.perf"
    else
        timeout -s INT "$window_s" strace -f -c -e trace=nanosleep,clock_nanosleep -p "$pid" \
            -o "$file.strace" 2>/dev/null || true
        awk '/nanosleep/ { n += $4 } END { print n + 0 }' "$file.strace"
    fi
}

# Runs one program in the build directory, flies and fires for the window, and appends
# "name fps cpu% rss_kB hwm_kB xvfb_cpu%" to the results.
measure_run() {
    local name=$1 program=$2 caption=$3 log="$out/$1.$4"
    (cd "$build" && exec "$program" >"$log.out" 2>"$log.err") &
    local pid=$!
    local wid
    wid=$(timeout 10 xdotool search --sync --name "^$caption\$" | head -n 1)
    xdotool windowfocus --sync "$wid"
    # The game leaves its title on Space; the bare loop ignores every key but Escape.
    xdotool key space
    if [ "$name" = game ]; then
        for _ in $(seq 100); do grep -q 'CPlayState Init' "$log.out" && break; sleep 0.05; done
        grep -q 'CPlayState Init' "$log.out" || { echo "measure: the game did not start play" >&2; exit 1; }
    fi
    xdotool keydown space
    (while :; do
        xdotool keydown Right; sleep 0.6; xdotool keyup Right
        xdotool keydown Left; sleep 0.6; xdotool keyup Left
    done) &
    local steer=$!
    helpers+=("$steer")
    sleep 1

    local t0 c0 x0 t1 c1 x1 frames rss hwm
    t0=$(date +%s.%N); c0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xvfb")
    frames=$(count_sleeps "$pid" "$log")
    t1=$(date +%s.%N); c1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xvfb")
    rss=$(status_kb "$pid" VmRSS); hwm=$(status_kb "$pid" VmHWM)

    kill "$steer"; wait "$steer" 2>/dev/null || true
    xdotool keyup Right keyup Left keyup space
    kill -TERM "$pid"; wait "$pid" || true
    [ -s "$log.err" ] && { echo "measure: $name wrote to stderr:" >&2; cat "$log.err" >&2; }
    awk -v n="$name" -v f="$frames" -v t0="$t0" -v t1="$t1" -v c="$((c1 - c0))" \
        -v x="$((x1 - x0))" -v hz="$ticks" -v r="$rss" -v h="$hwm" -v w="$window_s" \
        'BEGIN { printf "%s %.1f %.1f %s %s %.1f\n", n, f / w, 100 * c / hz / (t1 - t0), r, h, 100 * x / hz / (t1 - t0) }' \
        >>"$out/whole.txt"
}

# The two take turns going first, so neither always meets a server just warmed by the other.
for round in $(seq "$rounds"); do
    step "round $round of $rounds: the game and the bare loop, ${window_s} s each"
    if [ $((round % 2)) -eq 1 ]; then
        measure_run bare "$build/bench/skirmora-bareloop" "Skirmora bare loop v1.0" "$round"
        measure_run game "$build/skirmora" "Skirmora v1.0" "$round"
    else
        measure_run game "$build/skirmora" "Skirmora v1.0" "$round"
        measure_run bare "$build/bench/skirmora-bareloop" "Skirmora bare loop v1.0" "$round"
    fi
done

# Start-up: from the exec of the program to its first frame's 1 ms sleep, which follows
# the first SDL_UpdateRect of the intro; that update ends with XSync, so by then the X
# server holds the picture.
step "start-up, $startups runs"
for run in $(seq "$startups"); do
    trace="$out/startup.$run.trace"
    (cd "$build" && exec strace -f --seccomp-bpf -ttt -e trace=execve,nanosleep,clock_nanosleep \
        -o "$trace" ./skirmora >/dev/null 2>&1) &
    tracer=$!
    for _ in $(seq 200); do grep -q 'nanosleep' "$trace" 2>/dev/null && break; sleep 0.02; done
    kill -TERM "$(awk 'NR == 1 { print $1 }' "$trace")"
    wait "$tracer" || true
    awk '/execve\(/ && !start { start = $2 } /nanosleep\(/ { printf "%.1f\n", 1000 * ($2 - start); exit }' \
        "$trace" >>"$out/startup.txt"
done

step "summary"
python3 - "$out" "$root/docs" <<'EOF'
import json, os, statistics, sys
out, docs = sys.argv[1], sys.argv[2]

def medians(name):
    data = json.load(open(os.path.join(out, name)))
    return {b["run_name"].split("/")[0]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}

frame = next(iter(medians("bench_frame.json").values()))
parts = medians("bench_parts.json")
sprite = parts["BM_SpriteUpdateDraw"]["real_time"]
collide = parts["BM_CheckCollision"]["real_time"]
pool = parts["BM_PoolCycleAgainstNewDelete"]

runs = {"bare": [], "game": []}
for line in open(os.path.join(out, "whole.txt")):
    name, *values = line.split()
    runs[name].append([float(v) for v in values])
def med(name, i):
    return statistics.median(r[i] for r in runs[name])
rounds = min(len(runs["bare"]), len(runs["game"]))
fps_ratios = [runs["game"][i][0] / runs["bare"][i][0] for i in range(rounds)]
startup = [float(v) for v in open(os.path.join(out, "startup.txt"))]
us = lambda ns: "%.1f µs" % (ns / 1000)

def verdict(ok):
    return "met" if ok else "**missed**"

rows = [
    ("full-screen SDL_FillRect 640×480×32", us(frame["fill_ns"])),
    ("memset of the same bytes", us(frame["memset_ns"])),
]
for key, label in [("b0", "0 bullets"), ("b10", "10 bullets"), ("b100", "100 bullets"),
                   ("b1000", "1000 bullets"), ("e10", "10 enemies"), ("e100", "100 enemies"),
                   ("b10xe10", "10 bullets × 10 enemies"), ("b100xe100", "100 × 100"),
                   ("b1000xe100", "1000 × 100")]:
    rows.append(("play frame, " + label, us(frame["frame_%s_ns" % key])))
rows += [
    ("bullets' update + draw walk, per bullet at 10 / 100 / 1000",
     "%.0f / %.0f / %.0f ns" % (frame["walk_ns_per_bullet_at_10"], frame["walk_ns_per_bullet_at_100"],
                                frame["walk_ns_per_bullet_at_1000"])),
    ("frame cost per bullet (frame − empty frame) at 10 / 100 / 1000",
     "%.0f / %.0f / %.0f ns" % (frame["bullet_ns_at_10"], frame["bullet_ns_at_100"], frame["bullet_ns_at_1000"])),
    ("collision pass per bullet–enemy pair at 10×10 / 100×100 / 1000×100",
     "%.1f / %.1f / %.1f ns" % (frame["pair_ns_10x10"], frame["pair_ns_100x100"], frame["pair_ns_1000x100"])),
    ("sprite Update + Draw (8×14 bullet), per call", "%.0f ns" % sprite),
    ("CheckCollision, per call", "%.1f ns" % collide),
    ("pool cycle: Create + new sprite + Recycle", "%.1f ns" % pool["pool_cycle_ns"]),
    ("plain new/delete of CBullet + CSprite", "%.1f ns" % pool["new_delete_ns"]),
    ("bare loop under Xvfb: fps, CPU, RSS", "%.0f /s, %.0f %%, %.0f kB" % (med("bare", 0), med("bare", 1), med("bare", 2))),
    ("game in play under Xvfb: fps, CPU, RSS (peak)", "%.0f /s, %.0f %%, %.0f kB (%.0f kB)" % (
        med("game", 0), med("game", 1), med("game", 2), med("game", 3))),
    ("Xvfb's CPU beside the bare loop / the game", "%.0f %% / %.0f %%" % (med("bare", 4), med("game", 4))),
    ("start-up, exec to the intro's first frame (median of %d)" % len(startup), "%.1f ms" % statistics.median(startup)),
]
ratios = [
    ("play frame at 10 bullets ÷ full-screen fill", frame["frame_b10_per_fill"], "≤ 1.5", frame["frame_b10_per_fill"] <= 1.5),
    ("play frame, empty, ÷ full-screen fill", frame["frame_b0_per_fill"], "≤ 1.5", frame["frame_b0_per_fill"] <= 1.5),
    ("per-bullet update + draw, 1000 ÷ 10", frame["walk_1000_per_10"], "≤ 1.2", frame["walk_1000_per_10"] <= 1.2),
    ("per-bullet frame cost, 1000 ÷ 10", frame["bullet_1000_per_10"], "(≤ 1.2)", frame["bullet_1000_per_10"] <= 1.2),
    ("per-pair pass cost, 1000×100 ÷ 100×100", frame["pair_1000x100_per_100x100"], "≈ 1 (grows as b × e)", frame["pair_1000x100_per_100x100"] <= 1.2),
    ("game fps ÷ bare-loop fps (median of %d rounds)" % rounds, statistics.median(fps_ratios), "≥ 0.95", statistics.median(fps_ratios) >= 0.95),
    ("pool cycle ÷ new/delete", pool["pool_per_new_delete"], "≤ 2.5", pool["pool_per_new_delete"] <= 2.5),
    ("full-screen fill ÷ memset", frame["fill_per_memset"], "—", True),
    ("start-up (ms)", statistics.median(startup), "< 100", statistics.median(startup) < 100),
]
with open(os.path.join(out, "summary.md"), "w") as md:
    md.write("| quantity | median |\n|---|---|\n")
    for label, value in rows:
        md.write("| %s | %s |\n" % (label, value))
    md.write("\n| ratio | median | target | |\n|---|---|---|---|\n")
    for label, value, target, ok in ratios:
        md.write("| %s | %.3f | %s | %s |\n" % (label, value, target, verdict(ok) if target != "—" else ""))
    md.write("\nper round (fps, CPU %, RSS kB, peak kB, Xvfb CPU %):\n")
    for i in range(rounds):
        md.write("- round %d: bare %s; game %s; ratio %.3f\n" % (
            i + 1, runs["bare"][i], runs["game"][i], fps_ratios[i]))
    md.write("- start-up runs (ms): %s\n" % ", ".join("%.1f" % s for s in startup))

# Frame cost against the live entities on screen (the plane counts as one).
with open(os.path.join(out, "frames.dat"), "w") as dat:
    dat.write("# entities  frame_us   (bullets only)\n")
    for n in (0, 10, 100, 1000):
        dat.write("%d %.2f\n" % (n + 1, frame["frame_b%d_ns" % n] / 1000))
    dat.write("\n\n# entities  frame_us   (bullets x enemies)\n")
    for b, e in ((10, 10), (100, 100), (1000, 100)):
        dat.write("%d %.2f\n" % (b + e + 1, frame["frame_b%dxe%d_ns" % (b, e)] / 1000))
    dat.write("\n\n# entities  frame_us   (enemies only)\n")
    for e in (10, 100):
        dat.write("%d %.2f\n" % (e + 1, frame["frame_e%d_ns" % e] / 1000))
    dat.write("\n\n# fill\n1 %.2f\n1101 %.2f\n" % (frame["fill_ns"] / 1000, frame["fill_ns"] / 1000))
print(open(os.path.join(out, "summary.md")).read())
EOF
gnuplot -e "data='$out/frames.dat'; output='$root/docs/performance-frames.png'" "$root/bench/frames.gp"
cat "$out/replay.txt"
