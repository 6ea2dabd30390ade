#!/usr/bin/env bash
# Builds the Windows version: fetches Debian's sources of SDL 1.2 and SDL_image 1.2, cross-builds
# them and the game with MinGW-w64, and leaves the folder a player unpacks, build/windows/skirmora/,
# and its zip, build/windows/skirmora-1.0-windows-x86_64.zip. The libraries are built again only
# when what goes into them changes; nothing is downloaded but Debian's packages and sources.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/windows"
jobs=$(nproc)

# Debian 12's sources of the two libraries, fetched from that suite whatever release builds: later
# releases have SDL 1.2 only as the compatibility library over SDL2.
source_suite=bookworm
sdl_package=libsdl1.2
sdl_version=1.2.15+dfsg2-8
image_package=sdl-image1.2
image_version=1.2.12-13
host=x86_64-w64-mingw32
cc=$host-gcc-posix
# Built as the game is (windows/hardening.cmake); libssp is linked in, so no DLL of it ships.
library_cflags="-O2 -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2"
library_ldflags="-Wl,-Bstatic,-lssp,-Bdynamic -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat"
# The libraries' own build scripts take no path with a space: where the tree's path has one, they
# are built through a link to build/windows from a path without one, which goes when the build ends.
libs=$out
if [[ $out = *[[:space:]]* ]]; then
    libs=${TMPDIR:-/tmp}/skirmora-windows-$(id -u)-$(printf '%s' "$out" | sha256sum | cut -c1-16)
    if [ -e "$libs" ] || [ -L "$libs" ]; then
        [ "$(readlink "$libs")" = "$out" ] || { echo "build.sh: $libs is in the way of the libraries' build" >&2; exit 1; }
    fi
    mkdir -p "$out"
    ln -sfn "$out" "$libs"
    trap 'rm -f "$libs"' EXIT
fi
prefix="$libs/prefix"
# Where a source tarball of the game carries the sources of the two libraries, as their licence asks.
carried_sources="$root/windows/sources"
sdl_configure=(--host=$host --prefix="$prefix" --disable-static)
# Bitmaps are all the game reads, so no other decoder is built.
image_configure=(--host=$host --prefix="$prefix" --with-sdl-prefix="$prefix" --disable-static --disable-sdltest
                 --disable-png --disable-jpg --disable-tif --disable-webp --disable-gif --disable-lbm
                 --disable-pcx --disable-pnm --disable-tga --disable-xcf --disable-xpm --disable-xv)

bash "$root/tools/setup.sh" windows
. "$root/packaging/reproducible.sh"
# The linker and strip stamp the programs and libraries with this date instead of the clock's.
SOURCE_DATE_EPOCH=$(source_date_epoch "$root")
export SOURCE_DATE_EPOCH

say() { printf 'build.sh: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

# apt with a source list of its own: a deb-src entry for the source suite on this machine's Debian
# mirror, so that the machine's apt configuration is never touched. apt checks the suite's index
# against Debian's archive keys.
apt_dir="$out/apt"
apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1)
# As root apt would hand the download to its own user, who may not write into the build.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)

private_apt() {
    . /etc/os-release
    local uri
    uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
          awk -v suite="$VERSION_CODENAME" '$2 == suite && $3 == "main" { print $1; exit }')
    [ -n "$uri" ] || die "this machine's apt has no Debian $VERSION_CODENAME main entry to fetch sources from"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $source_suite main" \
        > "$apt_dir/sources.list"
    apt-get "${apt_options[@]}" update -q >&2
}

# The SHA-256 of each file of a source package, as the archive's signed index lists them.
indexed_sums() {
    apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null |
        awk -v version="$2" '/^Version:/ { wanted = $2 == version }
                             /^Checksums-Sha256:/ { on = wanted; next } /^[^ ]/ { on = 0 }
                             on { print $1 "  " $3 }'
}

# Downloads a source package with the archive's index of its files.
download() {
    local package=$1 version=$2 dir=$3
    [ -n "${apt_ready:-}" ] || { private_apt; apt_ready=1; }
    indexed_sums "$package" "$version" > "$dir/SHA256SUMS"
    [ -s "$dir/SHA256SUMS" ] || die "Debian $source_suite serves no $package $version; update its version in windows/build.sh"
    (cd "$dir" && apt-get "${apt_options[@]}" source --download-only -q "$package=$version" >&2) ||
        say "apt could not fetch all of $package $version; going on with the files that arrived"
}

