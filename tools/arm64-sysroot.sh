#!/usr/bin/env bash
# Makes the arm64 build's sysroot in DIR (by default build/arm64-sysroot) from Debian's own arm64
# packages, unpacked rather than installed, so the machine's amd64 libraries stay as they are
# (libsdl1.2-dev has one architecture at a time, and libc6:arm64 would pull the machine's libc6).
# The packages are recorded in DIR/dpkg as dpkg would, paths under DIR, so dpkg-shlibdeps finds
# the packages and the symbols of the libraries the game links against.
# Quick when done already: nothing is unpacked again unless Debian's versions change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sysroot=$(realpath -m "${1:-$root/build/arm64-sysroot}")
arch=arm64

fail() { echo "arm64-sysroot.sh: $*" >&2; exit 1; }
dpkg --print-foreign-architectures | grep -qx "$arch" ||
    fail "dpkg knows no $arch packages: run tools/setup.sh arm64"
# The C++ library's headers and the compiler's run-time pieces are those of the cross compiler's GCC.
gcc_version=$(aarch64-linux-gnu-gcc -dumpversion) || fail "no aarch64-linux-gnu-gcc: run tools/setup.sh arm64"

# What the build compiles and links against, without what those packages need only to build more.
development=(libc6-dev linux-libc-dev libcrypt-dev "libgcc-$gcc_version-dev" "libstdc++-$gcc_version-dev"
             libsdl1.2-dev libsdl-image1.2-dev libgtest-dev)
# What the game and its tests load at run time, with everything those libraries load.
runtime=(libc6 libgcc-s1 libstdc++6 libsdl1.2debian libsdl-image1.2)
# Each SDL may also be had as a layer over the next one, whose library has the same file name and
# would overwrite it here; which layers come in follows what the release's own libraries are, each
# known by its source package. Debian 12's libsdl1.2debian is the classic SDL 1.2, and its SDL_image
# would take SDL 1.2 over SDL2 as well. From Debian 13 on libsdl1.2debian is SDL 1.2 over SDL2
# itself; Debian 13's SDL2 is SDL2, and SDL2 over SDL3 stays out, while on Debian testing
# libsdl2-2.0-0 is SDL2 over SDL3 and SDL3 must come in.
source_of() { apt-cache show --no-all-versions "$1:$arch" | sed -n 's/^Source: \([^ ]*\).*/\1/p'; }
if [ "$(source_of libsdl1.2debian)" = libsdl1.2 ]; then
    not_wanted=('^libsdl1.2-compat' '^libsdl2-')
elif [ "$(source_of libsdl2-2.0-0)" = libsdl2 ]; then
    not_wanted=('^libsdl2-compat' '^libsdl3-')
else
    not_wanted=('^libsdl2-compat')
fi

closure() {
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "${runtime[@]/%/:$arch}" |
        grep -x "[a-z0-9][a-z0-9+.-]*:$arch" | grep -v "${not_wanted[@]/#/-e}"
}
# Packages for every architecture (Debian 13's kernel headers) have no arm64 one of their own.
qualified() {
    local package
    while read -r package; do
        if [ -n "$(apt-cache show --no-all-versions "$package:$arch" 2>/dev/null)" ]; then
            echo "$package:$arch"
        else
            echo "$package"
        fi
    done
}
mapfile -t packages < <({ printf '%s\n' "${development[@]}" | qualified; closure; } | LC_ALL=C sort -u)

# apt names each package's file (asked in an empty directory, as it leaves out the files it sees);
# only the files not yet in the cache are fetched. The cache lies outside the tree, so a tree
# unpacked from the source tarball builds without the network once the machine has them.
debs=${SKIRMORA_ARM64_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skirmora/arm64-packages}
mkdir -p "$debs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mapfile -t uris < <(cd "$scratch" && apt-get download --print-uris "${packages[@]}" | tr -d "'")
[ ${#uris[@]} -eq ${#packages[@]} ] || fail "apt names ${#uris[@]} files for ${#packages[@]} packages"
wanted=() fetch=()
for line in "${uris[@]}"; do
    read -r _ file _ _ <<<"$line"
    wanted+=("$file")
    [ -e "$debs/$file" ] || fetch+=("${file%%_*}:$(basename "${file##*_}" .deb)")
done
if [ ${#fetch[@]} -gt 0 ]; then
    (cd "$debs" && apt-get download -q -o APT::Sandbox::User="$(id -un)" "${fetch[@]}" >/dev/null) ||
        fail "cannot fetch ${fetch[*]}"
fi

stamp="$sysroot/.packages"
if [ -e "$stamp" ] && [ "$(printf '%s\n' "${wanted[@]}")" = "$(cat "$stamp")" ]; then
    exit 0
fi
echo "arm64-sysroot.sh: unpacking ${#wanted[@]} arm64 packages into $sysroot" >&2
rm -rf "$sysroot"
admin="$sysroot/dpkg"
mkdir -p "$admin/info" "$admin/updates"
: > "$admin/status"
# The records' layout of dpkg since 1.16, with names qualified as below.
echo 1 > "$admin/info/format"
control=$scratch
for file in "${wanted[@]}"; do
    deb="$debs/$file"
    dpkg-deb -x "$deb" "$sysroot"
    # dpkg qualifies the names of its records with the architecture only for packages that can be
    # installed for several at once.
    package=$(dpkg-deb -f "$deb" Package)
    [ "$(dpkg-deb -f "$deb" Multi-Arch)" != same ] || package+=":$arch"
    rm -rf "${control:?}"/*
    dpkg-deb -e "$deb" "$control"
    for part in shlibs symbols; do
        [ ! -e "$control/$part" ] || cp "$control/$part" "$admin/info/$package.$part"
    done
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed "s|^\./|$sysroot/|; s|/\$||" > "$admin/info/$package.list"
    { echo "Package: ${package%:*}"; echo "Status: install ok installed"
      dpkg-deb -f "$deb" | grep -v '^Package:'; echo; } >> "$admin/status"
done
# The libraries' development links are absolute; inside the sysroot they point within it.
find "$sysroot/usr/lib" -type l -lname '/*' | while read -r link; do
    ln -sfnr "$sysroot$(readlink "$link")" "$link"
done
# From Debian 13 on the packages put everything under /usr, and the system's /lib (where programs
# look for the dynamic loader) is a link to it.
for top in lib bin sbin; do
    [ -e "$sysroot/$top" ] || [ ! -d "$sysroot/usr/$top" ] || ln -s "usr/$top" "$sysroot/$top"
done
printf '%s\n' "${wanted[@]}" > "$stamp"
