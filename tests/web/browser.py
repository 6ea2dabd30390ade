"""The browser build as a player meets it: served on 127.0.0.1, opened in headless Chromium through
chromedriver, keys sent as a player's, the canvas and the console read back."""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

import webserve  # noqa: E402
from xsession import WINDOW_SIZE, Image, check, parse_ppm  # noqa: E402,F401

WIDTH, HEIGHT = WINDOW_SIZE
KEYS = {"space": Keys.SPACE, "escape": Keys.ESCAPE, "m": "m", "left": Keys.ARROW_LEFT,
        "right": Keys.ARROW_RIGHT, "up": Keys.ARROW_UP, "down": Keys.ARROW_DOWN,
        "f": "f", "r": "r", "a": "a", "plus": "+", "tab": Keys.TAB, "f1": Keys.F1, "f5": Keys.F5,
        "f11": Keys.F11, "f12": Keys.F12, "control": Keys.CONTROL, "alt": Keys.ALT, "meta": Keys.META}

# The canvas as RGB, top row first, with the page's clock at the moment it was read.
READ_CANVAS = """
const canvas = document.getElementById('canvas');
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
const rgb = new Uint8Array(canvas.width * canvas.height * 3);
for (let i = 0, j = 0; i < data.length; i += 4) {
  rgb[j++] = data[i]; rgb[j++] = data[i + 1]; rgb[j++] = data[i + 2];
}
let text = '';
for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
return [performance.now(), canvas.width, canvas.height, btoa(text)];
"""


class Server:
    """The directory on an ephemeral port, served from a thread of this process."""

    def __init__(self, directory):
        self.server = webserve.serve(directory)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        """The host gone: the port refuses from now on."""
        self.server.shutdown()
        self.server.server_close()


def chromium_options(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-quic",
                 "--user-data-dir=" + profile, "--window-size=1024,768"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return options


def missing_tools():
    return [tool for tool in ("chromium", "chromedriver") if shutil.which(tool) is None]


class Browser:
    """One headless Chromium with a fresh profile, closed (and its profile removed) on leaving."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="skirmora-chromium-")
        self.driver = None
        self.lines = []  # console lines so far: (level, text)

    def __enter__(self):
        self.driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")),
                                       options=chromium_options(self.profile))
        self.driver.set_script_timeout(30)
        return self

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, url):
        self.driver.get(url)

    def script(self, source, *args):
        return self.driver.execute_script(source, *args)

    def console(self):
        """Every console line so far, as (level, text); a logged string is given without its quotes."""
        for entry in self.driver.get_log("browser"):
            parts = entry["message"].split(" ", 2)
            text = parts[2] if len(parts) == 3 else entry["message"]
            if text.startswith('"'):
                try:
                    text = json.loads(text)
                except ValueError:
                    pass
            self.lines.append((entry["level"], text))
        return self.lines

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
        """The canvas as an Image, its .taken the page's clock in seconds."""
        taken, width, height, text = self.script(READ_CANVAS)
        shot = Image(width, height, base64.b64decode(text))
        shot.taken = taken / 1000.0
        return shot

    def screenshot(self):
        """What the page shows in the window, the page around the canvas included, as an Image."""
        png = self.driver.get_screenshot_as_png()
        ppm = subprocess.run(["convert", "png:-", "ppm:-"], input=png, capture_output=True, check=True, timeout=30)
        return parse_ppm(ppm.stdout)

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

    def chord(self, *names):
        """The keys pressed in order and released the other way round, as Ctrl+R is typed."""
        actions = ActionChains(self.driver)
        for name in names:
            actions.key_down(KEYS[name])
        for name in reversed(names):
            actions.key_up(KEYS[name])
        actions.perform()