# Fetches a source package into its own folder once, from the copy a source tarball of the game
# carries or else from Debian, and checks every file that is there against the archive's index;
# SDL_image's Debian part is missing from the archive, so apt's own verdict cannot be relied on:
# what counts is that the files named after the version arrived and match.
fetch() {
    local package=$1 version=$2 dir="$out/sources/$1" carried="$carried_sources/$1" file
    shift 2
    [ -e "$dir/checked" ] && [ "$(cat "$dir/checked")" = "$version" ] && return
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ -e "$carried/SHA256SUMS" ]; then
        cp "$carried"/* "$dir/"
    else
        download "$package" "$version" "$dir"
    fi
    (cd "$dir" && sha256sum --check --ignore-missing --strict SHA256SUMS >&2) ||
        die "$package $version does not match Debian's index"
    for file in "$@"; do
        [ -e "$dir/$file" ] || die "apt did not fetch $file"
    done
    echo "$version" > "$dir/checked"
}

# A build is kept as long as the stamp beside it names the same inputs.
stamp_of() { printf '%s\n' "$@" "$($cc --version | head -n 1)" | sha256sum | cut -d' ' -f1; }
current() { [ -e "$1/stamp" ] && [ "$(cat "$1/stamp")" = "$2" ]; }

build_sdl() {
    local work="$libs/sdl" stamp
    stamp=$(stamp_of "$sdl_version" "$library_cflags" "$library_ldflags" "${sdl_configure[*]}" \
            "$(cat "$out/sources/$sdl_package/SHA256SUMS")")
    current "$work" "$stamp" && return
    say "building SDL $sdl_version for Windows"
    rm -rf "$work" "$prefix"
    mkdir -p "$work"
    # dpkg-source checks the files against the .dsc and applies every one of Debian's patches.
    dpkg-source -x "$out/sources/$sdl_package/${sdl_package}_${sdl_version}.dsc" "$work/source" >&2
    mkdir "$work/build"
    (cd "$work/build" &&
     CC=$cc CFLAGS=$library_cflags LDFLAGS=$library_ldflags ../source/configure "${sdl_configure[@]}" \
         > configure.log &&
     make -j"$jobs" > make.log && make install > install.log) || die "SDL did not build: see $work/build"
    echo "$stamp" > "$work/stamp"
}

build_sdl_image() {
    local work="$libs/sdl-image" stamp upstream=$image_upstream sdl_import
    # SDL is linked by a path relative to the build: the linker orders a DLL's imports by the paths
    # of their libraries, so an absolute one would let the tree's place decide that order.
    sdl_import=$(realpath -m --relative-to="$work/build" "$prefix/lib/libSDL.dll.a")
    stamp=$(stamp_of "$image_version" "$(cat "$libs/sdl/stamp")" "${image_configure[*]}" "$sdl_import" \
            "$(cat "$out/sources/$image_package/SHA256SUMS")")
    current "$work" "$stamp" && return
    say "building SDL_image $upstream for Windows, bitmaps only"
    rm -rf "$work"
    mkdir -p "$work/build"
    tar -xzf "$out/sources/$image_package/${image_package}_$upstream.orig.tar.gz" -C "$work"
    mv "$work/SDL_image-$upstream" "$work/source"
    # Its demo program does not link for Windows; the library and its header are all that is needed.
    (cd "$work/build" &&
     CC=$cc CFLAGS=$library_cflags LDFLAGS=$library_ldflags ../source/configure "${image_configure[@]}" \
         > configure.log &&
     make -j"$jobs" LIBS="$sdl_import" libSDL_image.la > make.log &&
     make install-libLTLIBRARIES install-libSDL_imageincludeHEADERS > install.log) ||
        die "SDL_image did not build: see $work/build"
    echo "$stamp" > "$work/stamp"
}

sdl_upstream=${sdl_version%-*}
image_upstream=${image_version%-*}
fetch "$sdl_package" "$sdl_version" "${sdl_package}_$sdl_version.dsc" "${sdl_package}_$sdl_upstream.orig.tar.gz" \
      "${sdl_package}_$sdl_version.debian.tar.xz"
fetch "$image_package" "$image_version" "${image_package}_$image_upstream.orig.tar.gz"
build_sdl
build_sdl_image

# The pictures, drawn by the generator every build uses, land where the suite and the zip find them.
pictures="$out/pictures"
# windows/CMakePresets.json names the tree, the prefix and the pictures as here.
cmake -S "$root/windows" --preset windows >/dev/null
cmake --build "$out/cmake" --parallel "$jobs"
# The suite runs where it was built, beside the libraries, as the game does.
cp "$prefix/bin/SDL.dll" "$prefix/bin/SDL_image.dll" "$out/cmake/"

# What a player unpacks: the program, the two libraries, the pictures, a word for players and the
# licences, as Windows text files.
folder="$out/skirmora"
zip="$out/skirmora-1.0-windows-x86_64.zip"
rm -rf "$folder" "$zip"
mkdir -p "$folder"
$host-strip -o "$folder/skirmora.exe" "$out/cmake/skirmora.exe"
$host-strip --strip-unneeded -o "$folder/SDL.dll" "$prefix/bin/SDL.dll"
$host-strip --strip-unneeded -o "$folder/SDL_image.dll" "$prefix/bin/SDL_image.dll"
for picture in intro.bmp menu.bmp playerplane.bmp enemyplane1.bmp bullets.bmp explode_7.bmp; do
    cp "$pictures/$picture" "$folder/"
done
windows_text() { sed 's/$/\r/' > "$1"; }
windows_text "$folder/README.txt" < "$root/windows/README.txt"
windows_text "$folder/LICENSE.txt" < "$root/LICENSE"
sdl_source="$out/sdl/source"
image_source="$out/sdl-image/source"
{
    printf 'SDL.dll is SDL %s, built from the source package %s %s of Debian 12 with all of its patches:\n' \
        "${sdl_version%%+*}" "$sdl_package" "$sdl_version"
    printf 'on Debian, "apt-get source %s=%s" fetches it, as the Debian archive keeps it, and the\n' \
        "$sdl_package" "$sdl_version"
    printf "game's source tarball of the same release carries it in windows/sources/%s.\n" "$sdl_package"
    printf 'It may be replaced by another build of SDL 1.2. Its licence is the GNU LGPL 2.1 or later;\n'
    printf "Debian's copyright file and the licence follow.\n\n"
    cat "$sdl_source/debian/copyright"
    printf '\n\n'
    cat "$sdl_source/COPYING"
} | windows_text "$folder/SDL-LICENSE.txt"
{
    printf 'SDL_image.dll is SDL_image %s, from the source package %s %s of Debian 12, built for\n' \
        "${image_version%-*}" "$image_package" "$image_version"
    printf 'Windows bitmaps alone. Its licence:\n\n'
    cat "$image_source/COPYING"
} | windows_text "$folder/SDL_image-LICENSE.txt"
pack_zip "$zip" "$out" "$SOURCE_DATE_EPOCH" skirmora
say "built $zip"
