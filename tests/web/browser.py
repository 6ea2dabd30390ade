"""The browser build as a player meets it: served on 127.0.0.1, opened in a browser through its WebDriver
(headless Chromium, WebKitGTK's MiniBrowser in an X server of its own, or headless Firefox over WebDriver
BiDi), keys and fingers sent as a player's, the canvas and the console read back. What one engine does
differently from the others stays in this file."""

import base64
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.chrome.service import Service as ChromiumService  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.remote.webdriver import WebDriver as RemoteDriver  # noqa: E402
from selenium.webdriver.webkitgtk.service import Service as WebKitService  # noqa: E402

import bidi  # noqa: E402
import builds  # noqa: E402
import webhost  # noqa: E402
from xsession import WINDOW_SIZE, Image, XServer, check  # noqa: E402,F401

WIDTH, HEIGHT = WINDOW_SIZE
# Plus is the keypad's: WebKitGTK's driver types "+" as the = key without Shift, Chromium's with it.
KEYS = {"space": Keys.SPACE, "escape": Keys.ESCAPE, "m": "m", "left": Keys.ARROW_LEFT,
        "right": Keys.ARROW_RIGHT, "up": Keys.ARROW_UP, "down": Keys.ARROW_DOWN,
        "f": "f", "r": "r", "a": "a", "plus": Keys.ADD, "tab": Keys.TAB, "f1": Keys.F1, "f5": Keys.F5,
        "f11": Keys.F11, "f12": Keys.F12, "control": Keys.CONTROL, "alt": Keys.ALT, "meta": Keys.META}
# A key held as a player holds one, repeating its press as a keyboard does: its name on an X server (WebKitGTK's)
# and its key, code and key code in DevTools (Chromium's), which repeats it as an X server does by default.
HELD_KEYS = {"escape": ("Escape", "Escape", "Escape", 27)}
REPEAT_DELAY = 0.66
REPEAT_INTERVAL = 0.04
# The page's size in every engine until a test asks for another.
PAGE_SIZE = (1024, 768)
RESIZE_TIMEOUT = 10
# Seconds for the title's fade of 255 frames: a busy two-core machine may show five frames a second.
FADE_TIMEOUT = 60

# What a test may need that not every engine has; a test names them with @needs.
DEVTOOLS = "the DevTools protocol"
KEYBOARD_LOCK = "the Keyboard Lock API"
TOUCH_EMULATION = "touch emulation"
SCREEN_EMULATION = "a screen's size and pixel ratio emulated under a running page"
SAFE_AREA = "a phone's safe area"
GESTURES = "the browser's own gestures"
TOUCH_CANCEL = "a cancelled touch"
LAYOUT_INSTABILITY = "the Layout Instability API"
ACCESSIBLE_NAMES = "the accessible names the browser computes"

# The canvas read in the display's next frame after the game has drawn it, with that frame's time on the page's
# clock: its lit pixels as (first pixel, count) of each run of them, top row first, and their colours. A screen of
# play is mostly black, so the reading stays small and quick on a busy machine.
READ_CANVAS = """
return new Promise(resolve => requestAnimationFrame(frameTime => {
  const canvas = document.getElementById('canvas');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const runs = [], colours = new Uint8Array(data.length / 4 * 3);
  let start = -1, j = 0;
  for (let i = 0, pixel = 0; i < data.length; i += 4, pixel++) {
    if (data[i] || data[i + 1] || data[i + 2]) {
      if (start < 0) start = pixel;
      colours[j++] = data[i]; colours[j++] = data[i + 1]; colours[j++] = data[i + 2];
    } else if (start >= 0) {
      runs.push(start, pixel - start);
      start = -1;
    }
  }
  if (start >= 0) runs.push(start, data.length / 4 - start);
  let text = '';
  for (let i = 0; i < j; i += 0x8000) text += String.fromCharCode.apply(null, colours.subarray(i, Math.min(i + 0x8000, j)));
  resolve([frameTime, canvas.width, canvas.height, runs, btoa(text)]);
}));
"""

