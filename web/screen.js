// Shows the game's 640 × 480 canvas as large as its stage allows, aspect kept and centred, again
// whenever the stage or the screen's pixel density changes. The box is sized and placed on whole
// device pixels, so that every game pixel covers whole screen pixels, drawn without blur.
(function () {
  'use strict';
  // The game's 4:3 in the smallest whole steps of device pixels.
  var STEP_WIDTH = 4, STEP_HEIGHT = 3;
  // Absorbs the rounding of CSS pixels times the density, which may land a hair below a whole step.
  var ROUNDING = 0.001;
  var stage = document.getElementById('stage');
  var canvas = document.getElementById('canvas');
  // Its context is asked for first here, drawn by the CPU: WebKitGTK 2.54 smooths a canvas it
  // accelerates when it is scaled, whatever image-rendering says, and the game reads pixels back.
  canvas.getContext('2d', { willReadFrequently: true });

  // The emscripten runtime resets the canvas's own width and height styles, so the sizes travel in
  // properties of its own that the style sheet applies.
  function place(name, devicePixels, ratio) {
    canvas.style.setProperty(name, devicePixels / ratio + 'px');
  }

  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var box = stage.getBoundingClientRect();
    var steps = Math.floor(Math.min(box.width * ratio / STEP_WIDTH, box.height * ratio / STEP_HEIGHT) + ROUNDING);
    steps = Math.max(steps, 1);
    var width = steps * STEP_WIDTH, height = steps * STEP_HEIGHT;
    // Centred, then moved to the nearest whole device pixel of the screen, wherever the stage starts.
    var left = Math.round(box.left * ratio + (box.width * ratio - width) / 2) - box.left * ratio;
    var top = Math.round(box.top * ratio + (box.height * ratio - height) / 2) - box.top * ratio;
    place('--width', width, ratio);
    place('--height', height, ratio);
    place('--left', left, ratio);
    place('--top', top, ratio);
    canvas.dataset.placed = '';
  }

  // A new density (a move to another screen, a zoom) does not always resize the stage. Safari before
  // 14 tells of it only through the older addListener; a browser with neither tells of none, and the
  // game is placed again when the window is resized.
  function watchDensity() {
    var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    var modern = typeof query.addEventListener === 'function';
    if (!modern && typeof query.addListener !== 'function') {
      window.addEventListener('resize', fit);
      return;
    }
    var changed = function () {
      if (modern) query.removeEventListener('change', changed); else query.removeListener(changed);
      fit();
      watchDensity();
    };
    if (modern) query.addEventListener('change', changed); else query.addListener(changed);
  }

  // A resized window, a turned device and a stage that makes room for controls all resize the stage.
  // Without ResizeObserver (Safari before 13.1) the window's resizes, which come with each, tell.
  function watchStage() {
    if (typeof window.ResizeObserver === 'function') new window.ResizeObserver(fit).observe(stage);
    else window.addEventListener('resize', fit);
  }

  // Placed first, so that the game shows even where watching for changes fails.
  fit();
  watchStage();
  watchDensity();
})();
