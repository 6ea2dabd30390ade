// The browser keeps every key the game does not read, so F5, F11, F12, Ctrl+R, Ctrl+plus and the
// like work on the page. The game's input layer cancels the default of every key it hears, so
// those keys are stopped on their way to it; the game's own keys still reach it alone and never
// scroll the page. A held key repeats its press in the browser but not on the desktop, where SDL
// sends one press a hold (the game never asks for repeats): repeats are kept from the game, so a
// held Escape resumes from the pause and stops there, and one that WebKit took to leave full
// screen does not go on to end the game.
(function () {
  'use strict';
  // Space, Escape, M and the four arrows, by the key codes the game's input layer reads.
  var GAME_KEYS = [32, 27, 77, 37, 38, 39, 40];

  function forTheGame(event) {
    // Typed text (keypress) is the browser's: the game never asks for it.
    if (event.type === 'keypress' || GAME_KEYS.indexOf(event.keyCode) < 0) return false;
    // A release always reaches the game, so that a key held when Ctrl went down is let go.
    if (event.type === 'keyup') return true;
    return !(event.ctrlKey || event.altKey || event.metaKey);
  }

  // Ahead of the input layer, which listens on the document.
  function sort(event) {
    if (forTheGame(event) && event.repeat) event.preventDefault();
    if (!forTheGame(event) || event.repeat) event.stopPropagation();
  }

  window.addEventListener('keydown', sort, true);
  window.addEventListener('keyup', sort, true);
  window.addEventListener('keypress', sort, true);
})();
