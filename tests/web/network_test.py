"""The network a player has, between them and a host that serves one build and then the next: late, in
error, cut off in the middle of an update, open in two tabs at once. Whatever it does, the device keeps one
whole build, and the game starts from it."""

import hashlib
import os
import tempfile
import time

import builds
from browser import FADE_TIMEOUT, Browser, Server, check, with_scripts_kept
from page_test import swap_picture
from builds import KEPT_REVISIONS
from standards_test import SILENT_START
from xsession import in_play, read_bmp

# Well past the worker's patience with a host that does not answer.
LATE = 4.0
# A late host takes this long to hand over a whole build.
UPDATE_TIMEOUT = 180
KEPT_NOW = "return caches.keys().then(names => [!!navigator.serviceWorker.controller, names]);"
# Long enough for an update cut off to have failed, and for a mixed copy to have been written.
UPDATE_SETTLES = 5.0
INTRO = "CIntroState Init"


class Builds:
    """The built site and its next build (by default one of new files), each served by a real host, and the player's host in front of them,
    passing to the first until told otherwise."""

    def __init__(self, args, scratch, make_next=builds.next_build):
        self.sites = [args.site, make_next(args.site, os.path.join(scratch, "next"))]
        self.servers = [Server(site) for site in self.sites]
        self.host = None

    def __enter__(self):
        for server in self.servers:
            server.__enter__()
        self.host = builds.FaultyHost(self.port(0)).__enter__()
        return self

    def __exit__(self, *exc):
        self.stop()
        for server in self.servers:
            server.__exit__()

    def stop(self):
        """The player's host gone: its port refuses from now on."""
        self.host.__exit__()

    def port(self, build):
        return self.servers[build].port

    def serve(self, build):
        """The next visit's host has this build (0 the first, 1 the next)."""
        self.host.upstream = self.port(build)

    def worker(self, build):
        return builds.Worker(with_scripts_kept(self.sites[build], self.servers[build].scripts))

    def kept_files(self, build):
        """What the build's worker keeps, by path: the page at the site's address as well as by name."""
        revisions = {"/" + url: revision for url, revision in self.worker(build).revisions().items()}
        revisions["/"] = revisions["/index.html"]
        return revisions

    def wait_kept(self, browser, build):
        """Until the page is in the hands of this build's worker, the only build kept."""
        expected = [True, [builds.cache_name(self.worker(build).build, self.host.url)]]
        deadline = time.monotonic() + UPDATE_TIMEOUT
        while browser.script(KEPT_NOW) != expected:
            check(time.monotonic() < deadline, "build %d was not kept alone within %d s: %r"
                  % (build, UPDATE_TIMEOUT, browser.script(KEPT_NOW)))
            time.sleep(0.25)

    def check_one_build(self, browser):
        """The device keeps one build whole. Returns which."""
        return builds.check_one_build(browser, [self.kept_files(0), self.kept_files(1)], check)


def check_shows(browser, build, what):
    shown = builds.shown(browser)
    expected = [None, None] if build == 0 else [builds.NEXT, builds.NEXT]
    check(shown == expected, "%s: the page is of build %r by its page and script, not of build %d"
          % (what, shown, build))


def check_plays(browser, visits, what):
    """The title of this visit shows; Space starts play."""
    browser.wait_for_line(INTRO, count=visits)
    plays = browser.texts().count("CPlayState Init") + 1
    browser.key("space")
    browser.wait_for_line("CPlayState Init", count=plays)
    browser.poll_canvas(in_play, "%s: play never showed" % what)


def test_late_host(args):
    """A host that answers every request late gives the kept build at once and whole; the new build on it
    arrives whole meanwhile and shows, whole, at a later visit."""
    with tempfile.TemporaryDirectory(prefix="skirmora-sites-") as scratch, Builds(args, scratch) as sites, \
            Browser(args.engine) as browser:
        browser.open(sites.host.url)
        sites.wait_kept(browser, 0)
        sites.serve(1)
        sites.host.delay = LATE
        browser.open(sites.host.url)
        started = browser.line_time(INTRO, count=2)
        check(started <= SILENT_START, "with a late host the game started %.2f s after the page was asked for"
              % started)
        check_shows(browser, 0, "the visit to a late host with a new build")
        print("  with a host %g s late the kept build's title showed %.2f s after the page was asked for"
              % (LATE, started))
        sites.wait_kept(browser, 1)
        check(sites.check_one_build(browser) == 1, "the new build's worker keeps the old build")
        browser.open(sites.host.url)
        check_plays(browser, 3, "the visit after the new build arrived")
        check_shows(browser, 1, "the visit after the new build arrived from a late host")


