// Keeps the whole build in the browser's cache so the game starts without the network. The
// list and the version are filled in by the build; a new build replaces the old cache.
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'hoopland-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('hoopland-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The build's own files come from the cache first; anything else goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then((c) =>
    c.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request))));
});
