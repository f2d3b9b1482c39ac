// Writes the page as one self-contained HTML file that runs from file:// (a
// teacher can hand it out by mail or on a USB stick): its style sheets
// inline, its modules and the machine's files embedded as base64, each in a
// script element of its own. A small script makes a blob URL of each module,
// its imports of the others pointed at theirs, and starts the page. The
// files of a cold boot are left out: the page starts from the saved state.
//
//   node single-file.mjs SITE OUTPUT
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [site, output] = process.argv.slice(2);
const read = (name) => readFileSync(join(site, name));
const modules = ["machine.mjs", "files.mjs", "report.mjs", "upload.mjs", "executable.mjs",
  "words.mjs", "libv86.mjs", "xterm.mjs", "page.mjs"];
const embedded = ["files.json", "programs.json", "v86.wasm", "bios.bin", "vgabios-stdvga.bin",
  "state.bin.zst"];

const element = (attribute, name) =>
  `<script type="text/plain" ${attribute}="${name}">${read(name).toString("base64")}</script>\n`;
const start = `<script>
(() => {
  const urls = {};
  const text = (element) => new TextDecoder().decode(
    Uint8Array.from(atob(element.textContent.trim()), (c) => c.charCodeAt(0)));
  for (const element of document.querySelectorAll("script[data-module]")) {
    const source = text(element).replace(/(from\\s*|import\\s*\\(\\s*)"\\.\\/([\\w-]+\\.mjs)"/g,
      (all, before, name) => before + JSON.stringify(urls[name]));
    urls[element.dataset.module] = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  }
  import(urls["page.mjs"]);
})();
</script>
`;

let html = read("index.html").toString();
html = html.replace(/<link rel="(manifest|icon)"[^>]*>\n/g, "");
html = html.replace(/<link rel="stylesheet" href="([^"]+)">/g,
  (all, name) => `<style>\n${read(name)}</style>`);
html = html.replace(/<script type="module" src="page.mjs"><\/script>\n/, "");
html = html.replace("</body>", modules.map((name) => element("data-module", name)).join("") +
  embedded.map((name) => element("data-file", name)).join("") + start + "</body>");
writeFileSync(output, html);
