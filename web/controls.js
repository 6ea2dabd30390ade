// The touch controls: a d-pad of eight directions, fire, pause and back, each holding the game's
// keys while a finger is on it; on the title a tap on the game starts play. Shown by the style
// sheet only where the pointer is a finger; every finger counts on its own.
(function () {
  'use strict';
  var keys = window.gameKeys;
  var controls = document.getElementById('controls');
  var stage = document.getElementById('stage');
  var game = document.getElementById('game');
  var dpad = document.getElementById('dpad');
  var buttons = ['fire', 'pause', 'back'].map(function (id) { return document.getElementById(id); });
  // Share of the d-pad's radius around its centre that steers nowhere.
  var DPAD_DEAD_ZONE = 0.25;
  // The screen the game shows, told by its progress lines; it decides which buttons are offered.
  var SCREENS = { 'CIntroState Init': 'title', 'CPlayState Init': 'play', 'CPlayState Resume': 'play',
                  'CPlayState Pause': 'pause', 'CGameEngine Cleanup': 'ended' };
  var fingers = {};  // pointerId -> the control it came down on
  // As in the style sheet: a finger for a pointer, and nothing that hovers.
  var touchScreen = window.matchMedia('(hover: none) and (pointer: coarse)');

  function holder(pointerId) { return 'touch ' + pointerId; }

  // The keys a finger at (x, y) holds on its control: none once it has slid off.
  function keysAt(control, x, y) {
    var box = control.getBoundingClientRect();
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return [];
    if (control !== dpad) return [control.dataset.key];
    var half = box.width / 2;
    return keys.directions((x - box.left - half) / half, (y - box.top - half) / half, DPAD_DEAD_ZONE);
  }

  function fingerDown(event) {
    event.preventDefault();
    var control = event.currentTarget;
    // Its moves keep coming here when it slides off, so that the slide releases its keys.
    control.setPointerCapture(event.pointerId);
    fingers[event.pointerId] = control;
    fingerMoved(event);
  }

  function fingerMoved(event) {
    var control = fingers[event.pointerId];
    if (control) keys.hold(holder(event.pointerId), keysAt(control, event.clientX, event.clientY));
  }

  function fingerGone(event) {
    if (!fingers[event.pointerId]) return;
    delete fingers[event.pointerId];
    keys.hold(holder(event.pointerId), []);
  }

  [dpad].concat(buttons).forEach(function (control) {
    control.addEventListener('pointerdown', fingerDown);
    control.addEventListener('pointermove', fingerMoved);
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (type) {
      control.addEventListener(type, fingerGone);
    });
  });

  // Once every key has been let go, a finger still down holds nothing until it comes down again.
  keys.onReleaseAll(function () { fingers = {}; });

  keys.onChange(function () {
    Array.prototype.forEach.call(dpad.children, function (arrow) {
      arrow.classList.toggle('held', keys.held(arrow.dataset.key));
    });
    buttons.forEach(function (button) { button.classList.toggle('held', keys.held(button.dataset.key)); });
  });

  stage.addEventListener('pointerdown', function (event) {
    if (event.pointerType !== 'mouse' && controls.dataset.screen === 'title') keys.tap('tap', 'space');
  });

  // No scrolling, zooming, selecting or long-press menu on the game. The game reads no touches:
  // kept from the SDL layer, they would only queue ahead of the keys, which it takes one a frame.
  function noGesture(event) {
    event.stopPropagation();
    if (event.cancelable) event.preventDefault();
  }
  // On boxes of their own: the browser finds blocking touch listeners by the boxes they cover.
  [stage, dpad, document.getElementById('buttons')].forEach(function (area) {
    ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
      area.addEventListener(type, noGesture, { capture: true, passive: false });
    });
  });
  // Safari's own pinch, and a pinch the browser hands the page as a wheel turned with Ctrl, on the
  // game area of a touch screen while the game is on: the end screen zooms for reading.
  var ended = document.getElementById('ended');
  function noZoom(event) {
    if (ended.hidden && touchScreen.matches && (event.type !== 'wheel' || event.ctrlKey)) noGesture(event);
  }
  game.addEventListener('gesturestart', noZoom, { passive: false });
  game.addEventListener('wheel', noZoom, { passive: false });
  game.addEventListener('contextmenu', function (event) {
    if (touchScreen.matches) event.preventDefault();
  });

  var print = window.Module.print;
  window.Module.print = function (line) {
    print(line);
    if (SCREENS[line]) controls.dataset.screen = SCREENS[line];
  };
})();
