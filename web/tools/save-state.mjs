// Boots the site's machine under Node.js to the shell's first prompt and
// writes the emulator's saved state: node save-state.mjs SITE OUTPUT
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { V86 } from "v86";
import { files, machineOptions, bootOptions, prompt } from "../site/machine.mjs";

const [site, output] = process.argv.slice(2);
const image = (name) => ({ buffer: readFileSync(join(site, name)).buffer });
const emulator = new V86({
  ...machineOptions(image),
  ...bootOptions(image),
  wasm_path: join(site, files.wasm),
});

const started = Date.now();
let seen = "";
let quiet;
const timeout = setTimeout(() => {
  console.error(`no prompt after 60 s; the console showed:\n${seen}`);
  process.exit(1);
}, 60000);

// Saved once the prompt has shown and the console has stayed quiet a while,
// so that the shell is waiting for its first line.
emulator.add_listener("serial0-output-byte", (byte) => {
  seen += String.fromCharCode(byte);
  if (!seen.includes(prompt)) return;
  clearTimeout(quiet);
  quiet = setTimeout(save, 300);
});

async function save() {
  clearTimeout(timeout);
  console.log(`prompt after ${Date.now() - started} ms of a cold boot under Node.js`);
  const state = await emulator.save_state();
  emulator.destroy();
  writeFileSync(output, new Uint8Array(state));
  process.exit(0);
}
