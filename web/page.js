// The page around the game: loading indicator, the end of a run.
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var loadingDetail = document.getElementById('loading-detail');
  var ended = document.getElementById('ended');
  var endedReason = document.getElementById('ended-reason');
  // The game's own line about what went wrong, shown when the run ends.
  var problem = null;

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

  // The game's input layer takes Space from the end screen's button: the page answers it, and Enter
  // wherever the focus is.
  window.addEventListener('keydown', function (event) {
    if (!ended.hidden && (event.key === 'Enter' || event.key === ' ')) startAgain();
  }, true);
  document.getElementById('again').addEventListener('click', startAgain);
  // A right click on the game opens no menu over it.
  canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
  canvas.focus();

  window.Module = {
    canvas: canvas,
    print: function (line) { console.log(line); },
    printErr: function (line) {
      console.error(line);
      if (line.indexOf('skirmora: ') === 0) problem = line;
    },
    // From web/startup.js, inside the game's module: its code and pictures still to arrive.
    onLoadingLeft: function (left) {
      loadingDetail.textContent = left > 0 ? '(' + left + ' to go)' : '';
    },
    onRuntimeInitialized: function () {
      loading.hidden = true;
      canvas.focus();
      window.dispatchEvent(new Event('gameloaded'));
    },
    onGameEnd: showEnd,
    onAbort: function (what) {
      problem = problem || String(what);
      showEnd(1);
    },
  };
})();