# How the next build's update is cut off: the game's WebAssembly cut short, never answered or still the old
# build's (the host midway through putting up the new one), its script refused; or, where the next build
# changed its worker alone and so keeps the same files under the same name, the page refused.
CUTS = [("skirmora.wasm cut short", "cut", "/skirmora.wasm", builds.next_build),
        ("skirmora.wasm never answered", "silent", "/skirmora.wasm", builds.next_build),
        ("skirmora.wasm still the old build's", "old", "/skirmora.wasm", builds.next_build),
        ("skirmora.js refused", 503, "/skirmora.js", builds.next_build),
        ("the worker alone changed, the page refused", 503, "/index.html", builds.next_worker)]


def test_cut_update(args):
    """A new build on the host and the connection cut during the update: the next start without the network
    plays one whole build, and the page is of that one."""
    for what, fault, path, make_next in CUTS:
        with tempfile.TemporaryDirectory(prefix="skirmora-sites-") as scratch, \
                Builds(args, scratch, make_next) as sites, \
                Browser(args.engine) as browser:
            browser.open(sites.host.url)
            sites.wait_kept(browser, 0)
            sites.serve(1)
            if fault == "cut":
                sites.host.cut.add(path)
            elif fault == "silent":
                sites.host.silent.add(path)
            elif fault == "old":
                sites.host.elsewhere[path] = sites.port(0)
            else:
                sites.host.statuses[path] = fault
            asked_before = len(sites.host.asked)
            browser.open(sites.host.url)
            browser.wait_for_line(INTRO, count=2)
            deadline = time.monotonic() + FADE_TIMEOUT
            while path not in sites.host.asked[asked_before:]:
                check(time.monotonic() < deadline, "%s: the new build's update never asked for %s" % (what, path))
                time.sleep(0.1)
            time.sleep(UPDATE_SETTLES)
            sites.stop()
            browser.open(sites.host.url)
            check_plays(browser, 3, "%s, then offline" % what)
            kept = sites.check_one_build(browser)
            check_shows(browser, kept, "%s, then offline" % what)
            print("  %s: offline, build %d plays, whole" % (what, kept))


# Each kept file the host then answers with an error; the page at the site's address is the page.
ERRORS = [(path, status) for path in ("/", "/skirmora.wasm", "/intro.bmp") for status in (404, 503)]


def test_host_errors(args):
    """A 404 or a 503 from the host for a file of the kept build (the page, the game, a picture) never reaches
    the page: the kept copy answers, and the game starts with its title."""
    intro = read_bmp(os.path.join(args.site, "intro.bmp"))
    with tempfile.TemporaryDirectory(prefix="skirmora-sites-") as scratch, Builds(args, scratch) as sites, \
            Browser(args.engine) as browser:
        browser.open(sites.host.url)
        sites.wait_kept(browser, 0)
        for visit, (path, status) in enumerate(ERRORS, start=2):
            sites.host.statuses = {path: status}
            browser.open(sites.host.url)
            browser.wait_for_line(INTRO, count=visit)
            browser.poll_canvas(lambda shot: shot.differing_pixels(intro) == 0,
                                "with %d for %s the title never showed its picture" % (status, path),
                                timeout=FADE_TIMEOUT)
        sites.host.statuses = {}
        check(sites.check_one_build(browser) == 0, "after the host's errors the kept build changed")


def test_two_tabs(args):
    """Two tabs of the game at once: one that found the host silent does not keep the other from the host, which
    then shows the picture swapped on it; both play on."""
    with tempfile.TemporaryDirectory(prefix="skirmora-sites-") as scratch:
        with Builds(args, scratch) as sites, Browser(args.engine) as browser:
            browser.open(sites.host.url)
            sites.wait_kept(browser, 0)
            pictures = [path for path in sites.kept_files(0) if path.endswith(".bmp")]
            sites.host.silent.update(pictures)
            browser.open(sites.host.url)
            browser.wait_for_line(INTRO, count=2)
            first = browser.driver.current_window_handle

            sites.host.heal()
            swapped = swap_picture(os.path.join(sites.sites[1], "intro.bmp"))
            sites.serve(1)
            # A window of its own: WebKitGTK's driver leaves a new tab hidden, where the game draws nothing.
            browser.driver.switch_to.new_window("window")
            browser.open(sites.host.url)
            browser.wait_for_line(INTRO)
            browser.poll_canvas(lambda shot: shot.differing_pixels(swapped) == 0,
                                "the second tab never showed the picture swapped on the host", timeout=FADE_TIMEOUT)
            check_shows(browser, 0, "the second tab, as a new build arrives")
            check_plays(browser, 1, "the second tab")

            browser.driver.switch_to.window(first)
            check_plays(browser, 2, "the first tab, beside the second")
            check_shows(browser, 0, "the first tab")


KEPT_CACHES = "return caches.keys();"
PLANT_CACHE = """
const [name, url] = arguments;
return caches.open(name).then(cache => cache.put(url, new Response('an earlier worker kept this')));
"""
FOLDERS = ("/a/", "/b/")


def wait_caches(browser, expected, what):
    deadline = time.monotonic() + UPDATE_TIMEOUT
    while True:
        controlled, names = browser.script(KEPT_NOW)
        if controlled and sorted(names) == sorted(expected):
            return
        check(time.monotonic() < deadline, "%s: the device keeps %r, not %r" % (what, names, expected))
        time.sleep(0.25)


