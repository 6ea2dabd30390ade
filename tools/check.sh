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

step "Test suite on SDL 1.2 over SDL2 (sdl12-compat)"
(cd "$root/build/check" && LD_LIBRARY_PATH="$compat_sdl" SDL_RENDER_DRIVER=software \
    SDL_FRAMEBUFFER_ACCELERATION=0 ctest --output-on-failure --parallel "$jobs")
