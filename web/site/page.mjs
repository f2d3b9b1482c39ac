// The page: the emulated PC's serial console in a terminal that fits the
// screen, the programs' buttons and sources, the explanation of a run-time
// error, keys that a phone keyboard lacks, and a program of one's own.
import { V86 } from "./libv86.mjs";
import { Terminal } from "./xterm.mjs";
import { files, machineOptions, bootOptions, prompt } from "./machine.mjs";
import { isSingleFile, siteIndex, loadFiles } from "./files.mjs";
import { explain, reportReader, programOf, failingLine } from "./report.mjs";
import { sendExecutable } from "./upload.mjs";

const started = performance.now();
const $ = (id) => document.getElementById(id);
const status = $("status");
const progress = $("progress");

// What the page keeps of the console's text: its last transcriptLimit
// characters (a program may print for ever), and the count of all.
const transcriptLimit = 1 << 16;
const machine = { fromState: false, promptMs: 0, transcript: "", received: 0, progress: [] };
window.machine = machine;
// The text since the absolute position from, as far as it is still kept.
machine.since = (from) =>
  machine.transcript.slice(Math.max(0, from - (machine.received - machine.transcript.length)));
machine.ready = new Promise((resolve) => (machine.showPrompt = resolve));

// --- The files, with the progress of their download --------------------------
const cold = !isSingleFile && new URLSearchParams(location.search).has("cold");
const index = await siteIndex();
const wanted = ["programs.json", files.wasm, files.bios, files.vgaBios,
  ...(cold ? [files.kernel, files.initrd] : [files.state])];
const loaded = await loadFiles(wanted, index, (done, total) => {
  progress.max = total;
  progress.value = done;
  machine.progress.push(done);
  status.textContent = `Loading the PC: ${(done / 1e6).toFixed(1)} of ${(total / 1e6).toFixed(1)} MB…`;
});
progress.hidden = true;
status.textContent = "Starting the PC…";
const { rules, programs } = JSON.parse(new TextDecoder().decode(loaded["programs.json"]));
machine.programs = programs;

// --- The terminal: as many columns as the screen holds, 80 at most ----------
// A choice is remembered where the browser lets the page store it.
function remembered(key, value) {
  try {
    if (value === undefined) return localStorage.getItem(key);
    localStorage.setItem(key, value);
  } catch {}
  return value;
}
const fontFamily = "ui-monospace, Menlo, Consolas, 'DejaVu Sans Mono', monospace";
const terminal = new Terminal({ cols: 80, rows: 24, fontSize: 15, fontFamily, scrollback: 2000,
  screenReaderMode: remembered("screenReaderMode") === "on" });
machine.terminal = terminal;
terminal.open($("terminal"));
terminal.textarea?.setAttribute("aria-label", "Terminal input");
function fit() {
  const narrow = innerWidth < 700;
  terminal.options.fontSize = narrow ? 13 : 15;
  const canvas = document.createElement("canvas").getContext("2d");
  canvas.font = `${terminal.options.fontSize}px ${fontFamily}`;
  const cell = canvas.measureText("W".repeat(20)).width / 20;
  const room = $("run").clientWidth - 14;  // the console shrinks to its terminal
  terminal.resize(Math.max(20, Math.min(80, Math.floor(room / cell) - 1)), 24);
}
fit();
addEventListener("resize", fit);

// --- The machine ---------------------------------------------------------------
const buffer = (name) => ({ buffer: loaded[name] });
const wasm = URL.createObjectURL(new Blob([loaded[files.wasm]], { type: "application/wasm" }));
machine.fromState = !cold;
const emulator = new V86({
  ...machineOptions(buffer),
  wasm_path: wasm,
  ...(cold ? bootOptions(buffer) : { initial_state: buffer(files.state) }),
});
machine.emulator = emulator;
machine.ready.then(() => {
  machine.promptMs = Math.round(performance.now() - started);
  const start = machine.fromState ? "from the saved state" : "by a cold boot";
  status.textContent = `Ready: started ${start} in ${machine.promptMs} ms.`;
  for (const name of wanted) delete loaded[name];
  terminal.focus();
  if (!isSingleFile) keepOffline();
});

// --- The console ---------------------------------------------------------------
// Its bytes go to the terminal in batches. While the terminal has more than
// a backlog's worth still to show, the PC waits: output cannot pile up.
const backlog = 1 << 18;
let unshown = 0;
let pending = [];
let prompted = false;
let line = "";
let quiet = false;  // while a transfer runs, the console is not shown
let waiters = [];  // [text, from, resolve]: machine.waitFor's
machine.waitFor = (text) =>
  new Promise((resolve) => waiters.push([text, machine.received, resolve]));
