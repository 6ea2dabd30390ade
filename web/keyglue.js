// The on-screen controls and gamepads press the game's keys through the very path the keyboard
// takes: a key event handed to the SDL layer with the DOM key code it reads. Linked with
// --js-library; the page calls it as Module.gameKey('keydown' or 'keyup', keyCode).
mergeInto(LibraryManager.library, {
  skirmora_game_key__deps: ['$SDL'],
  skirmora_game_key__postset: "Module['gameKey'] = _skirmora_game_key;",
  skirmora_game_key: function(type, keyCode) {
    SDL.receiveEvent({ type: type, keyCode: keyCode, preventDefault: function() {} });
  },
});
