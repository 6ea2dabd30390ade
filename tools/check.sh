#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite; non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The same build runs against the other SDL 1.2: the compatibility library on top of SDL2.
compat_sdl=/usr/lib/x86_64-linux-gnu/sdl12-compat

bash "$root/tools/setup.sh" test

step() { printf '\n== %s\n' "$*"; }

step "Building"
cmake -S "$root" -B "$root/build/check" >/dev/null
cmake --build "$root/build/check" --parallel "$jobs"

step "Test suite on the classic SDL 1.2"
(cd "$root/build/check" && ctest --output-on-failure --parallel "$jobs")

step "The Debian package and the installed program, from a release build as the README makes it"
# Its own tree, configured like the README's release build, so lintian and hardening-check see
# the very package and program a player installs.
cmake -S "$root" -B "$root/build/check-release" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$root/build/check-release" --parallel "$jobs" --target skirmora pictures hardening_probe
(cd "$root/build/check-release" && ctest --output-on-failure -L 'install|hardening')

step "The Debian package made on Debian 12, installed with apt and played on a fresh Debian 13"
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ "$release" != bookworm ]; then
    echo "NOT RUN: this machine is Debian $release; the step tries a package made on Debian 12"
elif [ "$(id -u)" -ne 0 ]; then
    echo "NOT RUN: a fresh Debian 13 root needs root (debootstrap, mount, chroot)"
else
    package=$(cd "$root/build/check-release" && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p')
    bash "$root/tools/package-elsewhere.sh" "$package" trixie
fi

step "Test suite on SDL 1.2 over SDL2 (sdl12-compat)"
(cd "$root/build/check" && LD_LIBRARY_PATH="$compat_sdl" SDL_RENDER_DRIVER=software \
    SDL_FRAMEBUFFER_ACCELERATION=0 ctest --output-on-failure --parallel "$jobs")

step "The suite under AddressSanitizer and UndefinedBehaviorSanitizer, on both libraries"
cmake -S "$root" -B "$root/build/asan" -DSKIRMORA_SANITIZE=ON >/dev/null
cmake --build "$root/build/asan" --parallel "$jobs"
# Full stacks let the suppressions for SDL's own leaks match; one hostile picture makes SDL ask
# for an impossible size, which a plain build also survives.
asan_env=(ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:allocator_may_return_null=1
          LSAN_OPTIONS=suppressions="$root/tests/robust/lsan.supp":print_suppressions=0
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1)
# The player's-eye tests are timing-bound and the install tests run no more game code.
(cd "$root/build/asan" && env "${asan_env[@]}" ctest --output-on-failure --parallel "$jobs" -LE 'e2e|install')
(cd "$root/build/asan" && env "${asan_env[@]}" LD_LIBRARY_PATH="$compat_sdl" SDL_RENDER_DRIVER=software \
    SDL_FRAMEBUFFER_ACCELERATION=0 ctest --output-on-failure --parallel "$jobs" -LE 'e2e|install')

step "The browser build in headless Chromium, in WebKitGTK and in headless Firefox, then as Lighthouse judges it"
bash "$root/tools/web.sh" --build
/usr/bin/python3 "$root/tests/web/web_test.py" --site "$root/build/web"
/usr/bin/python3 "$root/tests/web/lighthouse_test.py" --site "$root/build/web"

step "Windows build under Wine"
bash "$root/tools/windows.sh"
/usr/bin/python3 "$root/tests/windows/wine_test.py" --build "$root/build/windows"

step "Fuzzing, 60 s per target"
bash "$root/tests/fuzz/run.sh" 60 "$root/build/fuzz"

step "The release, made twice under different conditions and compared byte for byte"
/usr/bin/python3 "$root/tests/release/release_test.py" --root "$root" -v
