"""A private X server, the real game running in it, and what a player presses and sees."""

import ctypes
import ctypes.util
import functools
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gameenv import game_environment, program_command  # noqa: E402

CAPTION = "Skirmora v1.0"
WINDOW_SIZE = (640, 480)
PICTURES = ("intro.bmp", "menu.bmp", "playerplane.bmp", "enemyplane1.bmp", "bullets.bmp", "explode_7.bmp")
MAGENTA = (255, 0, 255)
BLACK = (0, 0, 0)
# What a player sees of the game: the progress lines of a tour through play and the pause
# screen, and the speeds and the fire interval (seconds) of play.
TOUR_LINES = ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init",
              "CPlayState Pause", "CMenuState Init", "CMenuState Cleanup", "CPlayState Resume",
              "CPlayState Cleanup", "CGameEngine Cleanup"]
PLANE_SPEED = 500.0  # pixels per second on each axis
BULLET_SPEED = 400.0
FIRE_INTERVAL = 1.0

# Generous on purpose: a loaded two-core machine may take seconds where this one takes milliseconds.
START_TIMEOUT = 20.0
LINE_TIMEOUT = 10.0
REST_TIMEOUT = 10.0
# The game takes one event per frame; a short pause keeps our keys from crowding each other.
KEY_GAP = 0.03


class Failure(AssertionError):
    pass


def _end_with_parent():
    """Run in each child before it starts: a test killed for its time leaves no server or game behind."""
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def missing_tools():
    """The programs these tests need that are not installed, with the Debian package that brings each."""
    needed = {"Xvfb": "xvfb", "xdotool": "xdotool", "convert": "imagemagick"}
    return ["%s (%s)" % (tool, package) for tool, package in needed.items() if shutil.which(tool) is None]


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_tests(parser, tests, missing, runs=None):
    """Runs the tests named on the command line (all by default), each to PASS or FAIL; 1 if any failed.

    runs(args, names), when given, lists the runs instead: (label, function of no arguments, and the reason
    it cannot run here or None); one that cannot run is said so, and fails nothing."""
    parser.add_argument("tests", nargs="*", help="tests to run, of %s (default: all)" % ", ".join(sorted(tests)))
    args = parser.parse_args()
    names = args.tests or sorted(tests)
    for name in names:
        if name not in tests:
            parser.error("no test called %r" % name)
    missing = missing(args) if callable(missing) else missing
    if missing:
        print("FAIL: these tests need %s" % ", ".join(missing))
        return 1
    if runs is None:
        plan = [(name, functools.partial(tests[name], args), None) for name in names]
    else:
        plan = runs(args, names)
    # Stopped from outside (a time limit), the servers, browsers and games still get shut down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    failed = skipped = 0
    for label, test, why_not in plan:
        if why_not is not None:
            skipped += 1
            print("NOT RUN %s: %s" % (label, why_not), flush=True)
            continue
        started = time.monotonic()
        try:
            test()
            print("PASS %s (%.1f s)" % (label, time.monotonic() - started), flush=True)
        except Failure as failure:
            failed += 1
            print("FAIL %s: %s" % (label, failure), flush=True)
        except Exception:
            failed += 1
            print("FAIL %s:\n%s" % (label, traceback.format_exc()), flush=True)
    print("%d passed, %d failed" % (len(plan) - skipped - failed, failed)
          + (", %d not run (said why above)" % skipped if skipped else ""))
    return 1 if failed else 0


