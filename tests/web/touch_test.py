"""The browser build on a phone, by touch: a browser with a touch screen for its only pointer, its page given a
phone's size in portrait and in landscape, fingers on the on-screen controls, the canvas and the console read
back."""

import math
import time

from browser import GESTURES, TOUCH_CANCEL, TOUCH_EMULATION, Browser, Server, check, needs
from playing import (check_flying, check_held_fire, check_steering, check_still, check_way, readings_while,
                     resting_plane)
from xsession import PLANE_SPEED, Sprites, in_play, read_bmp

# Screen sizes in CSS pixels, and the parts of them a notch or a rounded corner takes.
PHONES = {
    "portrait": {"width": 390, "height": 844, "safe": {"top": 47, "bottom": 34, "left": 0, "right": 0}},
    "landscape": {"width": 844, "height": 390, "safe": {"top": 0, "bottom": 21, "left": 47, "right": 47}},
}
# Smaller and larger phones, either way up, with their notches on one side or none.
OTHER_PHONES = [{"width": w, "height": h, "safe": safe} for w, h, safe in (
    (320, 568, {"top": 20, "bottom": 0, "left": 0, "right": 0}),
    (568, 320, {"top": 0, "bottom": 0, "left": 0, "right": 0}),
    (360, 640, {"top": 24, "bottom": 0, "left": 0, "right": 0}),
    (640, 360, {"top": 0, "bottom": 0, "left": 24, "right": 0}),
    (430, 932, {"top": 59, "bottom": 34, "left": 0, "right": 0}),
    (932, 430, {"top": 0, "bottom": 21, "left": 59, "right": 59}))]
# The least share of the area the game would have alone in the safe area that it keeps beside its controls.
LEAST_SHARE = 0.6
CONTROL_IDS = ("stage", "canvas", "dpad", "fire", "pause", "back", "hint")
BOXES = """
const boxes = {};
for (const id of arguments[0]) {
  const element = document.getElementById(id), box = element.getBoundingClientRect();
  boxes[id] = {left: box.left, top: box.top, right: box.right, bottom: box.bottom,
               shown: element.getClientRects().length > 0, label: element.getAttribute('aria-label')};
}
boxes.arrows = [...document.querySelectorAll('#dpad [aria-label]')].map(arrow => arrow.getAttribute('aria-label'));
const game = document.getElementById('game'), style = getComputedStyle(game);
boxes.room = {width: game.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
              height: game.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom)};
return boxes;
"""
LABELS = {"dpad": "steer", "fire": "fire", "pause": "pause", "back": "back"}
SPEED = PLANE_SPEED
# The d-pad's four ways of its upper right half, each as a direction on the screen (y downwards); the test
# steers each way and back.
DPAD_WAYS = [(1, 0), (1, 1), (0, 1), (-1, 1)]
# How far from the d-pad's centre a finger steers, as a share of its radius; near the centre it steers nowhere.
STEERING_REACH = 0.7
CENTRE_REACH = 0.1


class Touchscreen:
    """Fingers on the phone's touch screen, each by a name, at CSS pixels of the page."""

    def __init__(self, browser):
        self.browser = browser
        self.fingers = browser.fingers
        self.ids = {}

    def down(self, name, point):
        self.ids.setdefault(name, len(self.ids))
        self.fingers.down(self.ids[name], point)

    def move(self, name, point):
        self.fingers.move(self.ids[name], point)

    def up(self, name):
        self.fingers.up(self.ids[name])

    def cancel(self):
        self.fingers.cancel()

    def spread(self, point, steps=10):
        """Two fingers down either side of the point, moving apart: a pinch that zooms in."""
        x, y = point
        self.down("left", (x - 20, y))
        self.down("right", (x + 20, y))
        for step in range(1, steps + 1):
            self.move("left", (x - 20 - 8 * step, y))
            self.move("right", (x + 20 + 8 * step, y))
        self.up("left")
        self.up("right")

    def drag(self, point, distance, steps=10):
        """One finger down at the point, moving the distance down the screen (up if negative)."""
        x, y = point
        self.down("drag", point)
        for step in range(1, steps + 1):
            self.move("drag", (x, y + distance * step / steps))
        self.up("drag")

    def tap(self, point, taps=1):
        self.fingers.tap(point, taps)

    def pinch(self, point, scale):
        self.fingers.pinch(point, scale)

    def swipe(self, point, distance):
        self.fingers.swipe(point, distance)


