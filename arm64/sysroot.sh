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
cache=${XDG_CACHE_HOME:-$HOME/.cache}/skirmora

fail() { echo "arm64/sysroot.sh: $*" >&2; exit 1; }
say() { echo "arm64/sysroot.sh: $*" >&2; }
# A sysroot is marked as this script's from its first file on, so a run cut short is taken up
# again (one made before the mark holds the list of its packages); any other directory that holds
# files is someone's own and stays as it is.
mark="$sysroot/.skirmora-sysroot"
stamp="$sysroot/.packages"
ours() { [ -e "$mark" ] || [ -e "$stamp" ]; }
if [ -e "$sysroot" ] && ! ours && [ -n "$(ls -A "$sysroot" 2>/dev/null || echo other)" ]; then
    fail "$sysroot is not empty and is not a sysroot made here: name a new or empty directory"
fi
# The C++ library's headers and the compiler's run-time pieces are those of the cross compiler's GCC.
gcc_version=$(aarch64-linux-gnu-gcc -dumpversion) || fail "no aarch64-linux-gnu-gcc: run tools/setup.sh arm64"

# What the build compiles and links against, without what those packages need only to build more.
development=(libc6-dev linux-libc-dev libcrypt-dev "libgcc-$gcc_version-dev" "libstdc++-$gcc_version-dev"
             libsdl1.2-dev libsdl-image1.2-dev libgtest-dev)
# What the game and its tests load at run time, with everything those libraries load.
runtime=(libc6 libgcc-s1 libstdc++6 libsdl1.2debian libsdl-image1.2)
# apt with a configuration of its own, so that the machine's is never touched: its own sources (the
# Debian entries of this machine's release, on its mirror), lists and cache, arm64 as its only
# architecture, and an empty record of what is installed, as on a machine with nothing of arm64.
apt_dir=${SKIRMORA_ARM64_APT:-$cache/arm64-apt}
apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
             -o Dir::State::status="$apt_dir/status" -o Dir::State::extended_states="$apt_dir/extended_states"
             -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null
             -o APT::Architecture="$arch" -o APT::Architectures::="$arch" -o Acquire::Languages=none
             -o Debug::NoLocking=1)
# As root apt would hand the download to its own user, who may not write into the cache.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)
apt_sources() {
    local release
    release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
        awk -v release="$release" '($2 == release || index($2, release "-") == 1) && $3 == "main" &&
                                   !seen[$1 " " $2]++ {
            print "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " $1 " " $2 " main" }'
}
sources=$(apt_sources)
[ -n "$sources" ] || fail "this machine's apt has no Debian main entry of its release to fetch arm64 packages from"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache"
[ -e "$apt_dir/status" ] || : > "$apt_dir/status"
# The lists are fetched again when the sources change or a day has passed; without the network,
# lists fetched before do.
updated="$apt_dir/updated"
if [ "$sources" != "$(cat "$updated" 2>/dev/null)" ] || [ -z "$(find "$updated" -mmin -1440 2>/dev/null)" ]; then
    printf '%s\n' "$sources" > "$apt_dir/sources.list"
    say "fetching Debian's $arch package lists into $apt_dir"
    if apt-get "${apt_options[@]}" update -q </dev/null >"$apt_dir/update.log" 2>&1; then
        printf '%s\n' "$sources" > "$updated"
    else
        cat "$apt_dir/update.log" >&2
        [ -e "$updated" ] || fail "apt could not fetch Debian's $arch package lists"
        say "going on with the $arch package lists fetched before"
    fi
fi
apt_cache() { apt-cache "${apt_options[@]}" "$@"; }