const readLine = reportReader(prompt, showExplanation);
emulator.add_listener("serial0-output-byte", (byte) => {
  if (pending.push(byte) === 1) queueMicrotask(flush);
});
function flush() {
  const bytes = Uint8Array.from(pending);
  pending = [];
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  machine.received += text.length;
  machine.transcript = (machine.transcript + text).slice(-transcriptLimit);
  for (const c of text) {
    if (c !== "\n") { if (line.length < 4096) line += c; continue; }
    readLine(line);
    line = "";
  }
  waiters = waiters.filter(([text, from, resolve]) =>
    !(machine.since(from).includes(text) && (resolve(), true)));
  if (quiet) return;
  unshown += bytes.length;
  if (unshown > backlog && emulator.is_running()) emulator.stop();
  terminal.write(bytes, () => {
    unshown -= bytes.length;
    if (unshown < backlog / 4 && !emulator.is_running()) emulator.run();
  });
  if (!prompted && machine.transcript.includes(prompt)) {
    prompted = true;
    machine.showPrompt();
  }
}
// What the learner types, and the terminal's answers to the shell's
// questions (the cursor position at each prompt), go to the console.
terminal.onData((data) => emulator.serial0_send(data));
// The shell is told the terminal's size out of sight, so that its line
// editor wraps command lines where the terminal does. Its next prompt stays
// hidden too: the terminal still shows the one before, where the cursor is.
async function tellSize() {
  quiet = true;
  const told = machine.waitFor(`<<size>>\r\n${prompt}\x1b[6n`);
  emulator.serial0_send(`stty cols ${terminal.cols} rows ${terminal.rows}; echo "<""<size>>"\r`);
  await told;
  quiet = false;
  machine.toldCols = terminal.cols;
}
// At its prompt with nothing typed, the shell's last words are the prompt
// and its question for the cursor's position: only then can it be told a
// new size without a running program reading the command.
let resized;
addEventListener("resize", () => {
  clearTimeout(resized);
  resized = setTimeout(() => {
    const idle = machine.transcript.endsWith(prompt + "\x1b[6n");
    if (prompted && !quiet && idle && terminal.cols !== machine.toldCols) tellSize();
  }, 300);
});
// A restored shell already waits at its prompt: once told the size, an
// empty line shows the prompt.
if (machine.fromState) {
  emulator.add_listener("emulator-started", async () => {
    await tellSize();
    emulator.serial0_send("\r");
  });
}

// --- The programs: a button each, and the source of the one chosen ------------
const list = $("programs");
for (const program of programs) {
  const item = document.createElement("li");
  const run = document.createElement("button");
  run.textContent = program.name;
  run.setAttribute("aria-label", `Run ${program.name}`);
  run.addEventListener("click", () => {
    showSource(program);
    emulator.serial0_send(program.name + "\r");
    terminal.focus();
  });
  const view = document.createElement("button");
  view.textContent = "source";
  view.className = "view";
  view.setAttribute("aria-label", `Show the source of ${program.name}`);
  view.addEventListener("click", () => showSource(program));
  item.append(run, view, " " + program.summary);
  list.append(item);
}
function showSource(program, marked = 0) {
  $("source-name").textContent = program.sourcePath;
  const code = $("source-code");
  code.replaceChildren(...program.source.replace(/\n$/, "").split("\n").map((text, i) => {
    const row = document.createElement("span");
    row.className = i + 1 === marked ? "line failed" : "line";
    row.dataset.line = i + 1;
    row.textContent = text + "\n";
    if (i + 1 === marked) row.setAttribute("aria-current", "true");
    return row;
  }));
  const row = code.querySelector(".failed");
  if (row) code.scrollTop = row.offsetTop - code.offsetTop - code.clientHeight / 2;
}
showSource(programs[0]);

// --- A run-time error, explained ----------------------------------------------
function showExplanation(report, command) {
  const program = programs.find((p) => p.name === programOf(command, programs.map((p) => p.name)));
  const text = program ? explain(program.lines, report, rules)
    : [...report.split("\n"), "(no line table for this program: only the page's own have one)"];
  const marked = program ? failingLine(text, program.sourcePath) : 0;
  $("explanation-text").textContent = text.join("\n").replace(/\n+$/, "");
  $("explanation-program").textContent = program ? program.name : "a program of your own";
  $("explanation").hidden = false;
  machine.explained = { program: program?.name, report, text, line: marked };
  if (program) showSource(program, marked);
}

// --- Keys that a phone keyboard lacks -----------------------------------------
for (const key of document.querySelectorAll("#keys button")) {
  key.addEventListener("click", () => {
    emulator.serial0_send(JSON.parse(`"${key.dataset.key}"`));
    terminal.focus();
  });
}

// --- A screen reader: xterm's own mode, switchable ---------------------------------
const reader = $("screen-reader");
reader.checked = terminal.options.screenReaderMode;
reader.addEventListener("change", () => {
  terminal.options.screenReaderMode = reader.checked;
  remembered("screenReaderMode", reader.checked ? "on" : "off");
});

// --- An i386 executable from the learner's disk ----------------------------------
$("open").addEventListener("change", async (event) => {
  const file = event.target.files[0];
  if (!file) return;
  const name = file.name.replace(/[^A-Za-z0-9_.-]/g, "_").replace(/^[.-]/, "_").slice(0, 40);
  $("open-status").textContent = `Copying ${name} into the PC…`;
  quiet = true;
  await sendExecutable(emulator, machine.waitFor, name, new Uint8Array(await file.arrayBuffer()));
  quiet = false;
  $("open-status").textContent = `${name} (${file.size} bytes) is in /root; running it.`;
  // Typed at the prompt that the copy left hidden, as tellSize does: a new
  // prompt's question for the cursor would be answered only once the
  // program runs, which would read the answer as its input.
  emulator.serial0_send(`/root/${name}\r`);
  terminal.focus();
  event.target.value = "";
});

// --- Offline: a service worker keeps every file of this version ----------------
function keepOffline() {
  navigator.serviceWorker?.register(`sw.js?version=${index.version}`).catch(() => {});
}
