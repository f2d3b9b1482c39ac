// The page's files. The single file holds them embedded, each in a script
// element of its own as base64; a served page fetches them, from its service
// worker's cache once one controls it (sw.js, which alone fills that cache),
// otherwise from the network past the browser's HTTP cache. Either way the
// progress of the whole load is reported.

function embedded(name) {
  return document.querySelector(`script[data-file="${name}"]`)?.textContent.trim();
}
export const isSingleFile = !!document.querySelector("script[data-file]");

// files.json: the site's version and the size of each of its files, as
// the page's own files have it (the worker's version, where one serves it).
export async function siteIndex() {
  const text = embedded("files.json");
  if (text) return JSON.parse(atob(text));
  return (await fetch("files.json", { cache: "no-cache" })).json();
}

// The newest version that the network has, or null without a network.
export async function latestVersion() {
  try {
    return (await (await fetch("files.json?latest", { cache: "no-store" })).json()).version;
  } catch {
    return null;
  }
}

// The named files as ArrayBuffers; onProgress(loaded, total) as bytes come.
export async function loadFiles(names, index, onProgress) {
  const total = names.reduce((sum, name) => sum + (index.sizes[name] ?? 0), 0);
  let loaded = 0;
  const count = (n) => onProgress((loaded += n), total);
  const buffers = await Promise.all(names.map((name) => load(name, count)));
  return Object.fromEntries(names.map((name, i) => [name, buffers[i]]));
}

async function load(name, count) {
  const text = embedded(name);
  if (text) {
    const bytes = await (await fetch(`data:application/octet-stream;base64,${text}`)).arrayBuffer();
    count(bytes.byteLength);
    return bytes;
  }
  const response = await fetch(name, { cache: "no-cache" });
  if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
  const chunks = [];
  const reader = response.body.getReader();
  for (let r; !(r = await reader.read()).done;) {
    chunks.push(r.value);
    count(r.value.length);
  }
  return new Blob(chunks).arrayBuffer();
}
