"""Play as the page shows it, read from the canvas by the page's own clock: the plane and the shots
over a while, the speeds fitted to them and the shots' intervals, judged as a player would."""

import math
import time

from browser import check
from xsession import BULLET_SPEED, FIRE_INTERVAL

SPEED_SLACK = 0.05  # share of a fitted speed
# Seconds a shot's departure may be misjudged, besides a frame either way (a shot is seen moving only from frame to
# frame) and the frame it waits for after its second is up.
INTERVAL_SLACK = 0.06
INTERVAL_FRAMES = 2
# Counts the page's animation frames from now on, to compare the game's rate with; one count a page.
COUNT_FRAMES = """
window.testFrames = {count: 0, since: performance.now()};
if (!window.testFramesCounted) {
  window.testFramesCounted = true;
  (function tick() { window.testFrames.count++; requestAnimationFrame(tick); })();
}
"""
FRAME_RATE = "return window.testFrames.count / ((performance.now() - window.testFrames.since) / 1000);"
SETTLE = 40  # pixels: the most the plane goes on once its key is let go, a frame or two on a busy machine
WAY_STEP = 30  # pixels: the least a short steer moves the plane along an axis it steers


def slope(points):
    """Least-squares slope of (t, value) points."""
    n = len(points)
    check(n >= 3, "too few readings to measure a speed: %r" % points)
    mt = sum(t for t, _ in points) / n
    mv = sum(v for _, v in points) / n
    return sum((t - mt) * (v - mv) for t, v in points) / sum((t - mt) ** 2 for t, _ in points)


def check_speed(measured, expected, what):
    check(abs(measured - expected) <= SPEED_SLACK * abs(expected),
          "%s: %.1f px/s, expected %.0f" % (what, measured, expected))


def resting_plane(browser, sprites):
    return sprites.resting_plane(browser.canvas)


def readings_while(browser, sprites, seconds):
    """(time, plane, bullets) of play for the given time, read as fast as the page gives them."""
    readings = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        shot = browser.canvas()
        plane, bullets = sprites.read_play(shot)
        readings.append((shot.taken, plane, bullets))
    return readings


def check_shots(readings, plane, nose_x, nose_y, pressed, frame):
    """Every shot leaves the nose, rises at 400 px/s, and the shots follow each other a second apart, give or take
    the display's frame (seconds) they wait for."""
    shots = []  # each: [(time, height)], grouped by when a bullet at 400 px/s would have left the nose
    for taken, here, bullets in readings:
        check(here == plane, "the plane moved to %r while it only fired" % (here,))
        for x, y in bullets:
            # One cut by the top edge is placed by what is left of it, which may be narrower.
            check(x == nose_x or y < 0, "a bullet at x %d, the plane's nose is at %d" % (x, nose_x))
            left = taken - (nose_y - y) / BULLET_SPEED
            group = next((shot for shot in shots if abs(shot[0][2] - left) < 0.3), None)
            if group is None:
                group = []
                shots.append(group)
            group.append((taken, y, left))
    check(len(shots) >= 3, "%.1f s of held Space fired %d shots" % (readings[-1][0] - pressed, len(shots)))
    departures = []
    for shot in shots:
        track = [(t, y) for t, y, _ in shot if y >= 0]
        if len(track) < 3:
            continue
        speed = slope(track)
        check_speed(speed, -BULLET_SPEED, "a shot rising")
        t0, y0 = track[0]
        departures.append(t0 - (nose_y - y0) / -speed)
    check(departures[0] - pressed < FIRE_INTERVAL, "the first shot left %.2f s after Space"
          % (departures[0] - pressed))
    gaps = [later - earlier for earlier, later in zip(departures, departures[1:])]
    check(len(gaps) >= 2 and all(abs(gap - FIRE_INTERVAL) <= INTERVAL_SLACK + INTERVAL_FRAMES * frame for gap in gaps),
          "shots left %r s apart, the display showing a frame every %.3f s" % (gaps, frame))


def check_steering(browser, sprites, start, stop, velocity, what, seconds=0.45):
    """From where it rests, the plane flies at the velocity (px/s on each axis) while start() .. stop() steer."""
    rest = resting_plane(browser, sprites)
    start()
    flight = readings_while(browser, sprites, seconds)
    stop()
    moved = [(t, plane) for t, plane, _ in flight if plane != rest]
    for axis, speed in enumerate(velocity):
        track = [(t, plane[axis]) for t, plane in moved]
        if speed == 0:
            check(all(value == rest[axis] for _, value in track),
                  "%s: the plane went from %r to %r" % (what, rest, moved[-1][1] if moved else rest))
        else:
            check_speed(slope(track), speed, "%s, along %s" % (what, "xy"[axis]))


def check_held_fire(browser, sprites, press, release, seconds=2.7):
    """While press() .. release() hold fire the plane at rest fires once a second from its nose."""
    plane = resting_plane(browser, sprites)
    nose_x = plane[0] + sprites.plane_size[0] // 2 - sprites.bullet.width // 2
    nose_y = plane[1] - sprites.bullet.height
    browser.script(COUNT_FRAMES)
    press()
    pressed = browser.canvas().taken
    firing = readings_while(browser, sprites, seconds)
    release()
    check_shots(firing, plane, nose_x, nose_y, pressed, 1 / browser.script(FRAME_RATE))


def check_moved(before, after, signs, what):
    moved = (after[0] - before[0], after[1] - before[1])
    check(all((sign == 0 and step == 0) or step * sign >= WAY_STEP for sign, step in zip(signs, moved)),
          "%s: the plane went from %r to %r, not the way %r" % (what, before, after, signs))


def check_way(browser, sprites, start, stop, signs, what, timeout=5):
    """A steer, start() .. stop(), moves the plane from rest the way of signs (-1, 0 or 1 on each axis). It is held
    only until the plane has gone a little way, so that the plane stays near where it was, however busy the machine."""
    rest = resting_plane(browser, sprites)
    start()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        here = sprites.read_play(browser.canvas())[0]
        if any(abs(here[axis] - rest[axis]) >= WAY_STEP for axis in (0, 1)):
            break
    stop()
    check_moved(rest, resting_plane(browser, sprites), signs, what)


def check_flying(browser, sprites, signs, what, seconds=0.2):
    """The plane flies on the way of signs for a while."""
    before = sprites.read_play(browser.canvas())[0]
    time.sleep(seconds)
    check_moved(before, sprites.read_play(browser.canvas())[0], signs, what)


def check_still(browser, sprites, seconds, what):
    """The plane comes to rest at once, and stays there with no new shot leaving, for the given time."""
    now = sprites.read_play(browser.canvas())[0]
    plane = resting_plane(browser, sprites)
    check(abs(plane[0] - now[0]) + abs(plane[1] - now[1]) <= SETTLE,
          "%s: the plane flew on from %r to %r" % (what, now, plane))
    lowest = None  # shots only rise: one below every shot of the reading before has just left
    for _, here, bullets in readings_while(browser, sprites, seconds):
        check(here == plane, "%s: the plane moved from %r to %r" % (what, plane, here))
        heights = [y for _, y in bullets]
        check(lowest is None or all(y <= lowest for y in heights), "%s: a shot left" % what)
        lowest = max(heights, default=-math.inf)


def pause_resume_and_end(browser):
    """M pauses, Escape brings play back and Escape again ends the game, each answered by its state's line."""
    browser.key("m")
    browser.wait_for_line("CMenuState Init")
    browser.key("escape")
    browser.wait_for_line("CPlayState Resume")
    browser.key("escape")
    browser.wait_for_line("CGameEngine Cleanup")
