// Keeps every file of the page's version (files.json) in a cache of that
// version, so that after a first visit the page starts and runs with no
// network. The page registers this worker as sw.js?version=V; the files
// that the page itself loaded are already in the cache.
const version = new URL(location).searchParams.get("version");

self.addEventListener("install", (event) => event.waitUntil((async () => {
  const cache = await caches.open(version);
  const { sizes } = await (await fetch("files.json", { cache: "no-cache" })).json();
  for (const name of ["./", "files.json", ...Object.keys(sizes)]) {
    if (!(await cache.match(name))) await cache.add(new Request(name, { cache: "no-cache" }));
  }
  await self.skipWaiting();
})()));

self.addEventListener("activate", (event) => event.waitUntil((async () => {
  for (const name of await caches.keys()) if (name !== version) await caches.delete(name);
  await self.clients.claim();
})()));

// files.json from the network when there is one, so that a new version is
// seen; everything else from the cache first.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const cached = () => caches.open(version).then((cache) => cache.match(request, { ignoreSearch: true }));
  if (new URL(request.url).pathname.endsWith("/files.json")) {
    event.respondWith(fetch(request).catch(cached));
  } else {
    event.respondWith(cached().then((response) => response ?? fetch(request)));
  }
});