# Not every engine's driver hands out the console (WebKitGTK's does not), so the test server puts this
# before the page's own scripts in every engine: it keeps every console line, with Chromium's names for the
# levels, in the tab's session storage, where the lines outlive a reload and a new visit to the same host. What
# the page's Content-Security-Policy refused is kept as an error. Each line carries its time on its own page's clock.
CONSOLE_KEY = "skirmora-test-console"
POLICY_REFUSED = "the Content-Security-Policy refused: "
KEEP_CONSOLE = """
(function () {
  var key = '%s';
  function keep(level, args) {
    var lines = JSON.parse(sessionStorage.getItem(key) || '[]');
    lines.push([level, Array.prototype.map.call(args, String).join(' '), performance.now() / 1000]);
    sessionStorage.setItem(key, JSON.stringify(lines));
  }
  [['log', 'INFO'], ['info', 'INFO'], ['warn', 'WARNING'], ['error', 'SEVERE']].forEach(function (pair) {
    var original = console[pair[0]];
    console[pair[0]] = function () {
      keep(pair[1], arguments);
      return original.apply(console, arguments);
    };
  });
  window.addEventListener('error', function (event) { keep('SEVERE', [event.message]); });
  window.addEventListener('unhandledrejection', function (event) { keep('SEVERE', [event.reason]); });
  document.addEventListener('securitypolicyviolation', function (event) {
    keep('SEVERE', [POLICY_REFUSED + event.effectiveDirective + ' ' + event.blockedURI]);
  });
})();
""".replace("POLICY_REFUSED", repr(POLICY_REFUSED)) % CONSOLE_KEY
READ_CONSOLE = "return JSON.parse(sessionStorage.getItem('%s') || '[]');" % CONSOLE_KEY


# The test host's scripts, served beside the page's own, as the page's policy lets only the site's own
# files run.
TEST_SCRIPT = "skirmora-test-%d.js"
PAGE = "/index.html"
WORKER = "/sw.js"
HEAD_END = "</head>"
# The delays a test may give the host: files that end so wait that long before nginx sends them.
SLOW_KINDS = ("bmp", "js")


class SlowDoor(http.server.ThreadingHTTPServer):
    """Waits, then hands the request back to nginx to answer from the site: nginx proxies the slow files here,
    and this answers each, after its delay, with an X-Accel-Redirect to where nginx serves them itself."""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            time.sleep(self.server.delays[os.path.splitext(self.path.split("?")[0])[1][1:]])
            self.send_response(200)
            self.send_header("X-Accel-Redirect", "/.site" + self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *args):
            pass

    daemon_threads = True

    def __init__(self, delays):
        super().__init__(("127.0.0.1", 0), self.Handler)
        self.delays = delays
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def locations(self, site, headers):
        kinds = "|".join(kind for kind in self.delays if self.delays[kind])
        return ("        location ~ \\.(%s)$ { proxy_pass http://127.0.0.1:%d; }\n"
                "        location ^~ /.site/ { internal; alias %s;\n%s        }\n"
                % (kinds, self.server_address[1], webhost.quoted(site + "/"), webhost.header_lines(headers, " " * 12)))

    def close(self):
        self.shutdown()
        self.server_close()


class WorkerDoor(http.server.ThreadingHTTPServer):
    """Writes the site's service worker as the test host serves it, from the site as it is at each request:
    its list of files grown by the test host's scripts and its page's revision that of the page with them, so
    that the worker keeps them, checked, with the build's files. nginx proxies the worker here."""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            body = with_scripts_kept(self.server.site, self.server.scripts).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/javascript")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    daemon_threads = True

    def __init__(self, site, scripts):
        super().__init__(("127.0.0.1", 0), self.Handler)
        self.site = site
        self.scripts = scripts
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def route(self):
        return "            proxy_pass http://127.0.0.1:%d;\n" % self.server_address[1]

    def close(self):
        self.shutdown()
        self.server_close()


