#!/usr/bin/env python3
"""Serves a directory on 127.0.0.1 as a static web host would: WebAssembly's own type, and every file
but the already packed icons sent with gzip to a browser that takes it.

Usage: webserve.py DIRECTORY [PORT]   (port 0, the default, takes any free one; the URL is printed)"""

import functools
import gzip
import http.server
import sys

# Already packed: gzip would only cost time.
PACKED_TYPES = ("image/png",)
# As static hosts pack on the fly: far quicker than the tightest, nearly as small.
PACKING_LEVEL = 6


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".bmp": "image/bmp",
                      ".webmanifest": "application/manifest+json"}

    packing = False

    def send_head(self):
        self.packing = "gzip" in self.headers.get("Accept-Encoding", "")
        return super().send_head()

    def send_response(self, code, message=None):
        self.packing = self.packing and code == 200
        super().send_response(code, message)

    def send_header(self, keyword, value):
        if keyword.lower() == "content-type" and value in PACKED_TYPES:
            self.packing = False
        # The packed length is known only once packed; the end of the connection ends the body.
        if not (self.packing and keyword.lower() == "content-length"):
            super().send_header(keyword, value)

    def end_headers(self):
        # A rebuilt or swapped picture shows on the next load.
        self.send_header("Cache-Control", "no-cache")
        if self.packing:
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def copyfile(self, source, outputfile):
        if self.packing:
            outputfile.write(gzip.compress(source.read(), PACKING_LEVEL))
        else:
            super().copyfile(source, outputfile)

    def log_request(self, code="-", size="-"):
        self.server.requests.append((self.path, int(code)))

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    """Notes each request it answered in .requests, as (path, status)."""

    def __init__(self, *args):
        super().__init__(*args)
        self.requests = []

    def handle_error(self, request, client_address):
        # A browser that leaves during a download is no fault of the host's.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def serve(directory, port=0):
    """A threaded server over directory, not yet serving; its port is server.server_address[1]."""
    handler = functools.partial(Handler, directory=directory)
    return Server(("127.0.0.1", port), handler)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    server = serve(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 0)
    print("Skirmora is served at http://127.0.0.1:%d/ (Ctrl+C stops)" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
