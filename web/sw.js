// Keeps one whole build of the game for offline play: every file the build made, kept together in one
// cache named after the build and the address it is served at (the worker's scope), filled from the host
// when this worker installs and given up only once the next build's worker at that address has filled its
// own and taken over. Builds served at other addresses of the same host (game/1.0/, game/1.1/) keep their
// own copies. The page is always served from the kept build, so a slow or cut host never mixes two builds;
// a new build on the host arrives whole, in the background, and shows at a later visit. The pictures, which
// a host may swap without a new build, are asked of the host first and kept fresh.
'use strict';
var BUILD = self.__SKIRMORA_BUILD;
var FILES = self.__WB_MANIFEST;
var SCOPE = self.registration.scope;
var CACHE_PREFIX = 'skirmora-';
// A scope is a URL, which holds no space.
var CACHE = CACHE_PREFIX + BUILD + ' ' + SCOPE;
// Held while a build's cache is let go or written to, so that a cache let go stays gone.
var LOCK = 'skirmora ' + SCOPE;
// The page as the browser asks for it at the site's own address.
var START = './';
var PAGE = 'index.html';
var PICTURE = /\.bmp$/;

function siteUrl(file) {
  return new URL(file, SCOPE).href;
}

var revisions = {};
FILES.forEach(function (file) { revisions[siteUrl(file.url)] = file.revision; });
revisions[siteUrl(START)] = revisions[siteUrl(PAGE)];

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (byte) {
    return (byte < 16 ? '0' : '') + byte.toString(16);
  }).join('');
}

// The host's answer for a file of this build, or why it is not one: an error, or another build's file.
function ofThisBuild(url, mode) {
  return fetch(new Request(url, { cache: mode })).then(function (response) {
    if (!response.ok) throw new Error(url + ': the host answered ' + response.status);
    if (PICTURE.test(url)) return response;
    return response.clone().arrayBuffer().then(function (body) {
      return crypto.subtle.digest('SHA-256', body);
    }).then(function (digest) {
      if (hex(digest).indexOf(revisions[url]) !== 0) throw new Error(url + ' is of another build');
      return response;
    });
  });
}

// The browser's own cache most likely holds the files the page has just loaded: one of another build is
// found out by its revision and asked of the host again. A picture, which a host may swap, is asked of the
// host itself and not checked.
function fetchOfThisBuild(url) {
  if (PICTURE.test(url)) return ofThisBuild(url, 'no-cache');
  return ofThisBuild(url, 'default').catch(function () { return ofThisBuild(url, 'reload'); });
}

function fill() {
  return caches.open(CACHE).then(function (cache) {
    return Promise.all(Object.keys(revisions).map(function (url) {
      return fetchOfThisBuild(url).then(function (response) { return cache.put(url, response); });
    }));
  });
}

// All of the build or nothing: one file missing fails the install, and the kept build stays in charge.
// A worker whose build is already kept (only its own code changed) refills that build's cache with the
// same files, so a failure leaves it whole; a new build's part is let go.
self.addEventListener('install', function (event) {
  event.waitUntil(caches.has(CACHE).then(function (kept) {
    return fill().catch(function (error) {
      return (kept ? Promise.resolve() : caches.delete(CACHE)).then(function () { throw error; });
    });
  }).then(function () {
    return self.skipWaiting();
  }));
});

// Browsers without Web Locks run the task at once.
function locked(task) {
  return self.navigator.locks ? self.navigator.locks.request(LOCK, task) : task();
}

// Whether a cache is of a build served at this worker's address. Earlier workers named theirs by the
// build alone; such a cache is this address's if it holds this address's page.
function ofThisScope(name) {
  if (name.indexOf(CACHE_PREFIX) !== 0) return Promise.resolve(false);
  var space = name.indexOf(' ');
  if (space !== -1) return Promise.resolve(name.slice(space + 1) === SCOPE);
  return caches.match(siteUrl(START), { cacheName: name }).then(Boolean);
}

// Only a build whole and in charge lets the one before it at its address go.
self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim().then(function () {
    return locked(function () {
      return caches.keys().then(function (names) {
        return Promise.all(names.filter(function (name) { return name !== CACHE; }).map(function (name) {
          return ofThisScope(name).then(function (ours) { return ours && caches.delete(name); });
        }));
      });
    });
  }));
});

// Asks the kept build without opening its cache, which would make an empty one where none is.
function kept(url) {
  return caches.match(url, { cacheName: CACHE });
}

// A host that takes the connection but sends nothing for this long (a train's Wi-Fi) is not waited for:
// the kept picture answers, and the page's later pictures do not wait for the host at all.
var PATIENCE_MS = 1500;
// The pages (by their own id, new at each visit and in each tab) that found the host silent: another page
// gives the host its time again, and a worker the browser stopped and started again forgets them.
var silentFor = {};

// The host's picture, kept for the next visit; the kept one when the host errs, cannot be reached or is
// silent. A host's error is handed on only when nothing is kept.
function picture(event, url) {
  var clientId = event.clientId;
  var host = fetch(new Request(url, { cache: 'no-cache' })).then(function (response) {
    if (!response.ok) return kept(url).then(function (copy) { return copy || response; });
    var copy = response.clone();
    // Not into a build the next one has already let go, nor making its cache again.
    event.waitUntil(locked(function () {
      return caches.has(CACHE).then(function (kept) {
        return kept && caches.open(CACHE).then(function (cache) { return cache.put(url, copy); });
      });
    }));
    return response;
  });
  event.waitUntil(host.catch(function () {}));
  var unreachable = host.catch(function () {
    return kept(url).then(function (copy) { return copy || Response.error(); });
  });
  var timer;
  var late = new Promise(function (resolve) {
    timer = setTimeout(resolve, silentFor[clientId] ? 0 : PATIENCE_MS);
  }).then(function () {
    return kept(url);
  }).then(function (copy) {
    if (!copy) return unreachable;
    silentFor[clientId] = true;
    return copy;
  });
  // A host that answered in time is not silent.
  unreachable.then(function () { clearTimeout(timer); });
  return Promise.race([unreachable, late]);
}

function fromBuild(url, request) {
  return kept(url).then(function (copy) { return copy || fetch(request); });
}

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  var url = new URL(request.url);
  url.search = '';
  url.hash = '';
  if (!(url.href in revisions)) return;
  event.respondWith(PICTURE.test(url.pathname) ? picture(event, url.href) : fromBuild(url.href, request));
});
