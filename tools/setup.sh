#!/usr/bin/env bash
# Installs from Debian's packages whatever the build (with "web", the browser build; with "windows",
# the Windows build and its tests under Wine; with "release", every download; with "test", the test
# suite and its npm tools; with "elsewhere", trying the package on another Debian release) needs.
# Quick when everything is there already: apt is only asked when a package is missing.
set -euo pipefail

play_packages=(g++ make cmake pkg-config libsdl1.2-dev libsdl-image1.2-dev)
test_packages=(googletest libgtest-dev libbenchmark-dev xvfb xdotool x11-apps x11-utils imagemagick
               python3 valgrind clang libclang-rt-dev libsdl1.2-compat
               desktop-file-utils appstream dpkg-dev file groff-base strace procps
               lintian devscripts graphviz emscripten chromium chromium-driver webkit2gtk-driver
               python3-selenium python3-websocket firefox-esr diffoscope-minimal)

# The browser build; its tests are among the test packages.
web_packages=(emscripten)

# The Windows build fetches Debian's sources of SDL with apt and cross-builds them; its tests play
# the zip under Wine in an X server of their own. A checkout's downloads take their date from the
# last commit, which git tells.
windows_packages=(g++-mingw-w64-x86-64-posix dpkg-dev debian-archive-keyring googletest zip git
                  wine64 xvfb xdotool x11-apps imagemagick python3)

# The browser tests judge the page with tools from npm, run on Debian's own node; a node that
# carries its own npm (NodeSource's, say) is used as it is.
node_packages=(nodejs npm)
npm_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/web"

# The package made here, installed and played on a fresh root of another Debian release.
elsewhere_packages=(debootstrap debian-archive-keyring)

# Only the measurements draw plots.
measure_packages=(gnuplot-nox linux-perf)

wanted=("${play_packages[@]}")
npm_tools=0
case "${1:-play}" in
    play) ;;
    web) wanted+=("${web_packages[@]}") ;;
    windows) wanted+=("${windows_packages[@]}") ;;
    elsewhere) wanted+=("${elsewhere_packages[@]}") ;;
    release) wanted+=("${web_packages[@]}" "${windows_packages[@]}") ;;
    test|measure)
        wanted+=("${test_packages[@]}")
        [ "$1" = measure ] && wanted+=("${measure_packages[@]}")
        command -v npm >/dev/null || wanted+=("${node_packages[@]}")
        npm_tools=1 ;;
    *) echo "usage: setup.sh [play|web|windows|release|test|measure|elsewhere]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "setup: run as root or install sudo to get: ${missing[*]}" >&2; exit 1; }
        as_root=(sudo)
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null >&2
fi

# The npm tools, exactly as the lock file pins them; installed again only when the lock changes, from
# npm's own cache where it has them, so a new tree on a machine set up before needs no network.
# None of them runs an install script: none needs one, and none may fetch a browser of its own.
installed_lock="$npm_dir/node_modules/.skirmora-lock.json"
if [ "$npm_tools" -eq 1 ] && ! cmp -s "$npm_dir/package-lock.json" "$installed_lock"; then
    echo "Installing the browser tests' npm tools into $npm_dir/node_modules" >&2
    (cd "$npm_dir" && npm ci --prefer-offline --ignore-scripts --no-audit --no-fund </dev/null >&2)
    cp "$npm_dir/package-lock.json" "$installed_lock"
fi
