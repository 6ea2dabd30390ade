#!/usr/bin/env bash
# Installs a Debian package of the game, built on this machine, with apt on a fresh root of another
# Debian release (by default Debian 13, "trixie") and plays it there as a player would: the installed
# command, its title, play and the pause. apt alone resolves the package's Depends, without
# recommended packages, so a missing or wrong dependency shows.
#   tests/install/elsewhere.sh DEB [SUITE]
# Needs root (debootstrap, mounts, chroot). The minimal root is made once with debootstrap from this
# machine's Debian mirror and kept as a tarball in build/elsewhere/; each run unpacks a fresh copy.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$root/build/elsewhere"

say() { printf 'elsewhere.sh: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: elsewhere.sh DEB [SUITE]" >&2; exit 2; }
package=$(realpath "$1")
suite=${2:-trixie}
[ -f "$package" ] || die "no such package: $1"
[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, mount, chroot)"
bash "$root/tools/setup.sh" elsewhere

# What the player's-eye test needs to drive the game in an X server of its own.
test_packages=(python3 xvfb xdotool x11-apps x11-utils imagemagick)
clean_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games

mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' 'Component: main' |
         grep -m1 '/debian/$') || die "this machine's apt has no Debian main entry to make a root from"

# debootstrap knows releases by name until they are released; a newer one is built as unstable is.
tarball="$work/$suite-minbase.tar"
if [ ! -s "$tarball" ]; then
    script=/usr/share/debootstrap/scripts/$suite
    [ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
    say "making a minimal Debian $suite root with debootstrap (once)"
    mkdir -p "$work"
    # debootstrap takes no path with a space: where the tree's has one, the root is made in a
    # directory of its own under the temporary directory, and only its tarball kept here.
    build_in=$work
    [[ $work != *[[:space:]]* ]] || build_in=${TMPDIR:-/tmp}
    build=$(mktemp -d "$build_in/skirmora-elsewhere.XXXXXX")
    debootstrap --variant=minbase "$suite" "$build/root" "$mirror" "$script" > "$build.log" 2>&1 ||
        { tail -n 20 "$build.log" >&2; die "debootstrap failed; its log: $build.log"; }
    tar -C "$build/root" --numeric-owner -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$build" "$build.log"
fi

copy=$(mktemp -d "$work/root.XXXXXX")
# Processes still running in the copy are the ones this script started there.
in_copy() {
    local p r
    for p in /proc/[0-9]*; do
        r=$(readlink "$p/root" 2>/dev/null) || continue
        case $r in "$copy" | "$copy"/*) printf '%s\n' "${p#/proc/}" ;; esac
    done
}
clean_up() {
    local pids target
    pids=$(in_copy)
    [ -z "$pids" ] || { kill $pids 2>/dev/null; sleep 2; pids=$(in_copy); [ -z "$pids" ] || kill -KILL $pids 2>/dev/null; }
    for target in dev/shm dev/pts dev sys proc; do
        mountpoint -q "$copy/$target" && umount "$copy/$target"
    done
    mountpoint -q "$copy" && umount "$copy"
    rm -rf --one-file-system "$copy"
}
trap clean_up EXIT
# Its own private mount, so that nothing mounted below it shows anywhere else.
mount --bind "$copy" "$copy" && mount --make-private "$copy"
tar -C "$copy" --numeric-owner -xpf "$tarball"
for target in proc sys dev dev/pts dev/shm; do
    mount --bind "/$target" "$copy/$target" && mount --make-private "$copy/$target"
done
cp -L /etc/resolv.conf /etc/hosts "$copy/etc/"
rm -f "$copy/etc/apt/sources.list" "$copy/etc/apt/sources.list.d/"*
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
    > "$copy/etc/apt/sources.list"
# How this machine reaches its mirror: its proxies, and a snapshot mirror's expired Release dates.
apt-config dump | grep -E '^Acquire::((http|https)::Proxy|Check-Valid-Until|Check-Date) ' \
    > "$copy/etc/apt/apt.conf.d/99elsewhere" || true
printf '#!/bin/sh\nexit 101\n' > "$copy/usr/sbin/policy-rc.d"
chmod 755 "$copy/usr/sbin/policy-rc.d"
cp "$package" "$copy/root/"
mkdir -p "$copy/root/tests"
cp -r "$root/tests/e2e" "$root/tests/gameenv.py" "$copy/root/tests/"

run() { chroot "$copy" /usr/bin/env -i HOME=/root PATH="$clean_path" DEBIAN_FRONTEND=noninteractive "$@" </dev/null; }
say "installing $(basename "$package") with apt on Debian $suite"
run apt-get update -q >&2
run apt-get install -y -q --no-install-recommends "/root/$(basename "$package")" "${test_packages[@]}" >&2 ||
    die "apt could not install the package on Debian $suite"
depends=$(run dpkg-query -W -f='${Depends}' skirmora)
say "Depends: $depends"
mapfile -t needed < <(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | sort -u)
run dpkg-query -W -f='elsewhere.sh: installed ${Package} ${Version}\n' "${needed[@]}" >&2 || true
program=$(run sh -c 'command -v skirmora') || die "the package installed no skirmora command"
run python3 /root/tests/e2e/play_test.py --program "$program" --pictures /usr/share/games/skirmora tour
say "the package from this machine installs and plays on Debian $suite"
