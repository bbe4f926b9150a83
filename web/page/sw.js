// Keeps the whole build in the browser's cache so the game starts without the network. The
// list and the version are filled in by the build; a new build replaces the old cache.
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'hoopland-' + VERSION;
// The program's files are named by their content: one never changes, so the cache serves it.
const HASHED = /\.[0-9a-f]{16}\.[a-z]+$/;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('hoopland-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// Hashed files come from the cache first. Everything else (the page, the manifest, the icons)
// from the network first, the cache only when it fails: a returning player online gets the
// newest page, and with it the newest program, on the first visit; offline, the cached build.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  if (HASHED.test(url.pathname)) {
    event.respondWith(caches.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request)));
    return;
  }
  event.respondWith(fetch(request).catch(() =>
    caches.match(request, { ignoreSearch: true }).then((hit) => hit || Response.error())));
});
