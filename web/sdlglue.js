// Where emscripten's built-in SDL 1.2 falls short of what the game relies on, and how a frame
// is paced in the browser. Linked with --js-library; each entry replaces the library's own.
mergeInto(LibraryManager.library, {
  // The reason SDL_GetError hands out next (the library keeps only its own "unknown" one).
  // stringToNewUTF8 is the name both Debian 12's and 13's emscripten know; 13's dropped allocateUTF8.
  $skirmoraSetError__deps: ['$SDL', '$stringToNewUTF8'],
  $skirmoraSetError: function(message) {
    if (SDL.errorMessage) _free(SDL.errorMessage);
    SDL.errorMessage = stringToNewUTF8(message);
  },

  // Missing from the library: every surface it makes already has the screen's format.
  SDL_DisplayFormat__deps: ['SDL_ConvertSurface'],
  SDL_DisplayFormat: function(surf) {
    return _SDL_ConvertSurface(surf);
  },

  // The library ignores colour keys; pixels of the key colour become transparent instead,
  // once, when the key is set, so blits stay plain canvas draws.
  SDL_SetColorKey__deps: ['$SDL'],
  SDL_SetColorKey: function(surf, flag, key) {
    // Any flag turns the key on: SDL_SRCCOLORKEY here, SDL_TRUE in the newer headers' terms.
    var data = SDL.surfaces[surf];
    if (!data || !flag) return 0;
    // SDL_MapRGB of this library packs red, green and blue from the lowest byte up.
    var red = key & 0xff, green = (key >> 8) & 0xff, blue = (key >> 16) & 0xff;
    var image = data.ctx.getImageData(0, 0, data.width, data.height);
    var pixels = image.data;
    for (var i = 0; i < pixels.length; i += 4) {
      if (pixels[i] === red && pixels[i + 1] === green && pixels[i + 2] === blue) pixels[i + 3] = 0;
    }
    data.ctx.putImageData(image, 0, 0);
    return 0;
  },

  // The library's SDL_RWFromFile opens anything, so a missing file surfaced later as an unknown
  // error. It fails here as on the desktop, and says why a picture the browser could not
  // decode will not load.
  SDL_RWFromFile__deps: ['$SDL', '$FS', '$PATH_FS', '$skirmoraSetError'],
  SDL_RWFromFile: function(_name) {
    var name = UTF8ToString(_name);
    if (!FS.analyzePath(name).exists) {
      skirmoraSetError("Couldn't open " + name);
      return 0;
    }
    var mimetype = Browser.getMimetype(name);
    if (mimetype && mimetype.indexOf('image/') === 0 && !skirmoraDecodedPictures()[PATH_FS.resolve(name)]) {
      skirmoraSetError('the browser cannot decode ' + name + ' as a picture');
    }
    var id = SDL.rwops.length;
    SDL.rwops.push({ filename: name, mimetype: mimetype });
    return id;
  },

  // The library's version dropped the reserved entry 0 once every stream was freed, and the next
  // stream then got id 0, which reads as null.
  SDL_FreeRW__deps: ['$SDL'],
  SDL_FreeRW: function(rwopsID) {
    SDL.rwops[rwopsID] = null;
    while (SDL.rwops.length > 1 && SDL.rwops[SDL.rwops.length - 1] === null) {
      SDL.rwops.pop();
    }
  },

  // A stream that could not be opened is null; the library's version would read from it.
  IMG_Load__deps: ['IMG_Load_RW', 'SDL_RWFromFile'],
  IMG_Load: function(filename) {
    var rwops = _SDL_RWFromFile(filename);
    return rwops ? _IMG_Load_RW(rwops, 1) : 0;
  },

  // The game sleeps once a frame; in the browser that sleep lasts until the display's next
  // frame, so the game runs at the display's rate and the page stays responsive.
  SDL_Delay__deps: ['$Asyncify'],
  SDL_Delay: function(delay) {
    Asyncify.handleSleep(function(wakeUp) {
      requestAnimationFrame(function() { wakeUp(); });
    });
  },
});
