// The page's files. The single file holds them embedded, each in a script
// element of its own as base64; a served page fetches them, through the
// cache of its version (files.json) so that a later visit needs no network.
// Either way the progress of the whole load is reported.

function embedded(name) {
  return document.querySelector(`script[data-file="${name}"]`)?.textContent.trim();
}
export const isSingleFile = !!document.querySelector("script[data-file]");

// files.json: the site's version and the size of each of its files.
export async function siteIndex() {
  const text = embedded("files.json");
  if (text) return JSON.parse(atob(text));
  return (await fetch("files.json", { cache: "no-cache" })).json();
}

// The named files as ArrayBuffers; onProgress(loaded, total) as bytes come.
export async function loadFiles(names, index, onProgress) {
  const total = names.reduce((sum, name) => sum + (index.sizes[name] ?? 0), 0);
  let loaded = 0;
  const count = (n) => onProgress((loaded += n), total);
  const cache = !isSingleFile && self.caches ? await caches.open(index.version).catch(() => null)
    : null;
  const buffers = await Promise.all(names.map((name) => load(name, cache, count)));
  return Object.fromEntries(names.map((name, i) => [name, buffers[i]]));
}

async function load(name, cache, count) {
  const text = embedded(name);
  if (text) {
    const bytes = await (await fetch(`data:application/octet-stream;base64,${text}`)).arrayBuffer();
    count(bytes.byteLength);
    return bytes;
  }
  const cached = await cache?.match(name);
  const response = cached ?? await fetch(name);
  if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
  const chunks = [];
  const reader = response.body.getReader();
  for (let r; !(r = await reader.read()).done;) {
    chunks.push(r.value);
    count(r.value.length);
  }
  const bytes = await new Blob(chunks).arrayBuffer();
  if (cache && !cached) await cache.put(name, new Response(bytes)).catch(() => {});
  return bytes;
}
