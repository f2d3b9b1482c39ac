// Keeps one version of the site (files.json: its version, a digest of its
// files, and their sizes) so that after a first visit the page starts and
// runs with no network. The page registers this worker as sw.js?version=V
// for the newest version that the network has; each worker serves its own
// version's files only, from its own cache, which it fills itself:
// - install fetches every file from the network (no worker answers a
//   worker's own fetches) into a cache of its own, and checks the whole
//   against the version's digest, so that no file of another version (from
//   the browser's HTTP cache or from a server in the middle of an update)
//   can slip in; a mismatch fetches all again past the HTTP cache, and a
//   second one fails the install;
// - activate drops every other cache: the older version's files go once
//   the new version is complete.
const version = new URL(location).searchParams.get("version");
const cacheName = `site-${version}`;

async function digest(names, bodies) {
  const encoder = new TextEncoder();
  const parts = names.flatMap((name, i) => [encoder.encode(name + "\0"), new Uint8Array(bodies[i])]);
  const hash = await crypto.subtle.digest("SHA-256", await new Blob(parts).arrayBuffer());
  return [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, "0")).join("").slice(0, 16);
}

// The version's files from the network, or null when they are not all of it.
async function fetchVersion(mode) {
  const get = async (name) => {
    const response = await fetch(name, { cache: mode });
    if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
    return response;
  };
  const indexResponse = await get("files.json");
  const index = await indexResponse.clone().json();
  if (index.version !== version) return null;
  const names = Object.keys(index.sizes).sort();
  const responses = await Promise.all(names.map(get));
  const bodies = await Promise.all(responses.map((response) => response.clone().arrayBuffer()));
  if (await digest(names, bodies) !== version) return null;
  return [["files.json", indexResponse], ...names.map((name, i) => [name, responses[i]])];
}

self.addEventListener("install", (event) => event.waitUntil((async () => {
  const files = await fetchVersion("no-cache") ?? await fetchVersion("reload");
  if (!files) throw new Error(`the server no longer has version ${version} as a whole`);
  await caches.delete(cacheName);
  const cache = await caches.open(cacheName);
  await Promise.all(files.map(([name, response]) => cache.put(name, response)));
  await cache.put("./", (await cache.match("index.html")).clone());
  await self.skipWaiting();
})()));

self.addEventListener("activate", (event) => event.waitUntil((async () => {
  for (const name of await caches.keys()) if (name !== cacheName) await caches.delete(name);
  await self.clients.claim();
})()));

// files.json?latest asks the network which version is the newest; every
// other file comes from this version's cache, the network only for a file
// that the site does not hold.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.pathname.endsWith("/files.json") && url.searchParams.has("latest")) {
    event.respondWith(fetch(request, { cache: "no-store" }));
    return;
  }
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((response) => response ?? fetch(request)));
});