def centre(box):
    return ((box["left"] + box["right"]) / 2, (box["top"] + box["bottom"]) / 2)


def dpad_point(box, way, reach=STEERING_REACH):
    """Where on the d-pad a finger steers the way (dx, dy)."""
    x, y = centre(box)
    radius = (box["right"] - box["left"]) / 2
    length = math.hypot(*way) or 1
    return (x + way[0] / length * reach * radius, y + way[1] / length * reach * radius)


class Phone:
    """The page on an emulated phone, the game started by a tap."""

    def __init__(self, browser, server, orientation, sprites, pixel_ratio=3):
        self.browser = browser
        self.sprites = sprites
        self.phone = {**PHONES[orientation], "safe": browser.emulate_phone(PHONES[orientation], pixel_ratio)}
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        self.touch = Touchscreen(browser)
        self.boxes = browser.script(BOXES, CONTROL_IDS)

    def start(self):
        self.touch.tap(centre(self.boxes["canvas"]))
        self.browser.wait_for_line("CPlayState Init")
        first = self.browser.poll_canvas(in_play, "play never showed after a tap on the title")
        check(self.sprites.read_play(first) == ((0, 0), []),
              "play begins with %r, not the plane alone at (0, 0)" % (self.sprites.read_play(first),))
        self.boxes = self.browser.script(BOXES, CONTROL_IDS)
        self.check_offered("play", ["pause"])

    def check_offered(self, screen, offered):
        """Of pause, back and the hint to tap, only these show."""
        shown = [name for name in ("pause", "back", "hint") if self.boxes[name]["shown"]]
        check(shown == offered, "in %s the page offers %r" % (screen, shown))

    def press(self, finger, control, way=None):
        box = self.boxes[control]
        self.touch.down(finger, dpad_point(box, way) if way else centre(box))

    def steer(self, way, velocity, what, seconds=0.45):
        check_steering(self.browser, self.sprites, lambda: self.press("thumb", "dpad", way),
                       lambda: self.touch.up("thumb"), velocity, what, seconds)

    def resting(self):
        return resting_plane(self.browser, self.sprites)


def safe_area(phone):
    safe = phone["safe"]
    return {"left": safe["left"], "top": safe["top"], "right": phone["width"] - safe["right"],
            "bottom": phone["height"] - safe["bottom"]}