class Server:
    """The directory served by nginx (webhost.py) on a free port; its pages run the given scripts first
    (after the one that keeps the console), served as files of the site and kept by its service worker; its
    responses carry the given headers (pairs of name and value), each picture waits picture_delay seconds and
    each of the build's scripts script_delay. The directory is served as it is at each request, so a test may
    change it under a running server. .host is the nginx Host (webhost.py): a proxy of a test's may stand
    in front of its .port; .stop() takes the host away (the port refuses), .start() brings it back on the same
    port, .requests() tells what it answered, as (path, status)."""

    def __init__(self, directory, scripts=(), picture_delay=0, headers=(), script_delay=0):
        self.scripts = (KEEP_CONSOLE,) + tuple(scripts)
        self.scratch = tempfile.mkdtemp(prefix="skirmora-test-scripts-")
        names = script_names(self.scripts)
        for name, script in zip(names, self.scripts):
            with open(os.path.join(self.scratch, name), "w", encoding="utf-8") as f:
                f.write(script)
        headers = tuple(headers)
        locations = "        location ^~ /skirmora-test- { root %s;\n%s        }\n" % (
            webhost.quoted(self.scratch), webhost.header_lines(headers, " " * 12))
        delays = {"bmp": picture_delay, "js": script_delay}
        self.door = SlowDoor(delays) if any(delays.values()) else None
        if self.door:
            locations += self.door.locations(os.path.abspath(directory), headers)
        self.worker_door = WorkerDoor(os.path.abspath(directory), self.scripts)
        self.host = webhost.Host(directory, locations=locations, headers=headers,
                                 filters={PAGE: [(HEAD_END, script_tags(names) + HEAD_END)]},
                                 routes={WORKER: self.worker_door.route()})
        self.port = self.host.port
        self.url = self.host.url

    def __enter__(self):
        try:
            self.host.__enter__()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        try:
            self.host.close()
        finally:
            if self.door:
                self.door.close()
            self.worker_door.close()
            shutil.rmtree(self.scratch, ignore_errors=True)

    def script_paths(self):
        """The paths of the scripts it puts before the page's own."""
        return ["/" + name for name in script_names(self.scripts)]

    def stop(self):
        """The host gone: the port refuses from now on."""
        self.host.stop()

    def start(self):
        """The host back on its port, after stop()."""
        self.host.start()

    def requests(self):
        return self.host.requests()


def script_names(scripts):
    return [TEST_SCRIPT % index for index in range(len(scripts))]


def script_tags(names):
    return "".join('<script src="%s"></script>\n' % name for name in names)


def with_scripts_kept(site, scripts):
    """The site's service worker as the test host serves it (see WorkerDoor), under the build's own id."""
    worker = builds.Worker.of(site)
    names = script_names(scripts)
    with open(os.path.join(site, PAGE[1:]), encoding="utf-8") as f:
        page = f.read().replace(HEAD_END, script_tags(names) + HEAD_END, 1)
    files = [file for file in worker.files if "/" + file["url"] != PAGE]
    files.append({"url": PAGE[1:], "revision": builds.revision(page.encode())})
    files += [{"url": name, "revision": builds.revision(script.encode())} for name, script in zip(names, scripts)]
    return worker.with_files(files, worker.build)


def worker_value(site, placeholder):
    """What the build wrote in the site's service worker where web/sw.js holds the placeholder."""
    with open(os.path.join(ROOT, "web", "sw.js"), encoding="utf-8") as f:
        before = f.read().split(placeholder)[0].rsplit("\n", 1)[-1]
    with open(os.path.join(site, "sw.js"), encoding="utf-8") as f:
        built = f.read()
    return json.JSONDecoder().raw_decode(built, built.index(before) + len(before))[0]


def build_version(site):
    """The build's id, which its service worker names its cache by."""
    return worker_value(site, "self.__SKIRMORA_BUILD")


def worker_files(site):
    """The files the build's service worker lists, as the site's own paths."""
    return ["/" + entry["url"] for entry in worker_value(site, "self.__WB_MANIFEST")]


def write_worker(site):
    """The site's service worker written again for what the site now holds, as the build writes it."""
    files = sorted(name for name in os.listdir(site) if name != "sw.js")
    subprocess.run(["cmake", "-DSITE=" + site, "-DSOURCE=" + os.path.join(ROOT, "web", "sw.js"),
                    "-DFILES=" + ";".join(files), "-P", os.path.join(ROOT, "web", "worker.cmake")],
                   check=True, capture_output=True)


