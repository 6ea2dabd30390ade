#!/usr/bin/python3
"""Serves a directory on 127.0.0.1 with Debian's nginx, configured as a typical static host: gzip over
keep-alive HTTP/1.1, ETag and Last-Modified (so 304s), `Cache-Control: no-cache` for the page and the service
worker, and the web's own types for WebAssembly, the manifest and scripts.

Usage: webhost.py DIRECTORY [PORT]   (port 0, the default, takes any free one; the URL is printed)

As a module, Host is the same server, for the tests:

    with Host(directory) as host:      # nginx started on a free port, in the foreground of a child process
        host.port, host.url            # where it listens: "http://127.0.0.1:PORT/"
        host.requests()                # what it has answered so far, from its access log: [(path, status)]
        host.stop()                    # gone: the port refuses from now on (leaving the block stops it too)
        host.start()                   # back on the same port, with the same files
        host.restart()                 # stop() then start()

Host(directory, locations=..., headers=..., filters=..., routes=...) adds nginx location blocks of the caller's
(a test's scripts, a proxy_pass to a slow door), response headers (name, value) to every answer, and for
/index.html or /sw.js, a list of (text, replacement) made once in their bodies as they are sent, or nginx
directives of the caller's that answer them instead (a proxy_pass to a door that writes them). Everything nginx writes (its
configuration, pid file, temporary files and logs) lives in a temporary directory of its own, removed on
leaving; it runs as whoever starts it, root included."""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

NGINX = "/usr/sbin/nginx"
# The types a static host gives these files; the site has no others.
TYPES = {"text/html": "html", "text/javascript": "js", "text/css": "css", "application/wasm": "wasm",
         "application/manifest+json": "webmanifest", "image/png": "png", "image/bmp": "bmp",
         "application/json": "map json"}
# Already packed, so gzip would only cost time.
UNPACKED_TYPES = [kind for kind in TYPES if kind not in ("image/png", "text/html")]
# The page and the worker decide which build runs, so the browser asks the host each time.
ALWAYS_ASKED = ("/index.html", "/sw.js")
START_TIMEOUT = 20
PR_SET_PDEATHSIG = 1
STOP_TIMEOUT = 10

CONFIG = """\
daemon off;
worker_processes 1;
pid {run}/nginx.pid;
error_log {run}/error.log warn;
{user}
events {{ worker_connections 256; }}
http {{
    types {{ {types} }}
    default_type application/octet-stream;
    log_format requests '$status $request_uri';
    access_log {run}/access.log requests;
    client_body_temp_path {run}/body;
    proxy_temp_path {run}/proxy;
    fastcgi_temp_path {run}/fastcgi;
    uwsgi_temp_path {run}/uwsgi;
    scgi_temp_path {run}/scgi;
    sendfile on;
    keepalive_timeout 65;
    gzip on;
    gzip_comp_level 6;
    gzip_vary on;
    gzip_proxied any;
    gzip_types {packed};
    server {{
        listen 127.0.0.1:{port};
        root {root};
        index index.html;
{headers}
{always_asked}
{locations}
    }}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def header_lines(headers, indent="        "):
    return "".join('%sadd_header %s "%s" always;\n' % (indent, name, value.replace('"', '\\"'))
                   for name, value in headers)


def quoted(text):
    return "'%s'" % text.replace("\\", "\\\\").replace("'", "\\'")


def filter_lines(filters, indent=" " * 12):
    """nginx's sub_filter: each text replaced, once, in the answer's body."""
    if not filters:
        return ""
    return indent + "sub_filter_types text/javascript;\n" + "".join(
        "%ssub_filter %s %s;\n" % (indent, quoted(text), quoted(replacement)) for text, replacement in filters)


class Host:
    """nginx over a directory; see the module's docstring for its use."""

    def __init__(self, directory, port=0, locations="", headers=(), filters=None, routes=None):
        self.directory = os.path.abspath(directory)
        self.port = port or free_port()
        self.url = "http://127.0.0.1:%d/" % self.port
        self.run = tempfile.mkdtemp(prefix="skirmora-nginx-")
        self.process = None
        # add_header in a location hides the server's, so each location repeats them.
        never_cached = header_lines(tuple(headers) + (("Cache-Control", "no-cache"),), " " * 12)
        filters = filters or {}
        routes = routes or {}
        always_asked = "".join("        location = %s {\n%s%s%s        }\n"
                               % (path, never_cached, filter_lines(filters.get(path, ())), routes.get(path, ""))
                               for path in ALWAYS_ASKED)
        user = "user root root;" if os.geteuid() == 0 else ""
        with open(self.config_path(), "w", encoding="utf-8") as f:
            f.write(CONFIG.format(
                run=self.run, user=user, port=self.port, root=quoted(self.directory), headers=header_lines(headers),
                always_asked=always_asked, locations=locations, packed=" ".join(UNPACKED_TYPES),
                types=" ".join("%s %s;" % item for item in TYPES.items())))

    def config_path(self):
        return os.path.join(self.run, "nginx.conf")

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        """nginx serving, once it takes connections."""
        check(self.process is None, "nginx is already serving on port %d" % self.port)
        log = open(os.path.join(self.run, "nginx.out"), "ab")
        with log:
            self.process = subprocess.Popen([NGINX, "-p", self.run, "-e", os.path.join(self.run, "error.log"),
                                             "-c", self.config_path()],
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                            preexec_fn=die_with_parent)
        deadline = time.monotonic() + START_TIMEOUT
        while not self.listening():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                check(False, "nginx did not start on port %d: %s" % (self.port, self.errors()))
            time.sleep(0.02)

    def listening(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def errors(self):
        with open(os.path.join(self.run, "error.log"), encoding="utf-8", errors="replace") as f:
            return f.read().strip() or "(its error log is empty)"

    def stop(self):
        """nginx gone: its master quits at once, its worker with it, and the port refuses."""
        if self.process is None:
            return
        self.process.terminate()
        try:
            self.process.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process = None

    def restart(self):
        self.stop()
        self.start()

    def close(self):
        self.stop()
        shutil.rmtree(self.run, ignore_errors=True)

    def requests(self):
        """Every request answered so far, as (path, status), oldest first."""
        path = os.path.join(self.run, "access.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [(line.split(" ", 1)[1].rstrip("\n"), int(line.split(" ", 1)[0])) for line in f]


def die_with_parent():
    """nginx quits when whoever started it is gone, even killed: a test's server is never left running."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def stop_on_term(*_):
    raise KeyboardInterrupt


def check(condition, message):
    if not condition:
        raise RuntimeError(message)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    if not os.path.isfile(NGINX):
        sys.exit("webhost: nginx is not installed; bash tools/setup.sh web installs it")
    signal.signal(signal.SIGTERM, stop_on_term)
    with Host(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 0) as host:
        print("Skirmora is served at %s (Ctrl+C stops)" % host.url, flush=True)
        try:
            host.process.wait()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
