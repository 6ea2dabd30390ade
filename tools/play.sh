#!/usr/bin/env bash
# Installs what is missing, builds the game and its pictures, and starts it where the pictures are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/game"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null

cd "$build"
exec ./skirmora