class Chromium:
    """Headless Chromium through chromedriver."""

    name = "chromium"
    lacks = {}
    tools = {"chromium": "chromium", "chromedriver": "chromium-driver"}

    def __init__(self, ratio, touch=False):
        self.ratio = ratio
        self.touch = touch
        self.service = None

    @staticmethod
    def shows(ratio):
        return True

    @staticmethod
    def flags(profile):
        """The command line a test's Chromium runs with, whoever starts it."""
        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-quic",
                 "--user-data-dir=" + os.path.join(profile, "chromium")]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        return flags

    def start(self, profile):
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for flag in self.flags(profile) + ["--window-size=%d,%d" % PAGE_SIZE,
                                           "--force-device-scale-factor=%g" % self.ratio]:
            options.add_argument(flag)
        self.service = ChromiumService(shutil.which("chromedriver"), env=browser_env(profile),
                                       log_path=os.path.join(profile, "driver.log"))
        driver = webdriver.Chrome(service=self.service, options=options)
        if self.touch:
            driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
            driver.execute_cdp_cmd("Emulation.setEmitTouchEventsForMouse", {"enabled": False})
        else:
            # A primary pointer that is fine and hovers, as a mouse is, whatever the machine running it has.
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
                {"name": "hover", "value": "hover"}, {"name": "pointer", "value": "fine"}]})
        return driver

    @staticmethod
    def screen(driver, width, height, ratio):
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})

    @staticmethod
    def phone(driver, phone, ratio):
        kind, angle = ("portraitPrimary", 0) if phone["width"] < phone["height"] else ("landscapePrimary", 90)
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": phone["width"], "height": phone["height"], "deviceScaleFactor": ratio, "mobile": True,
            "screenOrientation": {"type": kind, "angle": angle}})
        driver.execute_cdp_cmd("Emulation.setSafeAreaInsetsOverride", {"insets": phone["safe"]})

    @staticmethod
    def fingers(driver):
        return DevToolsFingers(driver)

    def browser_pids(self):
        return descendants(self.service.process.pid)

    def hold(self, driver, name, seconds):
        _, key, code, key_code = HELD_KEYS[name]
        press = {"type": "rawKeyDown", "key": key, "code": code, "windowsVirtualKeyCode": key_code}
        released = time.monotonic() + seconds
        driver.execute_cdp_cmd("Input.dispatchKeyEvent", press)
        time.sleep(min(REPEAT_DELAY, seconds))
        while time.monotonic() < released:
            driver.execute_cdp_cmd("Input.dispatchKeyEvent", {**press, "autoRepeat": True})
            time.sleep(REPEAT_INTERVAL)
        driver.execute_cdp_cmd("Input.dispatchKeyEvent", {**press, "type": "keyUp"})

    def stop(self):
        pass


class DevToolsFingers:
    """Fingers on Chromium's emulated touch screen, by number; DevTools is told of all that are down at once."""

    def __init__(self, driver):
        self.driver = driver
        self.down_at = {}  # finger -> (x, y)

    def _send(self, kind):
        points = [{"x": x, "y": y, "id": finger} for finger, (x, y) in self.down_at.items()]
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def down(self, finger, point):
        self.down_at[finger] = point
        self._send("touchStart")

    def move(self, finger, point):
        self.down_at[finger] = point
        self._send("touchMove")

    def up(self, finger):
        del self.down_at[finger]
        self._send("touchEnd")

    def cancel(self):
        self.down_at.clear()
        self._send("touchCancel")

    # The browser's own gestures come from DevTools' pointer of the page, which on a phone is a finger.
    def tap(self, point, taps):
        self.driver.execute_cdp_cmd("Input.synthesizeTapGesture", {"x": point[0], "y": point[1], "tapCount": taps})

    def pinch(self, point, scale):
        self.driver.execute_cdp_cmd("Input.synthesizePinchGesture", {
            "x": point[0], "y": point[1], "scaleFactor": scale})

    def swipe(self, point, distance):
        self.driver.execute_cdp_cmd("Input.synthesizeScrollGesture", {
            "x": point[0], "y": point[1], "xDistance": 0, "yDistance": distance})


WEBKIT_DRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
# Room for the largest window a test asks for, with the browser's own toolbar.
WEBKIT_SCREEN = (2560, 1600)


