// Gamepads of the standard mapping, read every frame: the d-pad and the left stick steer as the
// arrows, A fires as Space (and starts from the title), Start pauses as M, B and Back act as
// Escape. A pad that goes lets go its keys.
(function () {
  'use strict';
  var keys = window.gameKeys;
  // Share of the stick's travel around its centre that steers nowhere: worn sticks rest off centre.
  var STICK_DEAD_ZONE = 0.3;
  var BUTTONS = { 0: 'space', 1: 'escape', 8: 'escape', 9: 'm', 12: 'up', 13: 'down', 14: 'left', 15: 'right' };
  // index -> {wanted: keys the pad asks for, latched: keys it must let go before they count again,
  //          held: keys it holds for the game}
  var pads = {};
  var ended = document.getElementById('ended');
  var again = document.getElementById('again');
  var polling = false;

  function holder(index) { return 'pad ' + index; }

  function wanted(pad) {
    var asked = keys.directions(pad.axes[0] || 0, pad.axes[1] || 0, STICK_DEAD_ZONE);
    Object.keys(BUTTONS).forEach(function (button) {
      var key = BUTTONS[button];
      if (pad.buttons[button] && pad.buttons[button].pressed && asked.indexOf(key) < 0) asked.push(key);
    });
    return asked;
  }

  function read(pad) {
    var state = pads[pad.index] || (pads[pad.index] = { wanted: [], latched: [], held: [] });
    state.wanted = wanted(pad);
    state.latched = state.latched.filter(function (key) { return state.wanted.indexOf(key) >= 0; });
    var held = state.wanted.filter(function (key) { return state.latched.indexOf(key) < 0; });
    // The end screen answers A as it answers Space: the game starts again.
    if (!ended.hidden && held.indexOf('space') >= 0 && state.held.indexOf('space') < 0) again.click();
    state.held = held;
    keys.hold(holder(pad.index), held);
  }

  function poll() {
    var present = {};
    var list = navigator.getGamepads ? navigator.getGamepads() : [];
    for (var i = 0; i < list.length; i++) {
      var pad = list[i];
      if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
      present[pad.index] = true;
      if (!document.hidden) read(pad);
    }
    Object.keys(pads).forEach(function (index) {
      if (present[index]) return;
      keys.hold(holder(index), []);
      delete pads[index];
    });
    polling = Object.keys(present).length > 0;
    if (polling) requestAnimationFrame(poll);
  }

  // Read only while a pad is there: a phone without one spends nothing on it each frame.
  function startPolling() {
    if (polling) return;
    polling = true;
    requestAnimationFrame(poll);
  }

  // Whatever a pad held when the page lost it stays out until the pad lets it go.
  keys.onReleaseAll(function () {
    Object.keys(pads).forEach(function (index) { pads[index].latched = pads[index].wanted.slice(); });
  });
  // Browsers announce a pad once it has been used; one already announced is there from the start.
  window.addEventListener('gamepadconnected', startPolling);
  startPolling();
})();
