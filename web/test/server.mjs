// A static server of one folder, on the loopback address only and on a free
// port. A request that cannot be decoded or names no file gets an error
// status; the server goes on serving. serveFrom(other) serves another folder
// at the same address from then on, as a site updated in place.
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { connect } from "node:net";
import { extname, join, normalize } from "node:path";

const types = { ".html": "text/html", ".mjs": "text/javascript", ".js": "text/javascript",
  ".css": "text/css", ".json": "application/json", ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json", ".png": "image/png" };

export async function serve(folder) {
  const serveFrom = (other) => (folder = other);
  const server = createServer((request, response) => {
    let path;
    try { path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)); }
    catch { response.writeHead(400).end(); return; }
    if (path.endsWith("/")) path += "index.html";
    let body;
    try { body = readFileSync(join(folder, path)); }
    catch { response.writeHead(404).end(); return; }
    response.writeHead(200, { "Content-Type": types[extname(path)] || "application/octet-stream",
      "Content-Length": body.length });
    response.end(request.method === "HEAD" ? undefined : body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = `http://127.0.0.1:${server.address().port}/`;
  // Cuts the network: every open connection and the listening socket.
  const close = () => { server.closeAllConnections(); server.close(); };
  return { address, close, serveFrom };
}

// The status of a request sent as its bytes stand, with no client's repair.
export async function statusOf(address, path) {
  const { hostname, port } = new URL(address);
  return new Promise((resolve) => {
    const socket = connect(+port, hostname, () =>
      socket.end(`GET ${path} HTTP/1.1\r\nHost: ${hostname}\r\nConnection: close\r\n\r\n`));
    let answer = "";
    socket.on("data", (data) => (answer += data));
    socket.on("close", () => resolve(+(/^HTTP\/1\.1 (\d+)/.exec(answer)?.[1] ?? 0)));
    socket.on("error", () => resolve(0));
  });
}
