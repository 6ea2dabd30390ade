#!/usr/bin/python3
"""The browser build's own steps on small sites of their own: the service worker lists exactly the site's files,
each with its bytes' revision, under a build id that changes with any of them, and a file an earlier build left
behind goes; the page's bundle keeps each script in its own scope, runs them in order, and refuses one that does not
parse; the test host serves a site as a typical static host does. Needs cmake, esbuild, node and nginx."""

import gzip
import hashlib
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WEB = os.path.join(ROOT, "web")

import webhost  # noqa: E402

WORKER = "var files = self.__WB_MANIFEST;\nvar build = self.__SKIRMORA_BUILD;\n"


def run_worker(site, files, source):
    with open(site + "-worker.js", "w", encoding="utf-8") as f:
        f.write(source)
    return subprocess.run(["cmake", "-DSITE=" + site, "-DSOURCE=" + f.name, "-DFILES=" + ";".join(files),
                           "-P", os.path.join(WEB, "worker.cmake")], capture_output=True, text=True)


def written(site):
    """The list and the build id the worker was given, read back as the worker's own code would."""
    with open(os.path.join(site, "sw.js"), encoding="utf-8") as f:
        code = f.read()
    files = json.loads(code.split("var files = ", 1)[1].split(";\n", 1)[0])
    build = json.loads(code.split("var build = ", 1)[1].split(";\n", 1)[0])
    return files, build


class Worker(unittest.TestCase):
    def setUp(self):
        work = tempfile.mkdtemp(prefix="skirmora-site-test-")
        self.addCleanup(shutil.rmtree, work)
        self.site = os.path.join(work, "site")
        os.mkdir(self.site)
        for name, content in (("b.bmp", b"picture"), ("a.js", b"script"), ("stale.js", b"old")):
            with open(os.path.join(self.site, name), "wb") as f:
                f.write(content)

    def test_lists_exactly_the_build_and_removes_what_else_is_there(self):
        result = run_worker(self.site, ["b.bmp", "a.js"], WORKER)
        self.assertEqual(result.returncode, 0, result.stderr)
        files, build = written(self.site)
        self.assertEqual(files, [{"url": "a.js", "revision": hashlib.sha256(b"script").hexdigest()[:16]},
                                 {"url": "b.bmp", "revision": hashlib.sha256(b"picture").hexdigest()[:16]}])
        self.assertEqual(sorted(os.listdir(self.site)), ["a.js", "b.bmp", "sw.js"])
        self.assertRegex(build, "^[0-9a-f]{16}$")

    def test_build_id_changes_with_any_file(self):
        run_worker(self.site, ["a.js", "b.bmp"], WORKER)
        first = written(self.site)[1]
        with open(os.path.join(self.site, "b.bmp"), "wb") as f:
            f.write(b"picturf")
        run_worker(self.site, ["a.js", "b.bmp"], WORKER)
        self.assertNotEqual(written(self.site)[1], first)

    def test_refuses_what_it_cannot_write(self):
        cases = [("a placeholder missing", ["a.js"], "var files = self.__WB_MANIFEST;\n"),
                 ("a placeholder twice", ["a.js"], WORKER + "self.__WB_MANIFEST;\n"),
                 ("a listed file the build did not make", ["a.js", "c.png"], WORKER)]
        for what, files, source in cases:
            with self.subTest(what):
                result = run_worker(self.site, files, source)
                self.assertNotEqual(result.returncode, 0, "wrote a worker with " + what)


def bundle(scripts):
    """The bundle of the given scripts (name -> code), made by the build's own entry and step, and what node
    prints running it."""
    work = tempfile.mkdtemp(prefix="skirmora-bundle-test-")
    try:
        for name, code in scripts.items():
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(code)
        shutil.copy(os.path.join(WEB, "bundle.cmake"), work)
        entry = os.path.join(work, "entry.js")
        with open(entry, "w", encoding="utf-8") as f:
            f.write(page_entry(list(scripts)))
        out = os.path.join(work, "out", "bundle.js")
        made = subprocess.run(["cmake", "-DESBUILD=esbuild", "-DENTRY=" + entry, "-DNAME=entry.js", "-DOUT=" + out,
                               "-DFLAGS=--format=iife;--sourcemap", "-P", os.path.join(work, "bundle.cmake")],
                              capture_output=True, text=True)
        if made.returncode != 0:
            return None, made.stderr
        ran = subprocess.run(["node", out], capture_output=True, text=True, check=True)
        return ran.stdout.split(), ran.stderr
    finally:
        shutil.rmtree(work)


