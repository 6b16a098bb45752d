// The web app's offline copy: every file of the site, cached when the worker is installed and
// served from the cache first, so that the installed page runs with no network. The cache's
// name is the hash of the files (web/make_site.py), so a new build is taken as a whole and the
// old copy removed.
"use strict";
const Cache = "veltra-@VERSION@";
const Files = ["index.html", "page.js", "page.css", "veltra.js", "veltra.wasm",
               "manifest.webmanifest", "icon-192.png", "icon-512.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(Cache).then((cache) => cache.addAll(Files)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== Cache).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's parameters do not change its files: a page with any query is the cached page, and
// the folder itself is index.html.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  const folder = new URL(event.request.url).pathname.endsWith("/");
  event.respondWith(caches.open(Cache)
    .then((cache) => cache.match(folder ? "index.html" : event.request, { ignoreSearch: true }))
    .then((cached) => cached || fetch(event.request)));
});
