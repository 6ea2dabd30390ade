#!/usr/bin/env bash
# The test command: installs what is missing, builds everything and runs the whole suite as named
# steps, side by side where the machine has the cores for them; non-zero on any failure.
#   tools/check.sh             every step
#   tools/check.sh STEP...     those steps and the steps they need first
#   tools/check.sh --list      each step and what it covers
# Each step writes into build/logs/STEP.log; the run ends on a table of the steps' results.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
logs="$root/build/logs"
# A step whose whole point cannot be had on this machine ends with this status, and says why.
not_run=77

# The steps, in the order --list and the table show them: its name, the cores it keeps busy on
# the whole (its weight), the steps it needs first, and what it covers. A weight of "alone" keeps
# every other step off the machine while it runs.
steps=()
declare -A weight needs covers
define() { steps+=("$1"); weight[$1]=$2; needs[$1]=$3; covers[$1]=$4; }
define build 4 "" "the default build (RelWithDebInfo) in build/check"
define quick 1 "build" "the quick loop: the headless tests of the engine, states, sprites, entities, pools and pictures, the replays and the hostile pictures, on the system's SDL 1.2"
define classic 2 "build" "the whole suite on the classic SDL 1.2 (Debian 12)"
define compat 2 "build" "the whole suite on SDL 1.2 over SDL2 (sdl12-compat)"
define asan 4 "" "the sanitized build and its suite under AddressSanitizer and UndefinedBehaviorSanitizer, on each SDL 1.2 there is"
define install 2 "" "a release build as docs/installing.md makes it: installing, the Debian package, lintian, hardening"
define elsewhere 1 "install" "that Debian package installed with apt and played on fresh Debian 13 and testing roots (Debian 12, as root)"
define sysroot 1 "" "the arm64 build's sysroot of Debian's arm64 packages, in build/arm64-sysroot"
define arm64 3 "sysroot" "the arm64 build and the suite on it, under qemu's user-mode emulator"
define web 3 "" "the browser build in build/web, and its worker's list, bundle and test host on small sites of their own"
define chromium 1 "web" "the browser build played in headless Chromium"
# WebKitGTK draws in software and is the slowest to answer its driver: on a small machine it keeps
# two cores, so another engine beside it does not starve the frames its tests time.
define webkit 2 "web" "the browser build played in WebKitGTK"
define firefox 1 "web" "the browser build played in headless Firefox"
# Lighthouse scores the page's speed from what it measures on this machine.
define lighthouse alone "web" "Lighthouse's phone and desktop scores of the browser build"
define windows 3 "" "the Windows build: SDL cross-built from Debian's sources, the game and its zip"
# The Wine tests read the game's window off the screen, and under load have caught a frame half drawn.
define wine alone "windows" "the Windows build's suite, and the game played, under Wine"
define fuzz 1 "" "fuzzing the picture loading and whole sessions, 60 s per target"
define release 4 "sysroot" "the release made twice under different conditions and compared byte for byte"

# Which steps start first when several could: the longest chains, so that the run ends soon after
# its longest step; the steps that share build/check's test tree never run together.
start_order=(sysroot release web chromium firefox webkit windows arm64 asan fuzz install elsewhere build
             classic compat quick lighthouse wine)
declare -A shares=([quick]=check-tree [classic]=check-tree [compat]=check-tree)

usage() { echo "usage: check.sh [--list] [STEP...]" >&2; }
list=0
asked=()
for argument in "$@"; do
    case "$argument" in
        --list) list=1 ;;
        build|quick|classic|compat|asan|install|elsewhere|sysroot|arm64|web|chromium|webkit|firefox|lighthouse|windows|wine|fuzz|release)
            asked+=("$argument") ;;
        -h|--help) usage; exit 0 ;;
        *) echo "check.sh: there is no step $argument (bash tools/check.sh --list names them)" >&2; usage; exit 2 ;;
    esac
done
if [ "$list" -eq 1 ]; then
    for name in "${steps[@]}"; do printf '%-11s %s\n' "$name" "${covers[$name]}"; done
    exit 0