# Each SDL may also be had as a layer over the next one, whose library has the same file name and
# would overwrite it here; which layers come in follows what the release's own libraries are, each
# known by its source package. Debian 12's libsdl1.2debian is the classic SDL 1.2, and its SDL_image
# would take SDL 1.2 over SDL2 as well. From Debian 13 on libsdl1.2debian is SDL 1.2 over SDL2
# itself; Debian 13's SDL2 is SDL2, and SDL2 over SDL3 stays out, while on Debian testing
# libsdl2-2.0-0 is SDL2 over SDL3 and SDL3 must come in.
source_of() { apt_cache show --no-all-versions "$1" | sed -n 's/^Source: \([^ ]*\).*/\1/p'; }
if [ "$(source_of libsdl1.2debian)" = libsdl1.2 ]; then
    not_wanted=('^libsdl1.2-compat' '^libsdl2-')
elif [ "$(source_of libsdl2-2.0-0)" = libsdl2 ]; then
    not_wanted=('^libsdl2-compat' '^libsdl3-')
else
    not_wanted=('^libsdl2-compat')
fi

closure() {
    apt_cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "${runtime[@]}" |
        grep -x '[a-z0-9][a-z0-9+.-]*' | grep -v "${not_wanted[@]/#/-e}"
}
mapfile -t packages < <({ printf '%s\n' "${development[@]}"; closure; } | LC_ALL=C sort -u)

# apt names each package's file and its SHA-256 (asked in an empty directory, as it leaves out the
# files it sees); only the files not yet in the cache, or damaged there, are fetched. The cache lies
# outside the tree, so a tree unpacked from the source tarball builds without the network once the
# machine has them.
debs=${SKIRMORA_ARM64_CACHE:-$cache/arm64-packages}
mkdir -p "$debs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mapfile -t uris < <(cd "$scratch" && apt-get "${apt_options[@]}" download --print-uris "${packages[@]}" | tr -d "'")
[ ${#uris[@]} -eq ${#packages[@]} ] || fail "apt names ${#uris[@]} files for ${#packages[@]} packages"
wanted=() fetch=() sums=()
intact() { [ "$(sha256sum < "$debs/$1" | cut -d' ' -f1)" = "$2" ]; }
for line in "${uris[@]}"; do
    read -r _ file _ sum <<<"$line"
    sum=${sum#SHA256:}
    wanted+=("$file") sums+=("$sum  $file")
    [ -e "$debs/$file" ] && intact "$file" "$sum" && continue
    [ ! -e "$debs/$file" ] || { say "$debs/$file is damaged (not the SHA-256 apt gives): fetching it again"; rm -f "$debs/$file"; }
    fetch+=("${file%%_*}")
done
if [ ${#fetch[@]} -gt 0 ]; then
    say "fetching ${#fetch[@]} $arch packages from $(head -n 1 "$apt_dir/sources.list" | cut -d' ' -f3) into $debs"
    (cd "$debs" && apt-get "${apt_options[@]}" download -q -o APT::Sandbox::User="$(id -un)" "${fetch[@]}" >/dev/null) ||
        fail "cannot fetch ${fetch[*]}"
    (cd "$debs" && printf '%s\n' "${sums[@]}" | sha256sum --check --quiet --strict >&2) ||
        fail "what apt fetched into $debs is not what its lists name"
fi
# A sysroot holds one architecture's packages (and those for every architecture) or none.
for file in "${wanted[@]}"; do
    case $(dpkg-deb -f "$debs/$file" Architecture) in
        "$arch" | all) ;;
        *) fail "$(dpkg-deb -f "$debs/$file" Package) is an $(dpkg-deb -f "$debs/$file" Architecture) package, not $arch: a sysroot holds no other architecture's" ;;
    esac
done

if [ -e "$stamp" ] && [ "$(printf '%s\n' "${wanted[@]}")" = "$(cat "$stamp")" ]; then
    exit 0
fi
say "unpacking ${#wanted[@]} $arch packages into $sysroot"
! ours || rm -rf "$sysroot"
mkdir -p "$sysroot"
: > "$mark"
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
    dpkg-deb --fsys-tarfile "$deb" | tar -t |
        SYSROOT=$sysroot awk '{ sub(/^\.\/?/, ""); sub(/\/$/, ""); print ENVIRON["SYSROOT"] ($0 == "" ? "" : "/" $0) }' \
        > "$admin/info/$package.list"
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
