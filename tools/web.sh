#!/usr/bin/env bash
# Builds the browser version into build/web/ (a directory any static web host can serve) and
# serves it on 127.0.0.1 for a local browser, until Ctrl+C; with --build it only builds. PORT picks
# the port.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

case "${1:-}" in
    "") serve=1 ;;
    --build) serve=0 ;;
    *) echo "usage: web.sh [--build]" >&2; exit 2 ;;
esac

bash "$root/tools/setup.sh" web
bash "$root/web/build.sh"

if [ "$serve" -eq 1 ]; then
    exec /usr/bin/python3 "$root/tests/web/webhost.py" "$root/build/web" "${PORT:-8000}"
fi
