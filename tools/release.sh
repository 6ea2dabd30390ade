#!/usr/bin/env bash
# Makes every download of the game into dist/: the Debian package, the Windows zip, the browser
# version as a zip whose root is the site, the source tarball, and SHA256SUMS over them. One source
# gives the same dist/ byte for byte wherever it lies and whenever, under any umask, time zone or
# locale: every file carries SOURCE_DATE_EPOCH, by default the last commit's time (or, in a tree
# unpacked from the source tarball, the date it carries).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist="$root/dist"
work="$root/build/release"
jobs=$(nproc)
version=$(sed -n 's/^project(Skirmora VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
name="skirmora-$version"
stage="$work/$name"

# Debian's packaging tools build under this umask too; the clock's zone and the language are the
# build's business no more than the path is.
umask 022
export TZ=UTC LC_ALL=C

bash "$root/tools/setup.sh" release
. "$root/packaging/reproducible.sh"
SOURCE_DATE_EPOCH=$(source_date_epoch "$root")
export SOURCE_DATE_EPOCH

say() { printf 'release.sh: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

# A checkout releases its last commit, so a download holds nothing the commit does not: edits and
# files not yet committed stop the release, named, before anything is built.
refuse_changes() {
    local changes
    changes=$(git -C "$root" status --porcelain --untracked-files=all | cut -c4- | paste -sd ' ')
    [ -z "$changes" ] || die "a release is made from a commit only; commit or stash what is not committed: $changes"
}

# Every download is built from this copy of the source, the very tree the tarball holds: a
# checkout's commit as git archive gives it, or a tree unpacked from the source tarball whole but
# for what builds and tests write there.
stage_source() {
    rm -rf "$work"
    mkdir -p "$stage"
    if [ -e "$root/SOURCE_DATE_EPOCH" ]; then
        (cd "$root" && find . \( -path './build*' -o -path ./dist -o -name node_modules -o -name __pycache__ \) -prune \
             -o \( -type f -o -type l \) -print0 | xargs -0 cp -P --parents -t "$stage")
    else
        git -C "$root" archive --format=tar HEAD | tar -x -C "$stage"
    fi
    echo "$SOURCE_DATE_EPOCH" > "$stage/SOURCE_DATE_EPOCH"
}

# Each library's carried sources hold every file their SHA256SUMS lists, as the archive's index
# gives it.
check_carried() {
    local dir sum file
    for dir in "$stage"/windows/sources/*/; do
        [ -d "$dir" ] || continue
        while read -r sum file; do
            [ -e "$dir/$file" ] || die "windows/sources/$(basename "$dir")/SHA256SUMS lists $file, which is missing"
        done < "$dir/SHA256SUMS"
        (cd "$dir" && sha256sum --check --strict --quiet SHA256SUMS >&2) ||
            die "windows/sources/$(basename "$dir") does not match its SHA256SUMS"
    done
}

debian_package() {
    local build="$stage/build/release"
    cmake -S "$stage" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
    cmake --build "$build" --parallel "$jobs" >/dev/null
    (cd "$build" && cpack -G DEB >/dev/null)
    cp "$build"/skirmora_"$version"_*.deb "$dist/"
}

# The same game for arm64 (Raspberry Pi 4 and 5 and most ARM boards), cross-built against Debian's
# arm64 packages; its pictures are drawn on this machine, the very bytes of the amd64 package's.
arm64_package() {
    local build="$stage/build/arm64" sysroot="$root/build/arm64-sysroot"
    bash "$stage/arm64/sysroot.sh" "$sysroot"
    cmake -S "$stage" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$stage/arm64/toolchain.cmake" \
        -DSKIRMORA_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
    cmake --build "$build" --parallel "$jobs" >/dev/null
    (cd "$build" && cpack -G DEB >/dev/null)
    cp "$build/skirmora_${version}_arm64.deb" "$dist/"
}

windows_zip() {
    bash "$stage/windows/build.sh" >/dev/null
    cp "$stage/build/windows/$name-windows-x86_64.zip" "$dist/"
}

web_zip() {
    local site="$stage/build/web" files
    bash "$stage/web/build.sh" >/dev/null
    mapfile -t files < <(cd "$site" && ls -A)
    pack_zip "$dist/$name-web.zip" "$site" "$SOURCE_DATE_EPOCH" "${files[@]}"
}

# The tarball carries the sources of the libraries the Windows zip ships, which their licence asks
# for and which let it be rebuilt without the network: the files Debian served, listed by the lines
# of the archive's index that name them (the archive serves no Debian part of sdl-image1.2).
carry_sources() {
    local from=$1 to=$2 sum file
    mkdir -p "$to"
    while read -r sum file; do
        if [ -e "$from/$file" ]; then
            cp "$from/$file" "$to/"
            printf '%s  %s\n' "$sum" "$file" >> "$to/SHA256SUMS"
        else
            say "Debian served no $file; the source tarball carries $(basename "$from") without it"
        fi
    done < "$from/SHA256SUMS"
}

source_tarball() {
    local package
    for package in "$stage"/build/windows/sources/*/; do
        package=$(basename "$package")
        [ -e "$stage/windows/sources/$package" ] ||
            carry_sources "$stage/build/windows/sources/$package" "$stage/windows/sources/$package"
    done
    check_carried
    tar --create --directory="$work" --exclude="$name/build" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" \
        --mode=u=rwX,go=rX --owner=0 --group=0 --numeric-owner "$name" | gzip -9 -n > "$dist/$name.tar.gz"
}

# dist/ is the release's: the files of an earlier one give way to the new, but a file of anyone
# else's there stops the release, named, before anything is built or removed.
release_file() { [ -f "$1" ] && case ${1##*/} in skirmora_*.deb | skirmora-*.zip | skirmora-*.tar.gz | SHA256SUMS) ;; *) false ;; esac; }
refuse_others_in_dist() {
    local file others=()
    [ ! -e "$dist" ] || [ -d "$dist" ] || die "$dist is not a directory; a release makes its downloads there"
    for file in "$dist"/* "$dist"/.[!.]* "$dist"/..?*; do
        [ -e "$file" ] || [ -L "$file" ] || continue
        release_file "$file" || others+=("${file##*/}")
    done
    [ ${#others[@]} -eq 0 ] || die "$dist holds what no release made: ${others[*]}; move it away first"
}

[ -e "$root/SOURCE_DATE_EPOCH" ] || refuse_changes
refuse_others_in_dist
stage_source
check_carried
mkdir -p "$dist"
for file in "$dist"/*; do
    ! release_file "$file" || rm -f "$file"
done
say "building the Debian package"
debian_package
say "building the arm64 Debian package"
arm64_package
say "building the Windows zip"
windows_zip
say "building the browser version"
web_zip
say "packing the source"
source_tarball
(cd "$dist" && sha256sum -- *.deb *.zip *.tar.gz > SHA256SUMS)
say "made $dist:"
(cd "$dist" && ls -l)