fi
[ ${#asked[@]} -gt 0 ] || asked=("${steps[@]}")

# Debian 12 has two SDL 1.2s: the classic library, and beside it sdl12-compat over SDL2 in a
# directory of its own, which the suite runs on as well. Debian 13 has only sdl12-compat.
compat_dir=/usr/lib/x86_64-linux-gnu/sdl12-compat
# sdl12-compat is the SDL 1.2 that names SDL2's library, which it opens once started.
over_sdl2() { grep -a 'libSDL2-2\.0\.so' "$1" >/dev/null; }
# Whether a program built here loads the classic SDL 1.2 as it is.
loads_classic() {
    local loaded
    loaded=$(ldd "$1" | awk '$1 == "libSDL-1.2.so.0" { print $3 }')
    [ -f "$loaded" ] || { echo "check: $1 finds no libSDL-1.2.so.0; run tools/setup.sh test" >&2; exit 1; }
    ! over_sdl2 "$loaded"
}
not_run_classic() {
    echo "NOT RUN: $1 on the classic SDL 1.2: this system's libSDL-1.2 is sdl12-compat over SDL2, and no classic library is installed (Debian 13 and testing have none)"
}
need_compat_dir() {
    [ -e "$compat_dir/libSDL-1.2.so.0" ] || { echo "check: sdl12-compat is missing from $compat_dir; run tools/setup.sh test" >&2; exit 1; }
}
# The package-on-another-release step tries a package made on Debian 12, in a root of its own.
elsewhere_why_not() {
    local release
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    if [ "$release" != bookworm ]; then
        echo "NOT RUN: this machine is Debian $release; the step tries a package made on Debian 12"
    elif [ "$(id -u)" -ne 0 ]; then
        echo "NOT RUN: a fresh Debian 13 or testing root needs root (debootstrap, mount, chroot)"
    fi
}

# Each NOT RUN line of a log once: from "NOT RUN" on, without the quote a test's report ends it
# with, and not as ctest's log shows the command that printed it; and each test GoogleTest skipped.
not_run_lines() {
    grep -hE 'NOT RUN|^\[  SKIPPED \] .* \([0-9]+ ms\)$' "$1" | grep -v '^Command: ' |
        sed "s/^.*NOT RUN/NOT RUN/; s/'\$//" | sort -u
}

# The presets (CMakePresets.json) name the trees and the tests' environment, so that this command
# and an IDE build the same trees. A suite's tests that could not run say so in ctest's own log,
# which --output-on-failure leaves out; they are shown here, and under the table.
configure() { (cd "$root" && cmake --preset "$1" >/dev/null); }
build_tree() { (cd "$root" && cmake --build --preset "$1" --parallel "$jobs"); }
run_suite() {
    local status=0
    (cd "$root" && ctest --preset "$1" --parallel "$jobs") || status=$?
    not_run_lines "$root/$2/Testing/Temporary/LastTest.log" || true
    return "$status"
}

step_build() { configure check; build_tree check; }

step_quick() { run_suite quick build/check; }

step_classic() {
    if loads_classic "$root/build/check/skirmora"; then
        run_suite check build/check
    else
        not_run_classic "the test suite"
        return "$not_run"
    fi
}

step_compat() {
    if loads_classic "$root/build/check/skirmora"; then
        need_compat_dir
        run_suite compat build/check
    else
        run_suite compat-system build/check
    fi
}

step_asan() {
    configure asan
    build_tree asan
    local status=0
    if loads_classic "$root/build/asan/skirmora"; then
        run_suite asan build/asan || status=$?
        need_compat_dir
        run_suite asan-compat build/asan || status=$?
    else
        not_run_classic "the sanitized suite"
        run_suite asan-compat-system build/asan || status=$?
    fi
    return "$status"
}

# Its own tree, configured like that release build, so lintian and hardening-check see the very
# package and program a player installs.
step_install() {
    configure check-release
    build_tree check-release
    run_suite install build/check-release
}

step_elsewhere() {
    local why_not package
    why_not=$(elsewhere_why_not)
    [ -z "$why_not" ] || { echo "$why_not"; return "$not_run"; }
    package=$(cd "$root/build/check-release" && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p')
    # Testing ("forky") has no debootstrap script of its own yet; elsewhere.sh takes sid's.
    local suite
    for suite in trixie forky; do
        bash "$root/tests/install/elsewhere.sh" "$package" "$suite"
    done
}

step_sysroot() { bash "$root/arm64/sysroot.sh" "$root/build/arm64-sysroot"; }

# The sysroot holds its release's one SDL 1.2, classic on Debian 12 and sdl12-compat from 13 on.
step_arm64() {
    configure arm64
    build_tree arm64
    if over_sdl2 "$root/build/arm64-sysroot/usr/lib/aarch64-linux-gnu/libSDL-1.2.so.0"; then
        run_suite arm64-compat build/arm64
    else
        run_suite arm64 build/arm64
    fi
}

step_web() {
    bash "$root/tools/web.sh" --build
    /usr/bin/python3 "$root/tests/web/site_test.py"
}

browser() { /usr/bin/python3 "$root/tests/web/web_test.py" --site "$root/build/web" --engine "$1"; }
step_chromium() { browser chromium; }
step_webkit() { browser webkit; }
step_firefox() { browser firefox; }

step_lighthouse() { /usr/bin/python3 "$root/tests/web/lighthouse_test.py" --site "$root/build/web"; }

step_windows() { bash "$root/windows/build.sh"; }

step_wine() { /usr/bin/python3 "$root/tests/windows/wine_test.py" --build "$root/build/windows"; }

step_fuzz() { bash "$root/tests/fuzz/run.sh" 60 "$root/build/fuzz"; }

step_release() { /usr/bin/python3 "$root/tests/release/release_test.py" --root "$root" -v; }

# The asked steps and, before them, what they need.
declare -A chosen
choose() {
    local name=$1 need
    [ -z "${chosen[$name]:-}" ] || return 0
    chosen[$name]=1
    for need in ${needs[$name]}; do choose "$need"; done
}
# A package that will not be tried elsewhere needs no release build.
if [ -n "$(elsewhere_why_not)" ]; then needs[elsewhere]=""; fi
for name in "${asked[@]}"; do choose "$name"; done

# The set-up, once and first: every apt run of the steps is done here, one after another; the
# steps' own calls of setup.sh then find everything there.
set_up() {
    local part
    for part in test arm64 windows release elsewhere; do
        case $part in
            arm64) [ -n "${chosen[sysroot]:-}" ] || continue ;;
            windows | release) [ -n "${chosen[$part]:-}" ] || continue ;;
            elsewhere) [ -n "${chosen[elsewhere]:-}" ] && [ -z "$(elsewhere_why_not)" ] || continue ;;
        esac
        echo "== tools/setup.sh $part"
        bash "$root/tools/setup.sh" "$part"
    done
}
mkdir -p "$logs"
echo "check: setting up (log: $logs/setup.log)"
set_up_took=$SECONDS
if ! set_up </dev/null >"$logs/setup.log" 2>&1; then
    tail -n 30 "$logs/setup.log" >&2
    echo "check: the set-up failed; its log: $logs/setup.log" >&2
    exit 1