class WebKit:
    """WebKitGTK's MiniBrowser through WebKitWebDriver, in an X server of its own."""

    name = "webkit"
    lacks = {DEVTOOLS: "WebKitGTK's driver speaks WebDriver only, not Chromium's DevTools protocol",
             KEYBOARD_LOCK: "WebKit has no Keyboard Lock API",
             TOUCH_EMULATION: "touch is emulated through the DevTools protocol, which WebKitGTK's driver lacks",
             SCREEN_EMULATION: "WebKitGTK's driver changes the page's size only with its window's",
             LAYOUT_INSTABILITY: "WebKit reports no layout shifts (it has no Layout Instability API)"}
    tools = {WEBKIT_DRIVER: "webkit2gtk-driver", MINIBROWSER: "libwebkit2gtk-4.1-0", "Xvfb": "xvfb"}

    def __init__(self, ratio, touch=False):
        check(self.shows(ratio), "WebKitGTK scales a screen by whole steps only, not by %g" % ratio)
        check(not touch, self.lacks[TOUCH_EMULATION])
        self.ratio = ratio
        self.xserver = None
        self.service = None

    @staticmethod
    def shows(ratio):
        """Whether it can show a screen of this many device pixels a pixel: GTK scales by whole steps."""
        return ratio == int(ratio)

    def start(self, profile):
        self.xserver = XServer(*(side * int(self.ratio) for side in WEBKIT_SCREEN)).__enter__()
        env = browser_env(profile)
        env["DISPLAY"] = self.xserver.display
        env["GDK_SCALE"] = str(int(self.ratio))
        self.service = WebKitService(WEBKIT_DRIVER, env=env, log_path=os.path.join(profile, "driver.log"))
        self.service.start()
        options = webdriver.WebKitGTKOptions()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        driver = RemoteDriver(command_executor=self.service.service_url, options=options)
        self.focus()
        return driver

    def focus(self):
        """Gives the browser's window the keyboard, as a window manager does a new window; with none, nobody
        does, and the page would never have the focus a player's page has."""
        window = self.xserver.run("xdotool", "search", "--sync", "--onlyvisible", "--class", "MiniBrowser")
        self.xserver.run("xdotool", "windowfocus", "--sync", window.split()[0])

    def hold(self, driver, name, seconds):
        """Its X server's keyboard repeats a held key as a player's does."""
        self.xserver.run("xdotool", "keydown", HELD_KEYS[name][0])
        time.sleep(seconds)
        self.xserver.run("xdotool", "keyup", HELD_KEYS[name][0])

    def browser_pids(self):
        return descendants(self.service.process.pid)

    def stop(self):
        try:
            if self.service is not None:
                self.service.stop()
        finally:
            if self.xserver is not None:
                self.xserver.stop()


FIREFOX = "firefox-esr"
# Room for the largest window a test asks for; full screen fills it.
FIREFOX_SCREEN = (2560, 1600)
FIREFOX_START_TIMEOUT = 60
FIREFOX_QUIT_TIMEOUT = 20
# A browser of its own for a test: no first-run pages, nothing asked of the internet, no prompts.
FIREFOX_PREFS = {
    "browser.shell.checkDefaultBrowser": False, "browser.startup.page": 0,
    "browser.startup.homepage_override.mstone": "ignore", "startup.homepage_welcome_url": "about:blank",
    "browser.aboutwelcome.enabled": False, "browser.newtabpage.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False, "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False, "app.normandy.enabled": False, "app.update.disabledForTesting": True,
    "services.settings.server": "http://127.0.0.1:9/", "extensions.update.enabled": False,
    "browser.safebrowsing.malware.enabled": False, "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False, "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False, "media.gmp-manager.updateEnabled": False,
    "browser.translations.automaticallyPopup": False, "browser.tabs.warnOnClose": False,
    "dom.disable_open_during_load": False, "browser.sessionstore.resume_from_crash": False,
}
# A touch screen and no mouse: a finger for the primary and only pointer, and five of them at once.
FIREFOX_TOUCH_PREFS = {"ui.primaryPointerCapabilities": 1, "ui.allPointerCapabilities": 1,
                       "dom.w3c_touch_events.enabled": 1, "dom.maxtouchpoints.testing.value": 5}


