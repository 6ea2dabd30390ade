#!/usr/bin/python3
"""Writes the browser build's service worker, SITE/sw.js: web/sw.js with its list of every file in SITE
(each with the start of its SHA-256, its revision) and the build's id, which changes with any file.

Usage: webworker.py SITE"""

import hashlib
import json
import os
import sys

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web", "sw.js")
WORKER = "sw.js"
FILES_TOKEN = "self.__WB_MANIFEST"
BUILD_TOKEN = "self.__SKIRMORA_BUILD"
REVISION_LENGTH = 16


def revision(data):
    return hashlib.sha256(data).hexdigest()[:REVISION_LENGTH]


def manifest(site):
    files = []
    for name in sorted(os.listdir(site)):
        if name != WORKER and os.path.isfile(os.path.join(site, name)):
            with open(os.path.join(site, name), "rb") as f:
                files.append({"url": name, "revision": revision(f.read())})
    return files


def worker(code, files):
    """The worker's code with its files and the build id they make."""
    listed = json.dumps(files, sort_keys=True)
    return code.replace(FILES_TOKEN, listed).replace(BUILD_TOKEN, json.dumps(revision(listed.encode())))


def write(site):
    with open(SOURCE) as f:
        code = f.read()
    with open(os.path.join(site, WORKER), "w") as f:
        f.write(worker(code, manifest(site)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write(sys.argv[1])
