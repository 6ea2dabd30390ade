"""Two real builds of the site and the network between a player and their host: the built service worker's
list of files read and rewritten, a second build made from the first with every file the page runs changed
in a harmless, visible way, and a host of the tests' own in front of a real one that answers late, errs,
cuts a file short or never answers, as a player's network does; or one host with a build in each of its
folders."""

import hashlib
import http.client
import http.server
import json
import os
import re
import shutil
import socket
import sys
import threading
import time

WORKER = "sw.js"
REVISION_LENGTH = 16
FILES_AT = re.compile(r'\[\s*\{\s*"(?:url|revision)"')
BUILD_AT = re.compile(r'\bBUILD = ("[0-9a-zA-Z]*")')
# What the next build changes: its page names it, its script says so, its WebAssembly carries it.
NEXT = "next"
PAGE_MARK = '<html lang="en" data-build="%s">'
SCRIPT_MARK = "\ndocument.documentElement.dataset.script = '%s';\n"
# A custom section (id 0) at the end of a module is kept by every engine and read by none.
SECTION_NAME = b"skirmora"
WASM_SECTION = bytes([0, 1 + len(SECTION_NAME) + len(NEXT), len(SECTION_NAME)]) + SECTION_NAME + NEXT.encode()
WORKER_ALONE = "\n// The next build's worker.\n"
SHOWN = "return [document.documentElement.dataset.build || null, document.documentElement.dataset.script || null];"


def revision(data):
    return hashlib.sha256(data).hexdigest()[:REVISION_LENGTH]


class Worker:
    """A built service worker: its code, its files (url and revision) and its build's id."""

    def __init__(self, code):
        self.code = code
        start = FILES_AT.search(code).start()
        self.files, end = json.JSONDecoder().raw_decode(code, start)
        self.span = (start, end)
        self.build = json.loads(BUILD_AT.search(code).group(1))

    @classmethod
    def of(cls, site):
        with open(os.path.join(site, WORKER), encoding="utf-8") as f:
            return cls(f.read())

    def revisions(self):
        return {file["url"]: file["revision"] for file in self.files}

    def with_files(self, files, build=None):
        """The code with these files listed instead, under the given build id (by default one of theirs)."""
        files = sorted(files, key=lambda file: file["url"])
        listed = json.dumps(files)
        build = build or revision(listed.encode())
        code = self.code[:self.span[0]] + listed + self.code[self.span[1]:]
        old = BUILD_AT.search(code)
        return code[:old.start(1)] + json.dumps(build) + code[old.end(1):]


def relist(site):
    """The site's worker, its own code kept, listing the site's files as they now are, under a new build id."""
    worker = Worker.of(site)
    files = []
    for file in worker.files:
        with open(os.path.join(site, file["url"]), "rb") as f:
            files.append({"url": file["url"], "revision": revision(f.read())})
    with open(os.path.join(site, WORKER), "w", encoding="utf-8") as f:
        f.write(worker.with_files(files))


def change(path, how):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(how(data))


def next_build(site, into):
    """A copy of the site as its next build: its page, game script and WebAssembly changed, the worker
    listing them. Returns the copy's path."""
    shutil.copytree(site, into)
    page_tag = PAGE_MARK.replace(' data-build="%s"', "").encode()
    change(os.path.join(into, "index.html"), lambda data: data.replace(page_tag, (PAGE_MARK % NEXT).encode(), 1))
    change(os.path.join(into, "skirmora.js"), lambda data: data + (SCRIPT_MARK % NEXT).encode())
    change(os.path.join(into, "skirmora.wasm"), lambda data: data + WASM_SECTION)
    relist(into)
    return into


def next_worker(site, into):
    """A copy of the site as a next build that changed its worker's code alone: the same files, the same build
    id. Returns the copy's path."""
    shutil.copytree(site, into)
    with open(os.path.join(into, WORKER), "a", encoding="utf-8") as f:
        f.write(WORKER_ALONE)
    return into


def cache_name(build, scope):
    """The cache the worker of this build, served at this address (its scope), keeps it in."""
    return "skirmora-%s %s" % (build, scope)


