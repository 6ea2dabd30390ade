// A gamepad of the standard mapping, scripted by the tests in place of the browser's own. Loaded before the
// page's scripts; the tests call testPad.connect(), .press(button), .release(button), .stick(x, y), .disconnect().
(function () {
  'use strict';
  var BUTTONS = 17, AXES = 4;
  var pad = null;

  function button(pressed) { return { pressed: pressed, touched: pressed, value: pressed ? 1 : 0 }; }

  function changed() { pad.timestamp = performance.now(); }

  // As a browser tells the page of a pad that comes or goes.
  function announce(type, gamepad) {
    var event = new Event(type);
    event.gamepad = gamepad;
    window.dispatchEvent(event);
  }

  Object.defineProperty(navigator, 'getGamepads', {
    configurable: true,
    value: function () { return [pad, null, null, null]; },
  });

  window.testPad = {
    connect: function () {
      pad = { id: 'Scripted pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
              timestamp: performance.now(), axes: [], buttons: [] };
      for (var i = 0; i < BUTTONS; i++) pad.buttons.push(button(false));
      for (var j = 0; j < AXES; j++) pad.axes.push(0);
      announce('gamepadconnected', pad);
    },
    press: function (index) { pad.buttons[index] = button(true); changed(); },
    release: function (index) { pad.buttons[index] = button(false); changed(); },
    stick: function (x, y) { pad.axes[0] = x; pad.axes[1] = y; changed(); },
    disconnect: function () {
      var gone = pad;
      gone.connected = false;
      pad = null;
      announce('gamepaddisconnected', gone);
    },
  };
})();
