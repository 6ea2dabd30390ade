// The page around the game: loading indicator, scaling, keyboard, the end of a run.
(function () {
  'use strict';
  var WIDTH = 640, HEIGHT = 480;
  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var loadingDetail = document.getElementById('loading-detail');
  var ended = document.getElementById('ended');
  var endedReason = document.getElementById('ended-reason');
  // The game's own line about what went wrong, shown when the run ends.
  var problem = null;

  var stage = document.getElementById('stage');
  // Whole steps when the stage is large enough, otherwise the fitting size, drawn without blur.
  function fit() {
    var fitting = Math.min(stage.clientWidth / WIDTH, stage.clientHeight / HEIGHT);
    var scale = fitting >= 1 ? Math.floor(fitting) : fitting;
    document.documentElement.style.setProperty('--scale', String(scale));
  }

  function showEnd(status) {
    loading.hidden = true;
    if (problem !== null) {
      endedReason.textContent = problem;
      endedReason.hidden = false;
    }
    document.getElementById('ended-title').textContent =
      status === 0 ? 'The game has ended.' : 'The game has ended because of a problem:';
    ended.hidden = false;
    document.getElementById('again').focus();
  }

  function startAgain() { location.reload(); }

  // The game's input layer takes every key from the page (so arrows and Space never scroll it),
  // the end screen's button included: once the game has ended the page answers Enter and Space.
  window.addEventListener('keydown', function (event) {
    if (!ended.hidden && (event.key === 'Enter' || event.key === ' ')) startAgain();
  }, true);
  document.getElementById('again').addEventListener('click', startAgain);
  window.addEventListener('resize', fit);
  fit();
  canvas.focus();

  window.Module = {
    canvas: canvas,
    print: function (line) { console.log(line); },
    printErr: function (line) {
      console.error(line);
      if (line.indexOf('skirmora: ') === 0) problem = line;
    },
    monitorRunDependencies: function (left) {
      loadingDetail.textContent = left > 0 ? '(' + left + ' to go)' : '';
    },
    onRuntimeInitialized: function () {
      loading.hidden = true;
      canvas.focus();
    },
    onGameEnd: showEnd,
    onAbort: function (what) {
      problem = problem || String(what);
      showEnd(1);
    },
  };
})();