class Firefox:
    """Headless Firefox over WebDriver BiDi, its own protocol (Debian has no geckodriver); a touch screen only
    when started with one, as its pointer is chosen when it starts."""

    name = "firefox"
    lacks = {DEVTOOLS: "Firefox speaks WebDriver BiDi, not Chromium's DevTools protocol",
             KEYBOARD_LOCK: "Firefox has no Keyboard Lock API",
             SAFE_AREA: "Firefox cannot emulate a notch's safe area",
             GESTURES: "WebDriver BiDi cannot make Firefox's own pinch and swipe gestures",
             TOUCH_CANCEL: "WebDriver BiDi cannot cancel a touch, only lift it",
             LAYOUT_INSTABILITY: "Firefox reports no layout shifts (it has no Layout Instability API)",
             ACCESSIBLE_NAMES: "WebDriver BiDi hands out no element's computed accessible name"}
    tools = {FIREFOX: "firefox-esr"}

    def __init__(self, ratio, touch=False):
        self.ratio = ratio
        self.touch = touch
        self.process = None

    @staticmethod
    def shows(ratio):
        """Whether a browser started on this screen can be given a page of whole CSS pixels: its toolbar is
        a whole number of them only at whole steps."""
        return ratio == int(ratio)

    def start(self, profile):
        home = os.path.join(profile, "firefox")
        os.makedirs(home)
        prefs = {**FIREFOX_PREFS, "layout.css.devPixelsPerPx": str(self.ratio),
                 **(FIREFOX_TOUCH_PREFS if self.touch else {})}
        with open(os.path.join(home, "user.js"), "w", encoding="utf-8") as f:
            f.writelines("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value))
                         for name, value in prefs.items())
        env = browser_env(profile)
        env["MOZ_HEADLESS_WIDTH"], env["MOZ_HEADLESS_HEIGHT"] = (str(side) for side in FIREFOX_SCREEN)
        with open(os.path.join(profile, "browser.log"), "wb") as log:
            self.process = subprocess.Popen([FIREFOX, "--headless", "--no-remote", "--profile", home,
                                             "--remote-debugging-port", "0", "about:blank"],
                                            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        port = bidi.wait_for_port(os.path.join(home, "WebDriverBiDiServer.json"), self.process, FIREFOX_START_TIMEOUT)
        driver = bidi.Driver(port)
        # Its first tab never has the keyboard; one opened and brought to the front does.
        driver.bidi.focused_tab()
        return driver

    @staticmethod
    def screen(driver, width, height, ratio):
        driver.bidi.set_viewport(width, height, ratio)

    def phone(self, driver, phone, ratio):
        self.screen(driver, phone["width"], phone["height"], ratio)

    @staticmethod
    def fingers(driver):
        return BiDiFingers(driver)

    def browser_pids(self):
        return [self.process.pid] + descendants(self.process.pid)

    def hold(self, driver, name, seconds):
        """A key pressed again while down is a repeat, as a held key's presses are."""
        press = {"type": "key", "id": "held", "actions": [{"type": "keyDown", "value": KEYS[name]}]}
        released = time.monotonic() + seconds
        driver.bidi.send("input.performActions", context=driver.bidi.context, actions=[press])
        time.sleep(min(REPEAT_DELAY, seconds))
        while time.monotonic() < released:
            driver.bidi.send("input.performActions", context=driver.bidi.context, actions=[press])
            time.sleep(REPEAT_INTERVAL)
        driver.bidi.send("input.performActions", context=driver.bidi.context, actions=[
            {"type": "key", "id": "held", "actions": [{"type": "keyUp", "value": KEYS[name]}]}])

    def stop(self):
        if self.process is None:
            return
        try:
            self.process.wait(FIREFOX_QUIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class BiDiFingers:
    """Fingers on Firefox's touch screen, by number, each a touch pointer of WebDriver BiDi's own."""

    def __init__(self, driver):
        self.driver = driver
        self.screen = None

    def _act(self, finger, *actions):
        self.driver.bidi.send("input.performActions", context=self.driver.bidi.context, actions=[{
            "type": "pointer", "id": "finger %d" % finger, "parameters": {"pointerType": "touch"},
            "actions": list(actions)}])

    def _to(self, point):
        """A finger slid past the screen's edge stays at the edge, as on a phone's glass."""
        x, y = (min(max(round(at), 0), side - 1) for at, side in zip(point, self.screen))
        return {"type": "pointerMove", "x": x, "y": y}

    def down(self, finger, point):
        self.screen = self.driver.execute_script("return [innerWidth, innerHeight];")
        self._act(finger, self._to(point), {"type": "pointerDown", "button": 0})

    def move(self, finger, point):
        self._act(finger, self._to(point))

    def up(self, finger):
        self._act(finger, {"type": "pointerUp", "button": 0})

    def tap(self, point, taps):
        for _ in range(taps):
            self.down(TAPPING_FINGER, point)
            self.up(TAPPING_FINGER)


# A finger of its own for taps, so that they leave the fingers held down where they are.
TAPPING_FINGER = 9
ENGINES = {"chromium": Chromium, "webkit": WebKit, "firefox": Firefox}


def descendants(pid):
    """The processes started by the one of this pid, and by those, read from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry, encoding="utf-8") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    found, waiting = [], [pid]
    while waiting:
        for child in children.get(waiting.pop(), []):
            found.append(child)
            waiting.append(child)
    return found


def cpu_seconds(pids):
    """The CPU time, user and system, the processes have spent so far; one gone meanwhile counts nothing."""
    ticks = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid, encoding="utf-8") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        ticks += int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


def browser_env(profile):
    """All a browser and its driver are given: a home, caches and a runtime directory inside the profile."""
    # A fresh profile never reuses a shader, and a browser's last cache writes would race its removal.
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": profile, "NO_AT_BRIDGE": "1",
           "MESA_SHADER_CACHE_DISABLE": "true"}
    for variable, name in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                           ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "run")):
        env[variable] = os.path.join(profile, name)
        os.makedirs(env[variable], mode=0o700, exist_ok=True)
    return env


def missing_tools(engine):
    """The programs an engine's tests need that are not installed, with the Debian package that brings each."""
    return ["%s (%s)" % (tool, package) for tool, package in ENGINES[engine].tools.items()
            if shutil.which(tool) is None]


def needs(*capabilities):
    """Marks a test that runs only in the engines that have all of these."""
    def mark(test):
        test.needs = capabilities
        return test
    return mark


def shows(engine, ratio, what):
    """Whether the engine can show a screen of ratio device pixels a pixel; if not, says that what it would
    show is left out, and why."""
    if not ENGINES[engine].shows(ratio):
        print("  not in %s: %s, as it scales a screen by whole steps only" % (engine, what), flush=True)
    return ENGINES[engine].shows(ratio)


def engine_can(engine, capability, what):
    """Whether the engine has the capability; if not, says that what it would show is left out, and why."""
    lacks = ENGINES[engine].lacks
    if capability in lacks:
        print("  not in %s: %s, as %s" % (engine, what, lacks[capability]), flush=True)
    return capability not in lacks


def why_not(engine, test):
    """Why a test cannot run in an engine, or None when it can."""
    lacking = [ENGINES[engine].lacks[need] for need in getattr(test, "needs", ()) if need in ENGINES[engine].lacks]
    return "; ".join(lacking) or None


class Browser:
    """One browser of the engine with a fresh profile, on a screen of ratio device pixels a pixel, with a mouse
    or (touch) a touch screen and no mouse; closed (and its profile removed) on leaving."""

    def __init__(self, engine, ratio=1, touch=False):
        self.engine = ENGINES[engine](ratio, touch)
        self.profile = tempfile.mkdtemp(prefix="skirmora-%s-" % engine)
        self.driver = None
        self._fingers = None

    def __enter__(self):
        try:
            self.driver = self.engine.start(self.profile)
            self.driver.set_script_timeout(30)
            self.resize(*PAGE_SIZE)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        try:
            if self.driver is not None:
                self.driver.quit()
        finally:
            self.engine.stop()
            shutil.rmtree(self.profile, ignore_errors=True)

    def has(self, capability):
        return capability not in self.engine.lacks

    def can(self, capability, what):
        return engine_can(self.engine.name, capability, what)

    def open(self, url):
        self.driver.get(url)

    def emulate_screen(self, width, height, ratio):
        """A page of width x height CSS pixels on a screen of the given device pixel ratio."""
        self.engine.screen(self.driver, width, height, ratio)

    def emulate_phone(self, phone, ratio=3):
        """The page as a phone of phone["width"] x phone["height"] CSS pixels shows it, with the notch's
        phone["safe"] insets where the engine can emulate them; the insets the page is given."""
        self.engine.phone(self.driver, phone, ratio)
        if self.can(SAFE_AREA, "the notch's safe area of %dx%d" % (phone["width"], phone["height"])):
            return phone["safe"]
        return {side: 0 for side in phone["safe"]}

    @property
    def fingers(self):
        """The touch screen's fingers, by number: down, move, up, and tap; cancel, pinch and swipe where the
        engine has them."""
        if self._fingers is None:
            self._fingers = self.engine.fingers(self.driver)
        return self._fingers

    def cpu_seconds(self):
        """The CPU time all the browser's processes have spent so far, as /proc tells it."""
        return cpu_seconds(self.engine.browser_pids())

    def script(self, source, *args):
        return self.driver.execute_script(source, *args)

    def resize(self, width, height):
        """Gives the page (not the window around it, whose toolbar differs by engine) this size."""
        deadline = time.monotonic() + RESIZE_TIMEOUT
        while True:
            window = self.driver.get_window_size()
            page = self.script("return [window.innerWidth, window.innerHeight];")
            if page == [width, height]:
                return
            check(time.monotonic() < deadline, "the page could not be given %dx%d; it is %dx%d"
                  % (width, height, page[0], page[1]))
            # The window may take a moment to resize; the next round mends what was read too early.
            self.driver.set_window_size(window["width"] + width - page[0], window["height"] + height - page[1])
            time.sleep(0.1)

    def console(self):
        """Every console line so far of the pages of the host now open, as (level, text); while a page is
        still loading, none."""
        return [(level, text) for level, text, _ in self.timed_console()]

    def timed_console(self):
        """The console's lines as (level, text, seconds on the clock of the page that wrote it)."""
        try:
            return [tuple(line) for line in self.script(READ_CONSOLE)]
        except WebDriverException:
            return []

    def line_time(self, line, count=1):
        """When the console showed the line for the count-th time, in seconds on that page's own clock."""
        self.wait_for_line(line, count=count)
        return [seconds for _, text, seconds in self.timed_console() if text == line][count - 1]

    def texts(self):
        return [text for _, text in self.console()]

    def wait_for_line(self, line, timeout=20, count=1):
        """Until the console has shown the line count times."""
        deadline = time.monotonic() + timeout
        while self.texts().count(line) < count:
            check(time.monotonic() < deadline, "the console never showed %r %d times; it showed %r"
                  % (line, count, self.texts()))
            time.sleep(0.05)

    def canvas(self):
        """The canvas as an Image, its .taken the time of the frame it shows, on the page's clock in seconds."""
        taken, width, height, runs, colours = self.script(READ_CANVAS)
        rgb = bytearray(width * height * 3)
        colours = base64.b64decode(colours)
        at = 0
        for start, length in zip(runs[::2], runs[1::2]):
            rgb[start * 3:(start + length) * 3] = colours[at:at + length * 3]
            at += length * 3
        shot = Image(width, height, bytes(rgb))
        shot.taken = taken / 1000.0
        return shot

    def screenshot(self):
        """What the page shows in the window, the page around the canvas included, as an Image."""
        png = self.driver.get_screenshot_as_png()
        width, height = struct.unpack(">II", png[16:24])  # from the PNG's header chunk
        rgb = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png, capture_output=True,
                             check=True, timeout=30)
        return Image(width, height, rgb.stdout)

    def poll_canvas(self, condition, what, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            shot = self.canvas()
            if condition(shot):
                return shot
            check(time.monotonic() < deadline, what)
            time.sleep(0.02)

    def key_down(self, name):
        ActionChains(self.driver).key_down(KEYS[name]).perform()

    def key_up(self, name):
        ActionChains(self.driver).key_up(KEYS[name]).perform()

    def key(self, name):
        ActionChains(self.driver).key_down(KEYS[name]).key_up(KEYS[name]).perform()

    def hold(self, name, seconds):
        """Holds the key for the given time, its press repeating as a keyboard repeats it (the driver's own
        key_down never repeats)."""
        self.engine.hold(self.driver, name, seconds)

    def chord(self, *names):
        """The keys pressed in order and released the other way round, as Ctrl+R is typed."""
        actions = ActionChains(self.driver)
        for name in names:
            actions.key_down(KEYS[name])
        for name in reversed(names):
            actions.key_up(KEYS[name])
        actions.perform()