def check_layout(boxes, phone, what):
    """Every control inside the safe area, none over another or over the game, the game as large as the stage
    left by the controls allows: beside them on a screen held sideways, above them on one held upright."""
    inner = safe_area(phone)
    shown = ["dpad", "fire", "hint", "canvas"]
    for name in shown:
        box = boxes[name]
        check(box["shown"], "%s: the %s is not shown" % (what, name))
        check(inner["left"] <= box["left"] and box["right"] <= inner["right"] and inner["top"] <= box["top"]
              and box["bottom"] <= inner["bottom"], "%s: the %s at %r is outside the safe area %r"
              % (what, name, box, inner))
    for i, a in enumerate(shown):
        for b in shown[i + 1:]:
            apart = (boxes[a]["right"] <= boxes[b]["left"] or boxes[b]["right"] <= boxes[a]["left"]
                     or boxes[a]["bottom"] <= boxes[b]["top"] or boxes[b]["bottom"] <= boxes[a]["top"])
            check(apart, "%s: the %s and the %s overlap" % (what, a, b))
    canvas, stage = boxes["canvas"], boxes["stage"]
    width, height = canvas["right"] - canvas["left"], canvas["bottom"] - canvas["top"]
    check(abs(width * 3 - height * 4) <= 4, "%s: the game is %gx%g, not 4:3" % (what, width, height))
    room = (stage["right"] - stage["left"], stage["bottom"] - stage["top"])
    check(min(room[0] - width, room[1] - height) <= 1, "%s: the game is %gx%g on a stage of %gx%g"
          % (what, width, height, room[0], room[1]))
    alone = min((inner["right"] - inner["left"]) / 4, (inner["bottom"] - inner["top"]) / 3) ** 2 * 12
    check(width * height >= LEAST_SHARE * alone, "%s: the game is %gx%g, %.0f%% of what the safe area holds"
          % (what, width, height, 100 * width * height / alone))
    if phone["width"] < phone["height"]:
        check(boxes["dpad"]["top"] >= canvas["bottom"] and boxes["fire"]["top"] >= canvas["bottom"],
              "%s: the controls are not below the game" % what)
    else:
        check(boxes["dpad"]["right"] <= canvas["left"] and boxes["fire"]["left"] >= canvas["right"],
              "%s: the d-pad and fire are not on either side of the game" % what)
    labels = {name: boxes[name]["label"] for name in LABELS}
    check(labels == LABELS and sorted(boxes["arrows"]) == ["down", "left", "right", "up"],
          "%s: the controls are named %r and %r" % (what, labels, boxes["arrows"]))


def check_full_size(boxes, phone, orientation):
    """On the usual phone the game spans the safe area's width upright and its height sideways."""
    inner = safe_area(phone)
    canvas = boxes["canvas"]
    if orientation == "portrait":
        spans = (canvas["right"] - canvas["left"], inner["right"] - inner["left"])
    else:
        spans = (canvas["bottom"] - canvas["top"], inner["bottom"] - inner["top"])
    check(abs(spans[0] - spans[1]) <= 1, "%s: the game spans %g of the safe area's %g" % (orientation, *spans))


def play_by_touch(args, orientation):
    sprites = Sprites(args.site)
    menu = read_bmp(args.site + "/menu.bmp")
    with Server(args.site) as server, Browser(args.engine, touch=True) as browser:
        phone = Phone(browser, server, orientation, sprites)
        check_layout(phone.boxes, phone.phone, orientation)
        check_full_size(phone.boxes, phone.phone, orientation)
        phone.check_offered("the title", ["hint"])
        phone.start()

        # Down into the field, then steering and firing at once, with two fingers.
        phone.steer((0, 1), (0, SPEED), "the d-pad's lower part")

        def steer_and_fire():
            phone.press("thumb", "dpad", (1, 0))
            phone.press("finger", "fire")
        check_steering(browser, sprites, steer_and_fire, lambda: phone.touch.up("thumb"), (SPEED, 0),
                       "steering right while firing")
        firing = readings_while(browser, sprites, 0.3)
        phone.touch.up("finger")
        check(any(bullets for _, _, bullets in firing), "steering while firing fired nothing")

        # Each of the eight ways and back again; a finger at the centre steers nowhere.
        for way in DPAD_WAYS:
            for there in (way, (-way[0], -way[1])):
                check_way(browser, sprites, lambda: phone.press("thumb", "dpad", there),
                          lambda: phone.touch.up("thumb"), there, "the d-pad towards %r" % (there,))
        phone.steer((0, 0), (0, 0), "a finger on the d-pad's centre", seconds=0.3)

        # Held fire from the bottom edge, where every shot is seen rising for over a second.
        phone.press("thumb", "dpad", (0, 1))
        time.sleep(0.7)
        phone.touch.up("thumb")
        check_held_fire(browser, sprites, lambda: phone.press("finger", "fire"), lambda: phone.touch.up("finger"))

        plane = phone.resting()
        phone.touch.tap(centre(phone.boxes["pause"]))
        browser.wait_for_line("CMenuState Init")
        browser.poll_canvas(lambda shot: shot.differing_pixels(menu) == 0, "the pause never showed its picture")
        phone.boxes = browser.script(BOXES, CONTROL_IDS)
        phone.check_offered("the pause", ["back"])
        phone.touch.tap(centre(phone.boxes["back"]))
        browser.wait_for_line("CPlayState Resume")
        again = browser.poll_canvas(in_play, "play did not come back after the pause")
        check(sprites.read_play(again)[0] == plane, "after the pause the plane is at %r, not %r"
              % (sprites.read_play(again)[0], plane))


