// Keeps every file of the build so that, once visited, the game starts without the network.
// Online each file still comes from the host and renews the kept copy, so a new build or a picture
// swapped on the host shows at the next visit; without the network, or with one that never answers,
// the kept copy answers.
'use strict';
// The build puts in its files, each with its revision, and its id, which changes with any of them.
var BUILD = {
  version: self.__SKIRMORA_BUILD,
  files: ['./'].concat(self.__WB_MANIFEST.map(function (entry) { return entry.url; }))
};
var CACHE_PREFIX = 'skirmora-';
var CACHE = CACHE_PREFIX + BUILD.version;

self.addEventListener('install', function (event) {
  // Past any copy the browser's own cache still holds, so the kept files are all of this build.
  var requests = BUILD.files.map(function (file) { return new Request(file, { cache: 'no-cache' }); });
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(requests);
  }).then(function () {
    return self.skipWaiting();
  }));
});

// The new build's files replace the old build's at once.
self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf(CACHE_PREFIX) === 0 && name !== CACHE;
    }).map(function (name) {
      return caches.delete(name);
    }));
  }).then(function () {
    return self.clients.claim();
  }));
});

// A host that takes the connection but sends nothing for this long (a train's Wi-Fi) is not waited
// for: the kept copy answers, and so do the copies of the visit's other files, at once. Only the
// next visit asks the host again: an answer from the browser's own HTTP cache is no sign that the
// host has woken.
var PATIENCE_MS = 1500;
var silent = false;

function copyOf(request) {
  return caches.open(CACHE).then(function (cache) {
    return cache.match(request, { ignoreSearch: true });
  });
}

function fromHost(event, request) {
  return fetch(request).then(function (response) {
    if (response.status === 200) {
      var copy = response.clone();
      event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.put(request, copy); }));
    }
    return response;
  });
}

// The host's answer; the copy when the host cannot be reached, or stays silent and a copy is kept.
// An answer that comes late still renews the copy for the next visit.
function answer(event, request) {
  var host = fromHost(event, request);
  event.waitUntil(host.catch(function () {}));
  var never = new Promise(function () {});
  var answered = host.catch(function () {
    return copyOf(request).then(function (copy) { return copy || Response.error(); });
  });
  var late = new Promise(function (resolve) {
    setTimeout(resolve, silent ? 0 : PATIENCE_MS);
  }).then(function () {
    return copyOf(request);
  }).then(function (copy) {
    if (!copy) return never;
    silent = true;
    return copy;
  });
  return Promise.race([answered, late]);
}

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // Each visit gives the host its time for the page itself, which decides the build shown.
  if (request.mode === 'navigate') silent = false;
  event.respondWith(answer(event, request));
});
