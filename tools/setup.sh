#!/usr/bin/env bash
# Installs from Debian's packages whatever the build (with "web", the browser build; with "windows",
# the Windows build and its tests under Wine; with "arm64", the arm64 build and its emulator; with
# "release", every download; with "test", the test suite and its npm tools; with "elsewhere", trying
# the package on another Debian release) needs.
# Quick when everything is there already: apt is only asked when a package is missing.
set -euo pipefail

# The names that differ between Debian releases. Debian 12 has the classic SDL 1.2 and, beside it,
# sdl12-compat over SDL2 for the suite's second run; from Debian 13 on sdl12-compat is the only SDL 1.2
# (libsdl1.2-dev itself), so there is no second library to install. nginx's light build, which
# serves the browser version, is nginx-light on Debian 12 and plain nginx from 13 on, where
# nginx-light is only a transitional name. Testing (and what comes after it) names WebKit's driver
# webkitgtk-webdriver, has qemu's user-mode emulators in qemu-user alone (qemu-user-static is only a
# name qemu-user-binfmt provides, and the binfmt handlers are not the build's to register), and has
# no Wine at all, so the Windows tests say they cannot run there.
case "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" in
    bookworm) clang_runtime=libclang-rt-14-dev second_sdl=(libsdl1.2-compat) nginx_package=nginx-light
              webkit_driver=webkit2gtk-driver qemu_package=qemu-user-static wine=(wine64) ;;
    trixie) clang_runtime=libclang-rt-dev second_sdl=() nginx_package=nginx
            webkit_driver=webkit2gtk-driver qemu_package=qemu-user-static wine=(wine64) ;;
    *) clang_runtime=libclang-rt-dev second_sdl=() nginx_package=nginx
       webkit_driver=webkitgtk-webdriver qemu_package=qemu-user wine=() ;;
esac

play_packages=(g++ make cmake pkg-config libsdl1.2-dev libsdl-image1.2-dev)
test_packages=(googletest libgtest-dev libbenchmark-dev xvfb xdotool x11-apps x11-utils imagemagick
               python3 valgrind clang "$clang_runtime" "${second_sdl[@]}"
               desktop-file-utils appstream dpkg-dev file groff-base strace procps
               lintian devscripts graphviz emscripten chromium chromium-driver "$webkit_driver"
               python3-selenium python3-websocket firefox-esr diffoscope-minimal esbuild git)

# The browser build (its page bundled by esbuild), and nginx, which serves it for local play and in
# the browser tests, as a static host would.
web_packages=(emscripten esbuild "$nginx_package")
test_packages+=("$nginx_package")

# The Windows build fetches Debian's sources of SDL with apt and cross-builds them; its tests play
# the zip under Wine in an X server of their own. A checkout's downloads take their date from the
# last commit, which git tells.
windows_packages=(g++-mingw-w64-x86-64-posix dpkg-dev debian-archive-keyring googletest zip git
                  "${wine[@]}" xvfb xdotool x11-apps imagemagick python3)

# The browser tests judge the page with tools from npm, run on Debian's own node; a node that
# carries its own npm (NodeSource's, say) is used as it is.
node_packages=(nodejs npm)
npm_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/web"

# The arm64 build: Debian's cross compilers, and qemu's user-mode emulator to run what they make.
# Its libraries come as Debian's arm64 packages into a sysroot of their own (arm64/sysroot.sh),
# fetched by an apt set up apart from the machine's, which checks them against Debian's keys;
# dpkg and the machine's apt never hear of arm64. cpack asks file which files are programs.
arm64_packages=(g++-aarch64-linux-gnu "$qemu_package" dpkg-dev file debian-archive-keyring)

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
    arm64) wanted+=("${arm64_packages[@]}") ;;
    release) wanted+=("${web_packages[@]}" "${windows_packages[@]}" "${arm64_packages[@]}") ;;
    elsewhere) wanted+=("${elsewhere_packages[@]}") ;;
    test|measure)
        wanted+=("${test_packages[@]}")
        [ "$1" = measure ] && wanted+=("${measure_packages[@]}")
        command -v npm >/dev/null || wanted+=("${node_packages[@]}")
        npm_tools=1 ;;
    *) echo "usage: setup.sh [play|web|windows|arm64|release|test|measure|elsewhere]" >&2; exit 2 ;;
esac

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed'; then
        missing+=("$package")
    fi
done

# Debian's nginx starts its service on port 80 of every interface as it is installed, and enables
# it at boot. Local play and the tests run an nginx of their own on 127.0.0.1 (tests/web/webhost.py),
# so when nginx arrives here, its service is stopped and disabled again, with or without a running
# systemd (a container, a chroot); a machine that had nginx keeps it as it was.
had_nginx=1
[ -e /usr/sbin/nginx ] || had_nginx=0

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    [ ${#as_root[@]} -eq 0 ] || command -v sudo >/dev/null ||
        { echo "setup: run as root or install sudo to get: ${missing[*]}" >&2; exit 1; }
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null >&2
fi

if [ "$had_nginx" -eq 0 ] && [ -e /usr/sbin/nginx ]; then
    echo "Stopping and disabling the nginx service its package brings: the game's own nginx serves only while asked" >&2
    # invoke-rc.d stops it through systemd or its init script, whichever runs it (and, as in a chroot,
    # does nothing where no init system runs or policy-rc.d forbids); update-rc.d removes its links
    # at boot, systemd's and the init scripts' alike.
    "${as_root[@]}" invoke-rc.d nginx stop </dev/null >&2 || true
    "${as_root[@]}" update-rc.d nginx disable </dev/null >&2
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