def page_entry(names):
    """The entry web/CMakeLists.txt writes for the page's scripts, read from it with the names put in."""
    with open(os.path.join(WEB, "CMakeLists.txt"), encoding="utf-8") as f:
        cmake = f.read()
    line = cmake.split('string(APPEND entry_code\n        "', 1)[1].split('\\n")', 1)[0]
    return "".join(line.replace("${script}", name) + "\n" for name in names)


class Bundle(unittest.TestCase):
    def test_each_script_in_its_own_scope_in_order_and_one_that_throws_stops_no_other(self):
        printed, errors = bundle({
            "one.js": "var shared = 'one'; console.log('one');",
            "two.js": "console.log(typeof shared); throw new Error('broken');",
            "three.js": "var shared = 'three'; console.log('three', shared);"})
        self.assertEqual(printed, ["one", "undefined", "three", "three"])
        self.assertIn("two.js: Error: broken", errors)

    def test_a_script_that_does_not_parse_fails_the_build(self):
        printed, errors = bundle({"good.js": "console.log('good');", "bad.js": "function ( {"})
        self.assertIsNone(printed, "the bundle was made of a script that does not parse")
        self.assertIn("bad.js", errors)


# name: (content type, packed, asked again at each visit)
SERVED = {"index.html": ("text/html", True, True), "sw.js": ("text/javascript", True, True),
          "skirmora.wasm": ("application/wasm", True, False),
          "manifest.webmanifest": ("application/manifest+json", True, False),
          "skirmora-page.js": ("text/javascript", True, False), "intro.bmp": ("image/bmp", True, False),
          "skirmora-32.png": ("image/png", False, False)}


class Host(unittest.TestCase):
    def setUp(self):
        self.site = tempfile.mkdtemp(prefix="skirmora-host-test-")
        self.addCleanup(shutil.rmtree, self.site)
        for name in SERVED:
            with open(os.path.join(self.site, name), "wb") as f:
                f.write(name.encode() * 100)
        self.host = webhost.Host(self.site).__enter__()
        self.addCleanup(self.host.close)

    def test_serves_each_file_as_a_static_host_does_over_one_connection(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.host.port)
        self.addCleanup(connection.close)
        for name, (kind, packed, asked_again) in SERVED.items():
            with self.subTest(name):
                path = "/" if name == "index.html" else "/" + name
                connection.request("GET", path, headers={"Accept-Encoding": "gzip"})
                response = connection.getresponse()
                body = response.read()
                self.assertEqual(response.status, 200)
                self.assertFalse(response.will_close, "the body of %s ends only as the connection does" % name)
                self.assertEqual(response.getheader("Content-Type"), kind)
                self.assertEqual(response.getheader("Content-Encoding"), "gzip" if packed else None)
                self.assertEqual(gzip.decompress(body) if packed else body, name.encode() * 100)
                self.assertEqual(response.getheader("Cache-Control"), "no-cache" if asked_again else None)
                self.assertTrue(response.getheader("Last-Modified"))
                etag = response.getheader("ETag")
                connection.request("GET", path, headers={"Accept-Encoding": "gzip", "If-None-Match": etag})
                again = connection.getresponse()
                again.read()
                self.assertEqual(again.status, 304, "an unchanged %s sent again" % name)
        self.assertEqual(len(self.host.requests()), 2 * len(SERVED))

    def test_stops_and_starts_on_its_port(self):
        self.host.stop()
        with self.assertRaises(ConnectionRefusedError):
            http.client.HTTPConnection("127.0.0.1", self.host.port).request("GET", "/")
        self.host.start()
        connection = http.client.HTTPConnection("127.0.0.1", self.host.port)
        connection.request("GET", "/sw.js")
        self.assertEqual(connection.getresponse().status, 200)
        connection.close()


if __name__ == "__main__":
    unittest.main()
