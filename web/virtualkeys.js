// The game's keys as the keyboard, the touch controls and gamepads hold them together. A key is
// pressed for the game when its first holder takes it and released when its last one lets go,
// so no source's release drops a key another still holds. When the page loses focus or is
// hidden, every holder lets go at once.
(function () {
  'use strict';
  // The DOM key codes the SDL layer reads, of the keys the game reads.
  var CODES = { up: 38, down: 40, left: 37, right: 39, space: 32, m: 77, escape: 27 };
  var KEYBOARD = 'keyboard';
  // Steering by a direction, counter-clockwise from right in steps of 45 degrees (y grows downwards).
  var SECTORS = [['right'], ['up', 'right'], ['up'], ['up', 'left'], ['left'], ['down', 'left'],
                 ['down'], ['down', 'right']];
  var holders = {};  // key -> {holder: true}
  var keyOfCode = {};
  var releaseListeners = [];
  var changeListeners = [];
  Object.keys(CODES).forEach(function (key) {
    holders[key] = {};
    keyOfCode[CODES[key]] = key;
  });

  function heldBy(key, except) {
    return Object.keys(holders[key]).some(function (holder) { return holder !== except; });
  }

  function send(type, key) {
    if (window.Module && Module.gameKey) Module.gameKey(type, CODES[key]);
  }

  function changed() {
    changeListeners.forEach(function (listener) { listener(); });
  }

  function press(holder, key) {
    if (holders[key][holder]) return;
    var first = !heldBy(key);
    holders[key][holder] = true;
    if (first) send('keydown', key);
    changed();
  }

  function release(holder, key) {
    if (!holders[key][holder]) return;
    delete holders[key][holder];
    if (!heldBy(key)) send('keyup', key);
    changed();
  }

  // The holder now holds exactly these keys.
  function hold(holder, keys) {
    Object.keys(CODES).forEach(function (key) {
      if (keys.indexOf(key) >= 0) press(holder, key);
      else release(holder, key);
    });
  }

  function releaseAll() {
    Object.keys(CODES).forEach(function (key) {
      if (!heldBy(key)) return;
      holders[key] = {};
      send('keyup', key);
    });
    releaseListeners.forEach(function (listener) { listener(); });
    changed();
  }

  // The arrows that steer towards (x, y), none inside the dead zone around the centre.
  function directions(x, y, deadZone) {
    if (Math.sqrt(x * x + y * y) < deadZone) return [];
    var sector = Math.round(Math.atan2(-y, x) / (Math.PI / 4));
    return SECTORS[(sector + SECTORS.length) % SECTORS.length].slice();
  }

  // The keyboard reaches the game by itself; it is counted here as one more holder, and its press
  // or release is kept from the game while another holder has the key.
  function keyboard(event) {
    var key = keyOfCode[event.keyCode];
    if (key === undefined) return;
    var others = heldBy(key, KEYBOARD);
    if (event.type === 'keydown') holders[key][KEYBOARD] = true;
    else delete holders[key][KEYBOARD];
    if (others) {
      event.stopImmediatePropagation();
      event.preventDefault();
    }
    changed();
  }

  // On the document, capturing: after the page's own filter on the window, before the SDL layer.
  document.addEventListener('keydown', keyboard, true);
  document.addEventListener('keyup', keyboard, true);
  window.addEventListener('blur', releaseAll);
  window.addEventListener('pagehide', releaseAll);
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) releaseAll();
  });

  window.gameKeys = {
    hold: hold,
    // A press and its release at once, as a tap on a key.
    tap: function (holder, key) {
      press(holder, key);
      release(holder, key);
    },
    held: function (key) { return heldBy(key); },
    directions: directions,
    onReleaseAll: function (listener) { releaseListeners.push(listener); },
    onChange: function (listener) { changeListeners.push(listener); },
  };
})();
