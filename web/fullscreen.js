// Full screen for the whole game area (the stage, the on-screen controls, the notices), by its
// button or the F key, which the game does not read. Where the browser lets the page keep Escape
// in full screen (the Keyboard Lock API), Escape reaches the game as always and holding it leaves
// full screen, as the browser itself tells the player; elsewhere a single Escape leaves full screen
// and the game never sees it, so it does not also end the game.
(function () {
  'use strict';
  var F = 70, ESCAPE = 27;
  var game = document.getElementById('game');
  var button = document.getElementById('fullscreen');
  var canvas = document.getElementById('canvas');
  var request = game.requestFullscreen || game.webkitRequestFullscreen;
  // Whether Escape now goes to the page rather than to the browser.
  var escapeLocked = false;
  // From the Escape that leaves full screen to its release.
  var escapeLeaving = false;

  // Without the API (Safari on the iPhone) no control is offered.
  if (!request || !(document.fullscreenEnabled || document.webkitFullscreenEnabled)) return;

  function current() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }

  function refused(error) {
    console.warn('skirmora: the browser refused full screen: ' + (error && error.message));
  }

  function toggle() {
    var result = current() ? (document.exitFullscreen || document.webkitExitFullscreen).call(document)
                           : request.call(game);
    // Older WebKit answers nothing; the others a promise that a refusal rejects.
    if (result && result.catch) result.catch(refused);
  }

  function changed() {
    var on = current() !== null;
    var keyboard = navigator.keyboard;
    button.setAttribute('aria-pressed', String(on));
    escapeLocked = false;
    if (on && keyboard && keyboard.lock) {
      keyboard.lock(['Escape']).then(function () { escapeLocked = current() !== null; }, function () {});
    } else if (!on && keyboard && keyboard.unlock) {
      keyboard.unlock();
    }
  }

  function plain(event) {
    return !(event.ctrlKey || event.altKey || event.metaKey || event.shiftKey);
  }

  // In full screen without the lock, Escape is the browser's: it leaves full screen, and neither it, its
  // repeats nor its release reach the game. (WebKit leaves on the press and shows the page only the release.)
  function leavesFullScreen(event) {
    return event.keyCode === ESCAPE && (escapeLeaving || (current() !== null && !escapeLocked));
  }

  function onKey(event) {
    if (event.keyCode === F && plain(event)) {
      if (event.type === 'keydown' && !event.repeat) toggle();
      return;
    }
    if (!leavesFullScreen(event)) return;
    event.preventDefault();
    event.stopPropagation();
    escapeLeaving = event.type === 'keydown';
    if (escapeLeaving && current()) toggle();
  }

  button.addEventListener('click', function () {
    toggle();
    // The keyboard stays with the game rather than with the button.
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', changed);
  document.addEventListener('webkitfullscreenchange', changed);
  // Ahead of the game's input layer, which listens on the document.
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('keyup', onKey, true);
  button.hidden = false;
})();
