// The page: the emulated PC's serial console in a terminal, and buttons that
// type a program's name into it.
import { V86 } from "./libv86.mjs";
import { Terminal } from "./xterm.mjs";
import { files, machineOptions, bootOptions, prompt } from "./machine.mjs";

const started = performance.now();
const status = document.getElementById("status");
const terminal = new Terminal({ cols: 80, rows: 24, fontSize: 15, scrollback: 2000 });
terminal.open(document.getElementById("terminal"));

// A saved state starts in a fraction of a second; without one, or with
// ?cold in the address, the PC boots.
const url = (name) => ({ url: name });
const cold = new URLSearchParams(location.search).has("cold");
const fromState = !cold && (await fetch(files.state, { method: "HEAD" })).ok;
const emulator = new V86({
  ...machineOptions(url),
  ...(fromState ? { initial_state: url(files.state) } : bootOptions(url)),
});

// The page's state, which its tests read as window.machine.
const machine = { emulator, terminal, fromState, promptMs: 0, transcript: "" };
window.machine = machine;
machine.ready = new Promise((resolve) => (machine.showPrompt = resolve));
machine.ready.then(() => {
  machine.promptMs = Math.round(performance.now() - started);
  const start = fromState ? "from the saved state" : "by a cold boot";
  status.textContent = `Ready: started ${start} in ${machine.promptMs} ms.`;
  terminal.focus();
});

// The console's bytes go to the terminal in batches.
let pending = [];
emulator.add_listener("serial0-output-byte", (byte) => {
  if (pending.push(byte) === 1) queueMicrotask(flush);
});
let prompted = false;
function flush() {
  const bytes = Uint8Array.from(pending);
  pending = [];
  for (const byte of bytes) machine.transcript += String.fromCharCode(byte);
  terminal.write(bytes);
  if (!prompted && machine.transcript.includes(prompt)) {
    prompted = true;
    machine.showPrompt();
  }
}
// What the learner types, and the terminal's answers to the shell's
// questions (the cursor position at each prompt), go to the console.
terminal.onData((data) => emulator.serial0_send(data));
// A restored shell already waits at its prompt: an empty line shows it.
if (fromState) emulator.add_listener("emulator-started", () => emulator.serial0_send("\r"));

for (const button of document.querySelectorAll("button[data-command]")) {
  button.addEventListener("click", () => {
    emulator.serial0_send(button.dataset.command + "\r");
    terminal.focus();
  });
}
