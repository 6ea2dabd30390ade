#!/usr/bin/env bash
# Installs the arm64 package with apt on this amd64 Debian machine, as on a machine that has added
# the arm64 architecture, and plays its title screen through qemu's user-mode emulator (the kernel
# here runs no arm64 program itself). It installs arm64 libraries for good: meant for a throwaway
# root. Usage: bash tests/install/arm64-apt.sh PACKAGE.deb
set -euo pipefail
package=$(realpath "${1:?usage: arm64-apt.sh PACKAGE.deb}")
fail() { echo "arm64-apt.sh: $*" >&2; exit 1; }
[ "$(dpkg-deb -f "$package" Architecture)" = arm64 ] || fail "$package is not an arm64 package"

export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
apt-get update -q </dev/null >&2
apt-get install -y -q --no-install-recommends qemu-user-static "$package" </dev/null >&2

# The installed game, started as its launcher would (in its data directory), asked to quit once
# its title screen is up, as a session manager would ask.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
(cd /usr/share/games/skirmora && exec env -i SDL_VIDEODRIVER=dummy qemu-aarch64-static /usr/libexec/skirmora/skirmora) \
    >"$out" 2>&1 </dev/null &
game=$!
for _ in $(seq 100); do
    grep -qx "CIntroState Init" "$out" && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$game" 2>/dev/null || true
status=0
wait "$game" || status=$?
cat "$out"
[ "$status" -eq 0 ] || fail "the game ended with status $status"
grep -qx "CIntroState Init" "$out" || fail "the game never showed its title screen"
grep -qx "CGameEngine Cleanup" "$out" || fail "the game did not clean up"
echo "arm64-apt.sh: $(dpkg-query -W -f='${Package}:${Architecture} ${Version}' skirmora) installed with apt and played under the emulator"