class Image:
    """RGB pixels, top row first."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb
        self.taken = None  # when a screenshot was taken, on the monotonic clock

    def row(self, y):
        start = y * self.width * 3
        return self.rgb[start:start + self.width * 3]

    def crop(self, x, y, width, height):
        rows = []
        for j in range(y, y + height):
            start = (j * self.width + x) * 3
            rows.append(self.rgb[start:start + width * 3])
        return Image(width, height, b"".join(rows))

    def replace(self, old, new):
        """The same picture with every pixel of colour old turned to new."""
        out = bytearray(self.rgb)
        old, new = bytes(old), bytes(new)
        for i in range(0, len(out), 3):
            if out[i:i + 3] == old:
                out[i:i + 3] = new
        return Image(self.width, self.height, bytes(out))

    def differing_pixels(self, other, tolerance=0):
        check((self.width, self.height) == (other.width, other.height),
              "sizes differ: %dx%d and %dx%d" % (self.width, self.height, other.width, other.height))
        a, b = self.rgb, other.rgb
        if tolerance == 0 and a == b:
            return 0
        count = 0
        for i in range(0, len(a), 3):
            if (abs(a[i] - b[i]) > tolerance or abs(a[i + 1] - b[i + 1]) > tolerance
                    or abs(a[i + 2] - b[i + 2]) > tolerance):
                count += 1
        return count

    def lit_points(self, x0=0, y0=0, x1=None, y1=None):
        """Coordinates of every pixel that is not black, inside the given box."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        points = []
        for y in range(max(y0, 0), min(y1, self.height)):
            row = self.row(y)
            if not any(row):
                continue
            for x in range(max(x0, 0), min(x1, self.width)):
                if row[3 * x] or row[3 * x + 1] or row[3 * x + 2]:
                    points.append((x, y))
        return points

    def mean_brightness(self):
        return sum(self.rgb) / len(self.rgb)

    def save_png(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb
        subprocess.run(["convert", "ppm:-", "png:" + path], input=ppm, check=True, timeout=30)


def read_bmp(path):
    """An uncompressed 24-bit Windows bitmap, as the picture maker writes them."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"BM", "%s is not a bitmap" % path)
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    bits = int.from_bytes(data[28:30], "little")
    check(bits == 24, "%s has %d bits per pixel, expected 24" % (path, bits))
    stride = (width * 3 + 3) & ~3
    rows = []
    for j in range(abs(height)):
        source_row = abs(height) - 1 - j if height > 0 else j
        start = offset + source_row * stride
        bgr = data[start:start + width * 3]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    return Image(width, abs(height), b"".join(rows))


def components(points):
    """Groups of touching points (8-neighbourhood), each as a bounding box (x0, y0, x1, y1), x1/y1 exclusive."""
    remaining = set(points)
    boxes = []
    while remaining:
        stack = [remaining.pop()]
        xs, ys = [], []
        while stack:
            x, y = stack.pop()
            xs.append(x)
            ys.append(y)
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    n = (x + dx, y + dy)
                    if n in remaining:
                        remaining.remove(n)
                        stack.append(n)
        boxes.append((min(xs), min(ys), max(xs) + 1, max(ys) + 1))
    return sorted(boxes, key=lambda b: (b[1], b[0]))


class XServer:
    """An Xvfb of our own; -displayfd lets the server pick a free display, so parallel runs never collide."""

    # Larger than the window, which some SDL builds centre: the window is found by its geometry, not assumed at 0, 0.
    def __init__(self, width=800, height=600):
        self.size = (width, height)
        self.process = None
        self.display = None
        self.log = None
        self._client = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        # A file, not a pipe: a server that talks much must never stall on a full pipe.
        self.log = tempfile.TemporaryFile()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                 "-screen", "0", "%dx%dx24" % self.size],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=self.log, preexec_fn=_end_with_parent)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + START_TIMEOUT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    raise Failure("Xvfb did not report its display within %.0f s" % START_TIMEOUT)
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise Failure("Xvfb ended before it was ready: %s" % self._stderr())
                number += chunk
            self.display = ":" + number.decode().strip()
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        return self

    def __exit__(self, *exc):
        self.stop()

    def _stderr(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace").strip()

    def stop(self):
        if self._client is not None:
            self._client.close()
            self._client = None
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.log is not None:
            self.log.close()
            self.log = None

    def env(self):
        """For the tools that look at the server and press keys on it."""
        return dict(os.environ, DISPLAY=self.display)

    def run(self, *args, timeout=LINE_TIMEOUT):
        result = subprocess.run(list(args), env=self.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        check(result.returncode == 0, "%s failed (%d): %s" % (" ".join(args), result.returncode,
                                                           result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode().strip()

    def connection(self):
        """The tests' own client of the server, opened once: it reads the screen and presses keys."""
        if self._client is None:
            self._client = XClient(self.display)
        return self._client

    def screenshot(self, box=None):
        """The screen as the server holds it, or the box (x, y, width, height) of it.

        Its .taken is when the server was asked for it: the frame it shows was on the screen by then."""
        x, y, width, height = box or (0, 0) + self.size
        return self.connection().image(x, y, width, height)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessage), ("pad", ctypes.c_long * 24)]


