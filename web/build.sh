#!/usr/bin/env bash
# Builds the browser version into build/web/, a directory any static web host can serve, with
# Debian's emscripten (tools/setup.sh web installs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/web"
work="$root/build/web-work"

# Debian's emscripten keeps its prebuilt libraries in a cache it will not add to; this build keeps
# its own, which it may write. It starts as a copy of the shipped headers and of the libraries the
# game links (saving minutes on a small machine); anything else emscripten builds there from the
# sources it ships. Nothing is fetched.
shipped_cache=$(env -u EM_CACHE em-config CACHE)
export EM_CACHE="$work/emcache"
export EM_FROZEN_CACHE=
shipped_libraries=(libGL.a libal.a libc++-noexcept.a libc++abi-noexcept.a libc.a libcompiler_rt.a
                   libdlmalloc.a libhtml5.a libnoexit.a libsockets.a libstubs.a struct_info.json)
if [ ! -e "$EM_CACHE/sysroot_install.stamp" ] && [ -e "$shipped_cache/sysroot_install.stamp" ]; then
    libraries="sysroot/lib/wasm32-emscripten"
    mkdir -p "$EM_CACHE/$libraries"
    cp -R "$shipped_cache/sysroot/include" "$EM_CACHE/sysroot/"
    for library in "${shipped_libraries[@]}"; do
        [ -e "$shipped_cache/$libraries/$library" ] && cp "$shipped_cache/$libraries/$library" "$EM_CACHE/$libraries/"
    done
    cp "$shipped_cache/sysroot_install.stamp" "$EM_CACHE/"
fi
# emcc's JavaScript tools need Debian's node modules, whichever node comes first on PATH.
export NODE_PATH=/usr/share/nodejs

mkdir -p "$work"
# web/CMakePresets.json names the tree and the site as here, with what emcmake would add.
cmake -S "$root/web" --preset web >/dev/null
cmake --build "$work/cmake" --parallel "$(nproc)"