fi
set_up_took=$((SECONDS - set_up_took))

# The scheduler: starts each chosen step once the steps it needs have passed and the cores it
# weighs are free (or nothing else runs), each in the background into its own log; a step whose
# need failed is not run.
declare -A state began seconds pid_of why
for name in "${steps[@]}"; do [ -z "${chosen[$name]:-}" ] || state[$name]=waiting; done
busy=0
running=0
alone_running=0
cost() { local w=${weight[$1]}; [ "$w" = alone ] && w=$cores; echo $((w < cores ? w : cores)); }

start() {
    local name=$1 w
    w=$(cost "$name")
    state[$name]=running
    began[$name]=$SECONDS
    echo "check: $name started (log: $logs/$name.log)"
    # Builds and suites in a step take about twice its weight in jobs: much of their time waits.
    ( jobs=$((2 * w < cores ? 2 * w : cores)); "step_$name" ) </dev/null >"$logs/$name.log" 2>&1 &
    pid_of[$!]=$name
    busy=$((busy + w))
    running=$((running + 1))
    [ "${weight[$name]}" != alone ] || alone_running=1
}

ready() {
    local name=$1 need
    for need in ${needs[$name]}; do
        [ "${state[$need]}" = passed ] || return 1
    done
}

# The first step this one needs that did not pass, if any.
failed_need() {
    local name=$1 need
    for need in ${needs[$name]}; do
        case ${state[$need]} in failed | "NOT RUN" | blocked) echo "$need"; return 0 ;; esac
    done
    return 1
}