class XClient:
    """Reads the screen and sends keys inside the test itself, through Xlib and the XTEST extension.

    Neither waits for a helper program to start, so a busy machine delays them by no more than the
    server's answer, and a key's time is when the server had it."""

    Z_PIXMAP = 2
    ALL_PLANES = (1 << 64) - 1
    RGB_MASKS = (0xFF0000, 0x00FF00, 0x0000FF)

    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtest = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x = self.xlib
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.connection = x.XOpenDisplay(display.encode())
        check(self.connection, "cannot open display %s" % display)
        self.root = x.XDefaultRootWindow(self.connection)

    def close(self):
        self.xlib.XCloseDisplay(self.connection)

    def image(self, x, y, width, height):
        asked = time.monotonic()
        pointer = self.xlib.XGetImage(self.connection, self.root, x, y, width, height, self.ALL_PLANES, self.Z_PIXMAP)
        check(pointer, "the server gave no picture of its screen")
        try:
            ximage = pointer.contents
            check(ximage.bits_per_pixel == 32 and ximage.byte_order == 0 and
                  (ximage.red_mask, ximage.green_mask, ximage.blue_mask) == self.RGB_MASKS,
                  "the screen is not 24-bit colour in 32-bit pixels")
            stride = ximage.bytes_per_line
            raw = ctypes.string_at(ximage.data, stride * height)
        finally:
            self.xlib.XFree(pointer.contents.data)
            self.xlib.XFree(pointer)
        rgb = bytearray(width * height * 3)
        for row in range(height):
            pixels = raw[row * stride:row * stride + width * 4]
            out = row * width * 3
            rgb[out:out + width * 3:3] = pixels[2::4]
            rgb[out + 1:out + width * 3:3] = pixels[1::4]
            rgb[out + 2:out + width * 3:3] = pixels[0::4]
        shot = Image(width, height, bytes(rgb))
        shot.taken = asked
        return shot

    def key(self, name, press):
        """Presses or releases a key; returns once the server has passed it on."""
        code = self.xlib.XKeysymToKeycode(self.connection, self.xlib.XStringToKeysym(name.encode()))
        check(code, "no key called %r" % name)
        self.xtest.XTestFakeKeyEvent(self.connection, code, 1 if press else 0, 0)
        self.xlib.XSync(self.connection, 0)
        return time.monotonic()

    def ask_to_close(self, window):
        """What a window manager does when the player clicks the close button: a WM_DELETE_WINDOW message."""
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.xlib.XInternAtom(self.connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.xlib.XInternAtom(self.connection, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        check(self.xlib.XSendEvent(self.connection, window, 0, 0, ctypes.byref(event)) != 0,
              "XSendEvent refused the close message")
        self.xlib.XSync(self.connection, 0)


class Game:
    """The built program, started in a fresh directory that holds copies of the pictures.

    A wrapper (a command and its arguments) runs the program inside it, as a checker does; the game's
    environment holds the server's display, the settings given and nothing of the caller's own."""

    def __init__(self, server, program, pictures, wrapper=(), settings=None):
        self.server = server
        self.program = os.path.abspath(program)  # it starts in a directory of its own
        self.pictures = pictures
        self.wrapper = list(wrapper)
        self.env = game_environment(DISPLAY=server.display, **(settings or {}))
        self.lines = []
        self.errors = []
        self.window = None
        self._box = None
        self._output_ended = False
        self._changed = threading.Condition()

    def __enter__(self):
        self.workdir = tempfile.mkdtemp(prefix="skirmora-e2e-")
        for name in PICTURES:
            shutil.copy(os.path.join(self.pictures, name), self.workdir)
        self.process = subprocess.Popen(self.wrapper + program_command(self.program), cwd=self.workdir,
                                        env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, preexec_fn=_end_with_parent)
        self._readers = [threading.Thread(target=self._read, args=(self.process.stdout, self.lines)),
                         threading.Thread(target=self._read, args=(self.process.stderr, self.errors))]
        for reader in self._readers:
            reader.start()
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for reader in self._readers:
            reader.join(timeout=10)
        shutil.rmtree(self.workdir, ignore_errors=True)

    def _read(self, stream, into):
        for raw in stream:
            with self._changed:
                into.append(raw.decode(errors="replace").rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            if into is self.lines:
                self._output_ended = True
            self._changed.notify_all()

    def wait_for_line(self, line, timeout=LINE_TIMEOUT):
        deadline = time.monotonic() + timeout
        with self._changed:
            while line not in self.lines:
                left = deadline - time.monotonic()
                check(left > 0 and not self._output_ended,
                      "no %r within %.0f s; the game printed %r, stderr %r" % (line, timeout, self.lines, self.errors))
                self._changed.wait(min(left, 0.2))

    def wait_for_exit(self, timeout=LINE_TIMEOUT):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the game still runs %.0f s later; it printed %r" % (timeout, self.lines))
        for reader in self._readers:
            reader.join(timeout=10)
        return status

    def open_window(self):
        """Finds the game's window and gives it the keyboard; with no window manager nobody else does."""
        found = self.server.run("xdotool", "search", "--sync", "--name", "^%s$" % CAPTION, timeout=START_TIMEOUT)
        check(found, "no window named %r" % CAPTION)
        self.window = int(found.split()[0])
        self.server.run("xdotool", "windowfocus", "--sync", str(self.window), timeout=START_TIMEOUT)
        return self.window

    def window_name(self):
        return self.server.run("xdotool", "getwindowname", str(self.window))

    def window_box(self):
        """(x, y, width, height) of the window on the screen."""
        values = {}
        for line in self.server.run("xdotool", "getwindowgeometry", "--shell", str(self.window)).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def wait_until_shown(self):
        """Opens the window and waits until the title is visibly fading in.

        By then the game has run frames enough to take in the window events that SDL delivers at start-up,
        one per frame, so the keys that follow are not held up behind them."""
        self.wait_for_line("CIntroState Init", timeout=START_TIMEOUT)
        self.open_window()
        self.poll_screen(lambda shot: shot.mean_brightness() > 8, "the title never began to fade in",
                         timeout=START_TIMEOUT)

    def screen(self):
        """The game's window as the player sees it; the window never moves, so its place is read once."""
        if self._box is None:
            self._box = self.window_box()
        return self.server.screenshot(self._box)

    def poll_screen(self, accept, what, timeout=LINE_TIMEOUT):
        """Takes screenshots until accept(shot) holds; returns that shot."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screen()
            if accept(shot):
                return shot
            check(self.process.poll() is None, "%s: the game ended (%s)" % (what, self.errors))
            check(time.monotonic() < deadline, "%s within %.0f s" % (what, timeout))
            time.sleep(0.05)

    def key(self, name):
        self.key_down(name)
        self.key_up(name)
        time.sleep(KEY_GAP)

    def key_down(self, name):
        """Presses a key and returns when the server has passed the press on."""
        return self.server.connection().key(name, True)

    def key_up(self, name):
        return self.server.connection().key(name, False)

    def hold(self, name, seconds):
        """Holds a key for about the given time; returns how long it really was held."""
        pressed = self.key_down(name)
        time.sleep(max(0.0, seconds - (time.monotonic() - pressed)))
        released = self.key_up(name)
        time.sleep(KEY_GAP)
        return released - pressed

    def terminate(self):
        self.process.send_signal(signal.SIGTERM)

    def close_window(self):
        self.server.connection().ask_to_close(self.window)


def in_play(shot):
    """Play clears the screen to black, and the plane never reaches the bottom row; the pictures do."""
    return not any(shot.row(shot.height - 1))


def at_rest(read, timeout=REST_TIMEOUT, gap=0.05):
    """What read() gives once two readings gap seconds apart agree on it: the game has taken in the last
    key. The gap must be longer than a frame, or two looks at one slow frame pass for rest."""
    last = None
    deadline = time.monotonic() + timeout
    while True:
        here = read()
        if here and here == last:
            return here
        check(time.monotonic() < deadline, "the plane does not come to rest")
        last = here
        time.sleep(gap)


class Sprites:
    """The sprite pictures as the game draws them on black: magenta is transparent."""

    PLANE_FRAMES = 3

    def __init__(self, pictures):
        strip = read_bmp(os.path.join(pictures, "playerplane.bmp"))
        width = strip.width // self.PLANE_FRAMES
        self.plane_size = (width, strip.height)
        self.plane_frames = [strip.crop(i * width, 0, width, strip.height).replace(MAGENTA, BLACK)
                             for i in range(self.PLANE_FRAMES)]
        self.bullet = read_bmp(os.path.join(pictures, "bullets.bmp")).replace(MAGENTA, BLACK)
        # Where the drawn pixels start inside a frame: the wing tips on the left, the tail at the bottom.
        lit = [p for frame in self.plane_frames for p in frame.lit_points()]
        self.plane_left = min(x for x, _ in lit)
        self.plane_bottom = max(y for _, y in lit)
        bullet_lit = self.bullet.lit_points()
        self.bullet_left = min(x for x, _ in bullet_lit)
        self.bullet_bottom = max(y for _, y in bullet_lit)

    def resting_plane(self, screen):
        """The plane's position once two screens of play in a row, as screen() takes them, agree on it."""
        return at_rest(lambda: self.read_play(screen())[0])

    def find_plane(self, shot):
        """The plane's position (its frame's top-left corner), checked against the sprite pixel for pixel.

        The plane is the lowest thing on the screen: bullets leave it upwards and there are no enemies."""
        lit = shot.lit_points()
        check(lit, "the screen is black: no plane")
        frame_y = max(y for _, y in lit) - self.plane_bottom
        width, height = self.plane_size
        in_band = [x for x, y in lit if frame_y <= y < frame_y + height]
        frame_x = min(in_band) - self.plane_left
        check(0 <= frame_x <= shot.width - width and 0 <= frame_y <= shot.height - height,
              "the plane is drawn at (%d, %d), partly outside the window" % (frame_x, frame_y))
        seen = shot.crop(frame_x, frame_y, width, height)
        best = min(seen.differing_pixels(frame) for frame in self.plane_frames)
        check(best == 0, "at (%d, %d) the screen differs from every frame of the plane in %d pixels"
              % (frame_x, frame_y, best))
        return frame_x, frame_y

    def read_play(self, shot):
        """The plane's position and the bullets' positions on a screen of play, which shows nothing else."""
        plane = self.find_plane(shot)
        bullets = self.find_bullets(shot, plane)
        boxes = [(plane, self.plane_size)] + [(b, (self.bullet.width, self.bullet.height)) for b in bullets]
        for x, y in shot.lit_points():
            check(any(bx <= x < bx + w and by <= y < by + h for (bx, by), (w, h) in boxes),
                  "the pixel at (%d, %d) is neither black nor the plane nor a bullet" % (x, y))
        return plane, bullets

    def find_bullets(self, shot, plane):
        """Positions (sprite top-left) of the bullets above the plane, each checked against the bullet picture
        where it is wholly inside the window; one cut by the top edge is placed by its lower end."""
        bullets = []
        for x0, y0, x1, y1 in components(shot.lit_points(y1=plane[1])):
            x, y = x0 - self.bullet_left, y1 - 1 - self.bullet_bottom
            check(x1 - x0 <= self.bullet.width and y1 - y0 <= self.bullet.height,
                  "something %dx%d at (%d, %d) above the plane is not a bullet" % (x1 - x0, y1 - y0, x0, y0))
            if y >= 0:
                wrong = shot.crop(x, y, self.bullet.width, self.bullet.height).differing_pixels(self.bullet)
                check(wrong == 0, "the bullet at (%d, %d) differs from the bullet picture in %d pixels"
                      % (x, y, wrong))
            bullets.append((x, y))
        return bullets
