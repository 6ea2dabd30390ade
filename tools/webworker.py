#!/usr/bin/python3
"""Writes the browser build's service worker, SITE/sw.js: web/sw.js headed by the build's version
(which changes with any file) and the list of every file in SITE, which it keeps for offline play.

Usage: webworker.py SITE"""

import hashlib
import json
import os
import sys

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web", "sw.js")
WORKER = "sw.js"
# The page as the browser asks for it at the site's own address.
START = "./"


def write(site):
    files = sorted(name for name in os.listdir(site)
                   if name != WORKER and os.path.isfile(os.path.join(site, name)))
    version = hashlib.sha256()
    for name in files:
        with open(os.path.join(site, name), "rb") as f:
            version.update(b"%s %d\n" % (name.encode(), os.path.getsize(f.name)))
            version.update(f.read())
    with open(SOURCE) as f:
        code = f.read()
    build = {"version": version.hexdigest()[:16], "files": [START] + files}
    with open(os.path.join(site, WORKER), "w") as f:
        f.write("var BUILD = %s;\n%s" % (json.dumps(build), code))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write(sys.argv[1])