def shown(browser):
    """Which build the open page is of, by its page and by its game script: [None, None] for the first."""
    return browser.script(SHOWN)


# The kept builds: each cache's name and, for each file it keeps, the start of its SHA-256.
KEPT_REVISIONS = """
return (async () => {
  const kept = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name), files = {};
    for (const request of await cache.keys()) {
      const body = await (await cache.match(request)).arrayBuffer();
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', body));
      files[new URL(request.url).pathname] = [...digest].map(b => b.toString(16).padStart(2, '0')).join('');
    }
    kept[name] = files;
  }
  return kept;
})();
"""


def check_one_build(browser, builds, check):
    """Every file kept is of one build of those given (each a {path: revision} of what its worker keeps, the
    pictures aside, which a host may swap), and all of that build's are kept. Returns the build's index."""
    kept = browser.script(KEPT_REVISIONS)
    check(len(kept) == 1, "the device keeps %d builds: %r" % (len(kept), sorted(kept)))
    files = next(iter(kept.values()))
    matches = []
    for index, build in enumerate(builds):
        if sorted(files) == sorted(build) and all(files[path].startswith(build[path]) for path in build
                                                    if not path.endswith(".bmp")):
            matches.append(index)
    mixed = {path: [build.get(path) == files[path][:REVISION_LENGTH] for build in builds] for path in files}
    check(matches, "the kept files are of no one build: %r" % mixed)
    return matches[0]


class QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that leaves during an answer, or a cut, is no fault of the host's.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class FaultyHost:
    """A host of the tests' own on a port of its own, passing each request to the real host behind it
    (upstream, a port on 127.0.0.1, which may be switched to another) and its answer back, but for the faults
    set: a path answered with a status of its own, from another host behind it (as one midway through putting
    up a build), cut short after half its body, or never answered (until healed); every answer late by a delay. A host behind it that is gone leaves the connection closed
    unanswered. .folders ({"/a/": port}) serves a host's site in a folder of this one, as a static host gives
    each upload its own. Notes each path asked for in .asked."""

    def __init__(self, upstream):
        self.upstream = upstream
        self.asked = []
        self.released = threading.Event()
        self.gone = False
        self.folders = {}
        self.heal()
        host = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                host.answer(self)

            def log_message(self, *args):
                pass

        self.server = QuietServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.gone = True
        self.heal()
        self.server.shutdown()
        self.server.server_close()

    def heal(self):
        """No more faults; the requests held unanswered are let go, their connections closed."""
        self.delay = 0
        self.statuses = {}
        self.elsewhere = {}
        self.cut = set()
        self.silent = set()
        released, self.released = self.released, threading.Event()
        released.set()

    def answer(self, handler):
        path = handler.path.split("?")[0]
        self.asked.append(path)
        time.sleep(self.delay)
        held = path in self.silent
        if held:
            self.released.wait()
        if held or self.gone:
            handler.close_connection = True
            return
        if path in self.statuses:
            return self.send(handler, self.statuses[path], [("Content-Type", "text/plain")], b"not here\n")
        port, asked = self.elsewhere.get(path, self.upstream), handler.path
        for folder, folder_port in self.folders.items():
            if asked.startswith(folder):
                port, asked = folder_port, asked[len(folder) - 1:]
        upstream = http.client.HTTPConnection("127.0.0.1", port)
        headers = {name: value for name, value in handler.headers.items() if name.lower() != "host"}
        try:
            upstream.request("GET", asked, headers=headers)
            response = upstream.getresponse()
            body = response.read()
        except OSError:
            handler.close_connection = True
            return
        finally:
            upstream.close()
        headers = [(name, value) for name, value in response.getheaders()
                   if name.lower() not in ("content-length", "connection", "transfer-encoding", "keep-alive")]
        self.send(handler, response.status, headers, body, cut=path in self.cut)

    @staticmethod
    def send(handler, status, headers, body, cut=False):
        handler.send_response(status)
        for name, value in headers:
            handler.send_header(name, value)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        if not cut:
            handler.wfile.write(body)
            return
        handler.wfile.write(body[:len(body) // 2])
        handler.wfile.flush()
        handler.connection.shutdown(socket.SHUT_RDWR)
        handler.close_connection = True