@needs(TOUCH_EMULATION)
def test_touch_layout(args):
    """On phones small and large, held either way, the controls and the game share the safe area without overlap."""
    with Server(args.site) as server, Browser(args.engine, touch=True) as browser:
        for count, phone in enumerate(OTHER_PHONES, 1):
            shown = {**phone, "safe": browser.emulate_phone(phone)}
            browser.open(server.url)
            browser.wait_for_line("CIntroState Init", count=count)
            check_layout(browser.script(BOXES, CONTROL_IDS), shown, "%dx%d" % (phone["width"], phone["height"]))


@needs(TOUCH_EMULATION)
def test_touch_portrait(args):
    """On a phone held upright: the game across the width with its controls below; a tap starts, the d-pad steers
    eight ways at 500 px/s, fire held fires once a second, steering and firing at once, pause and back."""
    play_by_touch(args, "portrait")


@needs(TOUCH_EMULATION)
def test_touch_landscape(args):
    """On a phone held sideways: the game the full height with the d-pad and fire on either side; the same play."""
    play_by_touch(args, "landscape")


SCROLLED = "return [visualViewport.scale, scrollX, scrollY, visualViewport.pageLeft, visualViewport.pageTop]"
SELECT_ALL = "getSelection().selectAllChildren(document.body); return getSelection().toString();"
# Whether the page keeps the long-press menu from showing at the point.
MENU_KEPT = """
const [x, y] = arguments;
const menu = new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: x, clientY: y});
return !document.elementFromPoint(x, y).dispatchEvent(menu);
"""


@needs(TOUCH_EMULATION)
def test_touch_gestures(args):
    """Nothing but the game answers a finger: a pinch (two fingers, or the browser's own gesture), a double tap or a
    swipe, on the game, on the controls or between them, neither zooms nor scrolls the page; nothing on it can be
    selected, and a long press opens no menu."""
    with Server(args.site) as server, Browser(args.engine, touch=True) as browser:
        phone = Phone(browser, server, "portrait", Sprites(args.site))
        boxes = phone.boxes
        between = ((boxes["dpad"]["right"] + boxes["hint"]["left"]) / 2, centre(boxes["dpad"])[1])
        places = [("the game", centre(boxes["canvas"])), ("the d-pad", centre(boxes["dpad"])),
                  ("the hint", centre(boxes["hint"])), ("between the controls", between)]
        touch = phone.touch
        gestures = [("two fingers spreading", lambda point: touch.spread(point)),
                    ("a double tap", lambda point: touch.tap(point, taps=2)),
                    ("a finger dragged up", lambda point: touch.drag(point, -300))]
        if browser.can(GESTURES, "the browser's own pinch and swipe"):
            gestures += [("the browser's pinch", lambda point: touch.pinch(point, 2.5)),
                         ("the browser's swipe", lambda point: touch.swipe(point, -300))]
        for place, point in places:
            for gesture, make in gestures:
                make(point)
                moved = browser.script(SCROLLED)
                check(moved == [1, 0, 0, 0, 0], "after %s on %s the page is zoomed %g and scrolled to %r"
                      % (gesture, place, moved[0], moved[1:]))
            check(browser.script(MENU_KEPT, *point), "a long press on %s opens the browser's menu" % place)
        # Firefox writes a line break between unselectable blocks; no text of the page is in it.
        selected = browser.script(SELECT_ALL)
        check(selected.strip() == "", "on a phone the page lets a finger select %r" % selected)


