#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite; non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# Debian 12 has two SDL 1.2s: the classic library, and beside it sdl12-compat over SDL2 in a
# directory of its own, which the suite runs on as well. Debian 13 has only sdl12-compat.
compat_dir=/usr/lib/x86_64-linux-gnu/sdl12-compat
compat_env=(SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)

bash "$root/tools/setup.sh" test

step() { printf '\n== %s\n' "$*"; }

step "Building"
cmake -S "$root" -B "$root/build/check" >/dev/null
cmake --build "$root/build/check" --parallel "$jobs"

# sdl12-compat is the SDL 1.2 that names SDL2's library, which it opens once started.
over_sdl2() { grep -a 'libSDL2-2\.0\.so' "$1" >/dev/null; }
# Which SDL 1.2 the game loads as it is.
loaded_sdl=$(ldd "$root/build/check/skirmora" | awk '$1 == "libSDL-1.2.so.0" { print $3 }')
[ -f "$loaded_sdl" ] || { echo "check: the game finds no libSDL-1.2.so.0; run tools/setup.sh test" >&2; exit 1; }
if over_sdl2 "$loaded_sdl"; then
    classic=no
    compat_run=(env "${compat_env[@]}")
else
    classic=yes
    compat_run=(env LD_LIBRARY_PATH="$compat_dir" "${compat_env[@]}")
    [ -e "$compat_dir/libSDL-1.2.so.0" ] || { echo "check: sdl12-compat is missing from $compat_dir; run tools/setup.sh test" >&2; exit 1; }
fi
not_run_classic() {
    echo "NOT RUN: $1 on the classic SDL 1.2: this system's libSDL-1.2 is sdl12-compat over SDL2, and no classic library is installed (Debian 13 and testing have none)"
}

step "Test suite on the classic SDL 1.2"
if [ "$classic" = yes ]; then
    (cd "$root/build/check" && ctest --output-on-failure --parallel "$jobs")
else
    not_run_classic "the test suite"
fi

step "The Debian package and the installed program, from a release build as docs/installing.md makes it"
# Its own tree, configured like that release build, so lintian and hardening-check see
# the very package and program a player installs.
cmake -S "$root" -B "$root/build/check-release" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$root/build/check-release" --parallel "$jobs" --target skirmora pictures hardening_probe
(cd "$root/build/check-release" && ctest --output-on-failure -L 'install|hardening')

step "The arm64 build and the suite on it, under qemu's user-mode emulator"
bash "$root/tools/setup.sh" arm64
bash "$root/tools/arm64-sysroot.sh" "$root/build/arm64-sysroot"
cmake -S "$root" -B "$root/build/arm64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DSKIRMORA_SYSROOT="$root/build/arm64-sysroot" >/dev/null
cmake --build "$root/build/arm64" --parallel "$jobs"
# The sysroot holds its release's one SDL 1.2, classic on Debian 12 and sdl12-compat from 13 on.
arm64_run=()
over_sdl2 "$root/build/arm64-sysroot/usr/lib/aarch64-linux-gnu/libSDL-1.2.so.0" && arm64_run=(env "${compat_env[@]}")
(cd "$root/build/arm64" && "${arm64_run[@]}" ctest --output-on-failure --parallel "$jobs")
# What cannot run under the emulator says why.
grep -h '^NOT RUN' "$root/build/arm64/Testing/Temporary/LastTest.log" || true

step "The Debian package made on Debian 12, installed with apt and played on a fresh Debian 13 and a fresh Debian testing"
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ "$release" != bookworm ]; then
    echo "NOT RUN: this machine is Debian $release; the step tries a package made on Debian 12"
elif [ "$(id -u)" -ne 0 ]; then
    echo "NOT RUN: a fresh Debian 13 or testing root needs root (debootstrap, mount, chroot)"
else
    package=$(cd "$root/build/check-release" && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p')
    # Testing ("forky") has no debootstrap script of its own yet; package-elsewhere.sh takes sid's.
    for suite in trixie forky; do
        bash "$root/tools/package-elsewhere.sh" "$package" "$suite"
    done
fi

step "Test suite on SDL 1.2 over SDL2 (sdl12-compat)"
(cd "$root/build/check" && "${compat_run[@]}" ctest --output-on-failure --parallel "$jobs")

step "The suite under AddressSanitizer and UndefinedBehaviorSanitizer, on each SDL 1.2 there is"
cmake -S "$root" -B "$root/build/asan" -DSKIRMORA_SANITIZE=ON >/dev/null
cmake --build "$root/build/asan" --parallel "$jobs"
# Full stacks let the suppressions for SDL's own leaks match; one hostile picture makes SDL ask
# for an impossible size, which a plain build also survives.
asan_env=(ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:allocator_may_return_null=1
          LSAN_OPTIONS=suppressions="$root/tests/robust/lsan.supp":print_suppressions=0
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1)
# The player's-eye tests are timing-bound and the install tests run no more game code.
if [ "$classic" = yes ]; then
    (cd "$root/build/asan" && env "${asan_env[@]}" ctest --output-on-failure --parallel "$jobs" -LE 'e2e|install')
else
    not_run_classic "the sanitized suite"
fi
(cd "$root/build/asan" && "${compat_run[@]}" "${asan_env[@]}" ctest --output-on-failure --parallel "$jobs" -LE 'e2e|install')

step "The browser build in headless Chromium, in WebKitGTK and in headless Firefox, then as Lighthouse judges it"
bash "$root/tools/web.sh" --build
/usr/bin/python3 "$root/tests/web/site_test.py"
/usr/bin/python3 "$root/tests/web/web_test.py" --site "$root/build/web"
/usr/bin/python3 "$root/tests/web/lighthouse_test.py" --site "$root/build/web"

step "Windows build under Wine"
bash "$root/tools/windows.sh"
/usr/bin/python3 "$root/tests/windows/wine_test.py" --build "$root/build/windows"

step "Fuzzing, 60 s per target"
bash "$root/tests/fuzz/run.sh" 60 "$root/build/fuzz"

step "The release, made twice under different conditions and compared byte for byte"
/usr/bin/python3 "$root/tests/release/release_test.py" --root "$root" -v
