// Once visited, the game starts without the network: a service worker keeps every file of the
// build (sw.js). It is registered once the game's own files have arrived, so that its copies come
// from the browser's cache instead of a second download.
(function () {
  'use strict';
  // Only secure pages have service workers: https, or http from this machine; elsewhere the browser
  // may name the interface and leave it empty.
  if (!navigator.serviceWorker) return;
  window.addEventListener('gameloaded', function () {
    navigator.serviceWorker.register('sw.js').catch(function (error) {
      console.warn('skirmora: the game will not start offline: ' + error.message);
    });
  }, { once: true });
})();