def test_two_builds(args):
    """Two builds in two folders of one host each keep their own copy: after both were visited both start
    without the network, each whole, and a new build in one folder replaces only that folder's. A cache an
    earlier worker named by its build alone goes with its own folder's next build."""
    with tempfile.TemporaryDirectory(prefix="skirmora-sites-") as scratch, Builds(args, scratch) as sites, \
            Browser(args.engine) as browser:
        sites.host.folders = {FOLDERS[0]: sites.port(0), FOLDERS[1]: sites.port(1)}
        scopes = [sites.host.url + folder[1:] for folder in FOLDERS]
        names = [builds.cache_name(sites.worker(build).build, scopes[build]) for build in (0, 1)]
        earlier = {"skirmora-%016d" % index: scope for index, scope in enumerate(scopes + [sites.host.url + "c/"])}

        browser.open(scopes[0])
        wait_caches(browser, names[:1], "after a/ was visited")
        for name, scope in earlier.items():
            browser.script(PLANT_CACHE, name, scope)
        browser.open(scopes[1])
        browser.wait_for_line(INTRO, count=2)
        left = [name for name, scope in earlier.items() if scope != scopes[1]]
        wait_caches(browser, names + left, "after b/ was visited")
        kept = browser.script(KEPT_REVISIONS)
        for build, folder in enumerate(FOLDERS):
            wanted = {folder[:-1] + path: revision for path, revision in sites.kept_files(build).items()}
            files = kept[names[build]]
            check(sorted(files) == sorted(wanted) and all(files[path].startswith(wanted[path]) for path in wanted),
                  "%s keeps %r, not its build" % (folder, sorted(files)))

        check_offline(browser, sites, scopes, (0, 1), 3, "after both were visited")

        sites.host.folders[FOLDERS[0]] = sites.port(1)
        browser.open(scopes[0])
        browser.wait_for_line(INTRO, count=5)
        a_next = builds.cache_name(sites.worker(1).build, scopes[0])
        wait_caches(browser, [a_next, names[1]] + [name for name in left if earlier[name] != scopes[0]],
                    "after a new build in a/")
        check_offline(browser, sites, scopes, (1, 1), 6, "after a new build in a/")


def check_offline(browser, sites, scopes, shows, visit, what):
    """Without the network each folder plays, its page that of the build given."""
    sites.host.gone = True
    for scope, build in zip(scopes, shows):
        browser.open(scope)
        check_plays(browser, visit, "%s, %s without the network" % (what, scope))
        check_shows(browser, build, "%s, %s without the network" % (what, scope))
        visit += 1
    sites.host.gone = False


PAGE_FETCH = """
return fetch(arguments[0]).then(response => response.arrayBuffer())
  .then(body => crypto.subtle.digest('SHA-256', body))
  .then(digest => [...new Uint8Array(digest)].map(b => b.toString(16).padStart(2, '0')).join(''));
"""
PAGE_FETCH_LATER = "window.skirmoraAsked = fetch(arguments[0]).then(response => response.status);"
DROP_CACHE = "return caches.delete(arguments[0]);"


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def test_picture_answers(args):
    """A host that answered a page's pictures in time is asked again for the next (its swapped picture shows),
    however long the page has been open; a host's late answer for a build already let go, and the page's asking
    for its files, make no cache of it again."""
    with tempfile.TemporaryDirectory(prefix="skirmora-sites-") as scratch, Builds(args, scratch) as sites, \
            Browser(args.engine) as browser:
        sites.serve(1)
        browser.open(sites.host.url)
        sites.wait_kept(browser, 1)
        browser.open(sites.host.url)
        browser.wait_for_line(INTRO, count=2)
        time.sleep(LATE)
        intro = os.path.join(sites.sites[1], "intro.bmp")
        swap_picture(intro)
        check(browser.script(PAGE_FETCH, "intro.bmp") == digest(intro),
              "a page whose pictures the host answered in time got the kept picture, not the host's")

        name = builds.cache_name(sites.worker(1).build, sites.host.url)
        sites.host.delay = LATE
        browser.script(PAGE_FETCH_LATER, "menu.bmp")
        time.sleep(LATE / 2)
        browser.script(DROP_CACHE, name)
        time.sleep(LATE / 2 + UPDATE_SETTLES)
        check(name not in browser.script(KEPT_CACHES), "a late picture made the build let go kept again")
        sites.host.delay = 0
        browser.script(PAGE_FETCH, "skirmora-page.css")
        check(name not in browser.script(KEPT_CACHES), "asking for a file of a build let go made its cache again")


TESTS = {"late-host": test_late_host, "cut-update": test_cut_update, "host-errors": test_host_errors,
         "two-tabs": test_two_tabs, "two-builds": test_two_builds, "picture-answers": test_picture_answers}
