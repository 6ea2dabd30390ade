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

  // The library's IMG_Load draws from emscripten's own store of preloaded images, whose place
  // changed from release to release; this one draws the picture web/startup.js decoded. A missing
  // file fails as on the desktop, and one the browser could not decode says so.
  IMG_Load__deps: ['$SDL', '$FS', '$skirmoraSetError', 'SDL_LockSurface'],
  IMG_Load: function(filename) {
    var name = UTF8ToString(filename);
    var file = FS.analyzePath(name);
    if (!file.exists) {
      skirmoraSetError("Couldn't open " + name);
      return 0;
    }
    var picture = skirmoraDecoded[file.path];
    if (!picture) {
      skirmoraSetError('the browser cannot decode ' + name + ' as a picture');
      return 0;
    }
    var surf = SDL.makeSurface(picture.width, picture.height, 0, false, 'load:' + file.path);
    var data = SDL.surfaces[surf];
    data.ctx.globalCompositeOperation = 'copy';
    data.ctx.drawImage(picture, 0, 0);
    data.ctx.globalCompositeOperation = 'source-over';
    // Locking copies the drawing into the surface's pixels, which the game reads; it stays unlocked.
    _SDL_LockSurface(surf);
    data.locked--;
    return surf;
  },

  // The game sleeps once a frame; in the browser that sleep lasts until the display's next
  // frame, so the game runs at the display's rate and the page stays responsive.
  // Sleeping unwinds the game's stack, which the compiled code allows only in calls it knows may
  // sleep: newer emscripten learns that from __async, Debian 12's lists SDL_Delay among them itself.
  SDL_Delay__deps: ['$Asyncify'],
  SDL_Delay__async: true,
  SDL_Delay: function(delay) {
    Asyncify.handleSleep(function(wakeUp) {
      requestAnimationFrame(function() { wakeUp(); });
    });
  },
});
