// Runs inside the game's module. Before main it fetches the six pictures that sit beside the page
// into the working directory, decoded by the browser on the way so that IMG_Load finds them; a
// picture that cannot be fetched is left out, and the game says which one is missing. Then it
// starts main and tells the page, through Module.onGameEnd, when and how the game ended.
var skirmoraPictures = ['intro.bmp', 'menu.bmp', 'playerplane.bmp', 'enemyplane1.bmp',
                        'bullets.bmp', 'explode_7.bmp'];

// The pictures the browser decoded, by path: Debian 12's emscripten keeps them on the module,
// Debian 13's in the module's own scope.
function skirmoraDecodedPictures() {
  return typeof preloadedImages !== 'undefined' ? preloadedImages : Module['preloadedImages'];
}

function skirmoraFetchPicture(name) {
  var dependency = 'picture ' + name;
  addRunDependency(dependency);
  var done = function() { removeRunDependency(dependency); };
  fetch(name, { cache: 'no-cache' }).then(function(response) {
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response.arrayBuffer();
  }).then(function(buffer) {
    var bytes = new Uint8Array(buffer);
    FS.createPreloadedFile('/', name, bytes, true, false, function() {
      // Firefox "decodes" a bitmap without a width to a picture of no pixels, which no canvas can draw.
      var decoded = skirmoraDecodedPictures(), picture = decoded['/' + name];
      if (!(picture.width && picture.height)) delete decoded['/' + name];
      done();
    }, function() {
      // Not decodable by the browser: the file is still there for the game to read and refuse.
      FS.createDataFile('/', name, bytes, true, false);
      done();
    });
  }).catch(function(error) {
    console.warn('skirmora: could not download ' + name + ': ' + error.message);
    done();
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
Module['preRun'] = (Module['preRun'] || []).concat(function() {
  skirmoraPictures.forEach(skirmoraFetchPicture);
});
Module['postRun'] = (Module['postRun'] || []).concat(skirmoraStart);
