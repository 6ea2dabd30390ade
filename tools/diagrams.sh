#!/usr/bin/env bash
# Draws each docs/diagrams/*.dot into the SVG beside it. With --check, draws into a scratch
# directory instead and fails when a committed picture is missing or differs from its source.
# Only Graphviz's own plugins take part, so text is measured with its built-in font metrics,
# not the fonts a machine happens to have: the same source draws the same bytes everywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-draw}
case "$mode" in draw|--check) ;; *) echo "usage: diagrams.sh [--check]" >&2; exit 2 ;; esac

dot=$(command -v dot) || { echo "diagrams.sh: dot is missing; apt-get install graphviz (tools/setup.sh test does it)" >&2; exit 2; }
core=$(find /usr/lib -name 'libgvplugin_core.so.6' -print -quit)
[ -n "$core" ] || { echo "diagrams.sh: Graphviz's core plugin is missing" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/plugins" "$scratch/drawn"
ln -s "$core" "$(dirname "$core")/libgvplugin_dot_layout.so.6" "$scratch/plugins/"
export GVBINDIR="$scratch/plugins"
"$dot" -c

status=0
for source in "$root"/docs/diagrams/*.dot; do
    name=$(basename "$source" .dot)
    picture="$root/docs/diagrams/$name.svg"
    "$dot" -Tsvg "$source" -o "$scratch/drawn/$name.svg"
    if [ "$mode" = draw ]; then
        cp "$scratch/drawn/$name.svg" "$picture"
    elif ! cmp -s "$scratch/drawn/$name.svg" "$picture"; then
        echo "diagrams.sh: docs/diagrams/$name.svg does not match $name.dot; run tools/diagrams.sh and commit it" >&2
        status=1
    fi
done
exit $status