@needs(TOUCH_EMULATION)
def test_touch_release(args):
    """A finger cancelled, slid off its control, or held while the page is hidden lets its key go; coming back onto
    the d-pad steers again; a finger on the d-pad and a key together hold the arrow until both let go."""
    sprites = Sprites(args.site)
    with Server(args.site) as server, Browser(args.engine, touch=True) as browser:
        phone = Phone(browser, server, "portrait", sprites)
        phone.start()
        phone.steer((1, 1), (SPEED, SPEED), "into the field")
        touch = phone.touch
        stage = centre(phone.boxes["stage"])

        if browser.can(TOUCH_CANCEL, "fingers cancelled"):
            phone.press("thumb", "dpad", (-1, 0))
            phone.press("finger", "fire")
            time.sleep(0.2)
            touch.cancel()
            check_still(browser, sprites, 1.3, "after the fingers were cancelled")

        phone.press("thumb", "dpad", (1, 0))
        time.sleep(0.2)
        touch.move("thumb", stage)
        check_still(browser, sprites, 0.5, "with the finger slid off the d-pad")
        check_way(browser, sprites, lambda: touch.move("thumb", dpad_point(phone.boxes["dpad"], (0, -1))),
                  lambda: touch.move("thumb", dpad_point(phone.boxes["dpad"], (0, 1), CENTRE_REACH)),
                  (0, -1), "back onto the d-pad's upper part")
        touch.up("thumb")

        phone.press("finger", "fire")
        time.sleep(0.2)
        touch.move("finger", stage)
        check_still(browser, sprites, 1.3, "with the finger slid off fire")
        touch.up("finger")

        first = browser.driver.current_window_handle
        phone.press("thumb", "dpad", (-1, 1))
        phone.press("finger", "fire")
        time.sleep(0.2)
        browser.driver.switch_to.new_window("tab")
        time.sleep(0.3)
        browser.driver.switch_to.window(first)
        touch.move("thumb", dpad_point(phone.boxes["dpad"], (-1, 1), STEERING_REACH * 0.9))
        check_still(browser, sprites, 1.3, "after the page was hidden with fingers down, one of them moving")
        browser.key_down("left")
        check_flying(browser, sprites, (-1, 0), "with the key left down, a finger steering left since the page was "
                     "hidden")
        browser.key_up("left")
        touch.up("thumb")
        touch.up("finger")

        for first_off, second_off in (("touch", "key"), ("key", "touch")):
            phone.press("thumb", "dpad", (0, -1))
            browser.key_down("up")
            lift = {"touch": lambda: touch.up("thumb"), "key": lambda: browser.key_up("up")}
            lift[first_off]()
            check_flying(browser, sprites, (0, -1), "with the %s let go and the %s held" % (first_off, second_off))
            lift[second_off]()
            check_still(browser, sprites, 0.3, "with the finger and the key let go")
            check_way(browser, sprites, lambda: phone.press("thumb", "dpad", (0, 1)), lambda: touch.up("thumb"),
                      (0, 1), "back down")


def test_touch_desktop(args):
    """On a desktop with a mouse no touch control shows and the game takes the whole window."""
    with Server(args.site) as server, Browser(args.engine) as browser:
        browser.open(server.url)
        browser.wait_for_line("CIntroState Init")
        boxes = browser.script(BOXES, CONTROL_IDS)
        shown = [name for name in ("dpad", "fire", "pause", "back", "hint") if boxes[name]["shown"]]
        check(not shown, "on a desktop the page shows %r" % shown)
        stage, room = boxes["stage"], boxes["room"]
        check(abs(stage["right"] - stage["left"] - room["width"]) <= 1
              and abs(stage["bottom"] - stage["top"] - room["height"]) <= 1,
              "on a desktop the game's stage is %r of the game area's %r" % (stage, room))


TESTS = {"touch_layout": test_touch_layout, "touch_portrait": test_touch_portrait,
         "touch_landscape": test_touch_landscape, "touch_gestures": test_touch_gestures,
         "touch_release": test_touch_release, "touch_desktop": test_touch_desktop}