shares_with_running() {
    local name=$1 other
    [ -n "${shares[$name]:-}" ] || return 1
    for other in "${!shares[@]}"; do
        [ "${state[$other]:-}" = running ] && [ "${shares[$other]}" = "${shares[$name]}" ] && return 0
    done
    return 1
}

# A step that waits only for running steps keeps its cores from the steps after it in start_order,
# so that the release does not wait for whatever started while the sysroot was made.
about_to_be_ready() {
    local name=$1 need
    for need in ${needs[$name]}; do
        case ${state[$need]} in passed | running) ;; *) return 1 ;; esac
    done
}

start_what_can() {
    local name w need reserved=0
    for name in "${start_order[@]}"; do
        [ "${state[$name]:-}" = waiting ] || continue
        if need=$(failed_need "$name"); then
            state[$name]=blocked
            why[$name]="NOT RUN: $name needs $need, which did not pass"
            echo "check: ${why[$name]#NOT RUN: }"
            continue
        fi
        w=$(cost "$name")
        if ! ready "$name"; then
            [ "${weight[$name]}" = alone ] || ! about_to_be_ready "$name" || reserved=$((reserved + w))
            continue
        fi
        [ "$alone_running" -eq 0 ] || return 0
        shares_with_running "$name" && continue
        if [ "${weight[$name]}" = alone ]; then
            [ "$running" -eq 0 ] && start "$name"
            continue
        fi
        if [ "$running" -eq 0 ] || [ $((busy + reserved + w)) -le "$cores" ]; then
            start "$name"
        fi
    done
}

# Each step runs in a process group of its own, so that ending the command (Ctrl+C, or CI's
# timeout) ends everything the steps started, browsers and X servers included.
set -m
stop_steps() {
    local pid
    for pid in "${!pid_of[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
}
trap 'echo "check: stopped" >&2; stop_steps; exit 130' INT TERM

start_what_can
while [ "$running" -gt 0 ]; do
    status=0
    wait -n -p ended || status=$?
    name=${pid_of[$ended]}
    unset "pid_of[$ended]"
    seconds[$name]=$((SECONDS - ${began[$name]}))
    case $status in
        0) state[$name]=passed ;;
        "$not_run") state[$name]="NOT RUN" ;;
        *) state[$name]=failed ;;
    esac
    echo "check: $name ${state[$name]} in ${seconds[$name]} s"
    busy=$((busy - $(cost "$name")))
    running=$((running - 1))
    [ "${weight[$name]}" != alone ] || alone_running=0
    start_what_can
done

# The table, then what failed, then every NOT RUN line, so nothing is skipped unseen.
echo
printf '%-11s %-8s %4d s\n' setup passed "$set_up_took"
failed=0
for name in "${steps[@]}"; do
    case ${state[$name]:-} in
        "") continue ;;
        blocked) printf '%-11s %-8s %6s\n' "$name" "NOT RUN" "-" ;;
        *) printf '%-11s %-8s %4d s\n' "$name" "${state[$name]}" "${seconds[$name]}" ;;
    esac
    case ${state[$name]} in failed | blocked) failed=1 ;; esac
done
printf '%-11s %-8s %4d s\n' total "" "$SECONDS"
for name in "${steps[@]}"; do
    [ "${state[$name]:-}" = failed ] || continue
    printf '\n== %s failed; the end of %s:\n' "$name" "$logs/$name.log"
    tail -n 25 "$logs/$name.log"
done
for name in "${steps[@]}"; do
    [ -n "${state[$name]:-}" ] || continue
    if [ "${state[$name]}" = blocked ]; then
        lines=${why[$name]}
    else
        lines=$(not_run_lines "$logs/$name.log") || continue
    fi
    printf '\n== %s (%s), not run:\n%s\n' "$name" "${state[$name]/blocked/NOT RUN}" "$lines"
done
exit "$failed"
