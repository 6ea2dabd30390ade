// Runs inside the game's module. Before main it fetches the six pictures that sit beside the page
// into the working directory and decodes each itself, as the browser's own image, for IMG_Load
// (web/sdlglue.js) to draw; a picture that cannot be fetched is left out, and the game says which
// one is missing. Then it starts main and tells the page, through Module.onGameEnd, when and how the
// game ended, and, through Module.onLoadingLeft, how many of its parts are still to arrive.
var skirmoraPictures = ['intro.bmp', 'menu.bmp', 'playerplane.bmp', 'enemyplane1.bmp',
                        'bullets.bmp', 'explode_7.bmp'];

// The pictures the browser decoded, by their path in the file system. Kept here rather than in
// emscripten's own store of preloaded images, whose place changed from release to release.
var skirmoraDecoded = {};

// The game's code, then each picture. Counted here: emscripten's own run dependencies include the
// WebAssembly in Debian 12's and 13's emscripten and not in 6.x.
var skirmoraLeft = 1 + skirmoraPictures.length;
function skirmoraArrived() {
  skirmoraLeft--;
  if (Module['onLoadingLeft']) Module['onLoadingLeft'](skirmoraLeft);
}
if (Module['onLoadingLeft']) Module['onLoadingLeft'](skirmoraLeft);

function skirmoraDecode(name, bytes) {
  return new Promise(function(resolve) {
    var url = URL.createObjectURL(new Blob([bytes], { type: 'image/bmp' }));
    var picture = new Image();
    picture.onload = function() {
      URL.revokeObjectURL(url);
      // Firefox "decodes" a bitmap without a width to a picture of no pixels, which no canvas can draw.
      if (picture.width && picture.height) skirmoraDecoded['/' + name] = picture;
      resolve();
    };
    // Not decodable by the browser: the file is still there for the game to read and refuse.
    picture.onerror = function() {
      URL.revokeObjectURL(url);
      resolve();
    };
    picture.src = url;
  });
}

function skirmoraFetchPicture(name) {
  var dependency = 'picture ' + name;
  addRunDependency(dependency);
  fetch(name, { cache: 'no-cache' }).then(function(response) {
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response.arrayBuffer();
  }).then(function(buffer) {
    var bytes = new Uint8Array(buffer);
    FS.createDataFile('/', name, bytes, true, false);
    return skirmoraDecode(name, bytes);
  }).catch(function(error) {
    console.warn('skirmora: could not download ' + name + ': ' + error.message);
  }).then(function() {
    skirmoraArrived();
    removeRunDependency(dependency);
  });
}

// The frame loop's sleep unwinds main on every frame, so the runtime would never learn that main
// returned; run as an asynchronous call, main's result arrives when the game has really ended.
function skirmoraStart() {
  var ended = function(status) {
    if (Module['onGameEnd']) Module['onGameEnd'](status);
  };
  ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }).then(ended, function(error) {
    err('skirmora: the game stopped: ' + error);
    ended(1);
  });
}

Module['noInitialRun'] = true;
// Every emscripten runs preRun once the game's code has arrived.
Module['preRun'] = (Module['preRun'] || []).concat(function() {
  skirmoraArrived();
  skirmoraPictures.forEach(skirmoraFetchPicture);
});
Module['postRun'] = (Module['postRun'] || []).concat(skirmoraStart);
