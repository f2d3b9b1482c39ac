// The page: the emulated PC's serial console in a terminal that fits the
// visible part of the screen, the programs' buttons and sources, the
// explanation of a run-time error, keys that a phone keyboard lacks, a
// program of one's own, the page's words in English or French, and its
// updates.
import { V86 } from "./libv86.mjs";
import { Terminal } from "./xterm.mjs";
import { files, machineOptions, bootOptions, prompt } from "./machine.mjs";
import { isSingleFile, siteIndex, latestVersion, loadFiles } from "./files.mjs";
import { explain, reportReader, programOf, failingLine } from "./report.mjs";
import { sendExecutable } from "./upload.mjs";
import { refusal } from "./executable.mjs";
import { words, chooseLanguage } from "./words.mjs";

const started = performance.now();
const $ = (id) => document.getElementById(id);
const status = $("status");
const progress = $("progress");

// A choice is remembered where the browser lets the page store it.
function remembered(key, value) {
  try {
    if (value === undefined) return localStorage.getItem(key);
    localStorage.setItem(key, value);
  } catch {}
  return value;
}

// --- The page's language: the browser's, or the one chosen with the switch ---
let language = chooseLanguage(remembered("language"), navigator.languages ?? [navigator.language]);
const sayings = new Map();  // element -> its words, said again in another language
// Puts the words of key (a text, or a function of args) in the element.
const wording = (key, args) => {
  const w = words[language][key];
  return typeof w === "function" ? w(...args) : w;
};
function say(element, key, ...args) {
  const text = () => wording(key, args);
  sayings.set(element, text);
  element.textContent = text();
}
function applyLanguage() {
  document.documentElement.lang = language;
  const w = words[language];
  for (const e of document.querySelectorAll("[data-text]")) e.textContent = w[e.dataset.text];
  for (const e of document.querySelectorAll("[data-html]")) e.innerHTML = w[e.dataset.html];
  for (const e of document.querySelectorAll("[data-label]")) e.setAttribute("aria-label", w[e.dataset.label]);
  $("language").lang = language === "fr" ? "en" : "fr";
  for (const [element, text] of sayings) element.textContent = text();
  for (const [element, attribute, text] of labels) element.setAttribute(attribute, text());
}
const labels = [];  // [element, attribute, text()]: the labels made by the page
function label(element, attribute, key, ...args) {
  labels.push([element, attribute, () => wording(key, args)]);
  element.setAttribute(attribute, wording(key, args));
}
applyLanguage();
$("language").addEventListener("click", () => {
  language = language === "fr" ? "en" : "fr";
  remembered("language", language);
  applyLanguage();
});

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
machine.version = index.version;
const shortVersion = (version) => version.slice(0, 8);
say($("version-text"), "version", shortVersion(index.version));
const wanted = ["programs.json", files.wasm, files.bios, files.vgaBios,
  ...(cold ? [files.kernel, files.initrd] : [files.state])];
const loaded = await loadFiles(wanted, index, (done, total) => {
  progress.max = total;
  progress.value = done;
  machine.progress.push(done);
  say(status, "loading", (done / 1e6).toFixed(1), (total / 1e6).toFixed(1));
});
progress.hidden = true;
say(status, "starting");
const { rules, programs } = JSON.parse(new TextDecoder().decode(loaded["programs.json"]));
machine.programs = programs;

// --- The terminal: as many columns as the screen holds, 80 at most, and as
// many rows as the visible part of the screen holds with the keys below, 24
// at most (a phone in landscape, or with its on-screen keyboard open).
const fontFamily = "ui-monospace, Menlo, Consolas, 'DejaVu Sans Mono', monospace";
const terminal = new Terminal({ cols: 80, rows: 24, fontSize: 15, fontFamily, scrollback: 2000,
  screenReaderMode: remembered("screenReaderMode") === "on" });
machine.terminal = terminal;
terminal.open($("terminal"));
if (terminal.textarea) {
  label(terminal.textarea, "aria-label", "terminalInput");
  terminal.textarea.setAttribute("aria-describedby", "leave");
}
const view = () => window.visualViewport ?? { width: innerWidth, height: innerHeight, offsetTop: 0 };
function fit() {
  const narrow = innerWidth < 700;
  terminal.options.fontSize = narrow ? 13 : 15;
  const canvas = document.createElement("canvas").getContext("2d");
  canvas.font = `${terminal.options.fontSize}px ${fontFamily}`;
  const cell = canvas.measureText("W".repeat(20)).width / 20;
  const room = $("run").clientWidth - 14;  // the console shrinks to its terminal
  const cols = Math.max(20, Math.min(80, Math.floor(room / cell) - 1));
  const rowHeight = $("terminal").querySelector(".xterm-rows > div")?.getBoundingClientRect().height ||
    terminal.options.fontSize * 1.2;
  const keys = $("keys");
  const below = keys.offsetHeight + parseFloat(getComputedStyle(keys).marginTop) * 2;
  const rows = Math.max(6, Math.min(24, Math.floor((view().height - below - 12 - 8) / rowHeight)));
  if (cols !== terminal.cols || rows !== terminal.rows) terminal.resize(cols, rows);
}
// The terminal and the keys below it, in the visible part of the screen.
function keepInView() {
  const top = $("terminal").getBoundingClientRect().top;
  const bottom = $("keys").getBoundingClientRect().bottom;
  const { offsetTop = 0, height } = view();
  if (top < offsetTop || bottom > offsetTop + height) $("keys").scrollIntoView({ block: "end" });
}
function refit() {
  fit();
  // A second pass once the font's new rows are drawn.
  requestAnimationFrame(() => {
    fit();
    if (document.activeElement === terminal.textarea) keepInView();
  });
}
fit();
addEventListener("resize", refit);
window.visualViewport?.addEventListener("resize", refit);
terminal.textarea?.addEventListener("focus", () => requestAnimationFrame(keepInView));

// No keyboard trap: Escape and then Tab (or Shift-Tab) leave the terminal,
// as the page says beside it; Escape twice sends one Escape to the PC.
let escaped = false;
terminal.attachCustomKeyEventHandler((event) => {
  if (event.type !== "keydown" || ["Shift", "Control", "Alt", "Meta"].includes(event.key)) {
    return !(escaped && event.key === "Tab");
  }
  if (event.key === "Escape") {
    if (escaped) emulator.serial0_send("\x1b");
    escaped = !escaped;
    return false;
  }
  const leave = escaped && event.key === "Tab";
  escaped = false;
  return !leave;
});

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
  say(status, "ready", cold, machine.promptMs);
  for (const name of wanted) delete loaded[name];
  // Focus to the terminal, unless the learner has already gone elsewhere.
  if (document.activeElement === document.body) terminal.focus();
  checkForUpdate();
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
let waiters = [];  // [test(), resolve]: machine.waitFor's and whenIdle's
const waitUntil = (test) => new Promise((resolve) => {
  if (test()) resolve();
  else waiters.push([test, resolve]);
});
machine.waitFor = (text) => {
  const from = machine.received;
  return waitUntil(() => machine.since(from).includes(text));
};
// The shell waits at its prompt with nothing typed: its last words are the
// prompt and its question for the cursor's position. Only then can the
// page type a command without a running program reading it.
const idle = () => prompted && !quiet && machine.transcript.endsWith(prompt + "\x1b[6n");
const whenIdle = () => waitUntil(idle);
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
  if (!quiet) {
    unshown += bytes.length;
    if (unshown > backlog && emulator.is_running()) emulator.stop();
    terminal.write(bytes, () => {
      unshown -= bytes.length;
      if (unshown < backlog / 4 && !emulator.is_running()) emulator.run();
    });
    if (!prompted && machine.transcript.endsWith(prompt + "\x1b[6n")) {
      prompted = true;
      machine.showPrompt();
    }
  }
  waiters = waiters.filter(([test, resolve]) => !(test() && (resolve(), true)));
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
  const size = `${terminal.rows} ${terminal.cols}`;
  emulator.serial0_send(`stty cols ${terminal.cols} rows ${terminal.rows}; echo "<""<size>>"\r`);
  await told;
  quiet = false;
  machine.toldSize = size;
}
// A new size is told when the shell is idle (and the page types nothing else).
let resized;
let typing = Promise.resolve();  // the page's own commands, one at a time
terminal.onResize(() => {
  clearTimeout(resized);
  resized = setTimeout(() => {
    const untold = () => idle() && `${terminal.rows} ${terminal.cols}` !== machine.toldSize;
    if (untold()) typing = typing.then(() => untold() && tellSize());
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
// A button types the program's name only at an idle prompt, never into a
// program that waits for its input.
const list = $("programs");
for (const program of programs) {
  const item = document.createElement("li");
  const run = document.createElement("button");
  run.textContent = program.name;
  label(run, "aria-label", "run", program.name);
  run.addEventListener("click", () => {
    showSource(program);
    if (idle()) {
      emulator.serial0_send(program.name + "\r");
      sayings.delete(status);
      status.textContent = "";
      terminal.focus();
    } else {
      say(status, "busy", program.name);
    }
  });
  const viewSource = document.createElement("button");
  say(viewSource, "view");
  viewSource.className = "view";
  label(viewSource, "aria-label", "viewLabel", program.name);
  viewSource.addEventListener("click", () => showSource(program));
  item.append(run, viewSource, " " + program.summary);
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
// A page program by its own table; an executable opened from the disk,
// run as /root/NAME, by its addresses alone.
function showExplanation(report, command) {
  const program = programs.find((p) => p.name === programOf(command, programs.map((p) => p.name)));
  const opened = program ? null : /(?:^|[\s;&|])\/root\/(\S+)/.exec(command)?.[1];
  const text = explain(program?.lines ?? null, report, rules);
  const marked = program ? failingLine(text, program.sourcePath) : 0;
  $("explanation-text").textContent = text.join("\n").replace(/\n+$/, "");
  const heading = $("explanation-program");
  if (program) { sayings.delete(heading); heading.textContent = program.name; }
  else say(heading, "ownProgram", opened ?? command);
  $("explanation").hidden = false;
  machine.explained = { program: program?.name, opened, report, text, line: marked };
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
// Checked first; copied at an idle prompt only, with the console hidden
// while the copy runs and shown again whatever happens; one at a time.
const openStatus = $("open-status");
$("open").addEventListener("change", (event) => {
  const file = event.target.files[0];
  event.target.value = "";
  if (file) typing = typing.then(() => openExecutable(file));
});
async function openExecutable(file) {
  const name = file.name.replace(/[^A-Za-z0-9_.-]/g, "_").replace(/^[.-]/, "_").slice(0, 40) || "_";
  const bytes = new Uint8Array(await file.arrayBuffer());
  const refused = { en: refusal(file.name, bytes, "en"), fr: refusal(file.name, bytes, "fr") };
  if (refused.en) {
    sayings.set(openStatus, () => refused[language]);
    openStatus.textContent = refused[language];
    return;
  }
  if (!idle()) {
    say(openStatus, "waitPrompt", name);
    await whenIdle();
  }
  // The terminal answers the new prompt's question for the cursor first:
  // after the command, the answer would reach the copy as its bytes.
  await new Promise((resolve) => terminal.write("", resolve));
  const mib = (n) => (n / (1 << 20)).toFixed(bytes.length < 10 << 20 ? 2 : 1);
  const t0 = performance.now();
  say(openStatus, "copying", name, mib(0), mib(bytes.length));
  quiet = true;
  try {
    await sendExecutable(emulator, machine.waitFor, name, bytes, (done) => {
      const perMiB = done ? ((performance.now() - t0) / 1000 / (done / (1 << 20))).toFixed(1) : "";
      say(openStatus, "copying", name, mib(done), mib(bytes.length), perMiB);
    });
  } catch {
    quiet = false;
    say(openStatus, "copyFailed", name);
    return;
  }
  quiet = false;
  say(openStatus, "copied", name, bytes.length, ((performance.now() - t0) / 1000).toFixed(1));
  // Typed at the prompt that the copy left hidden, as tellSize does: a new
  // prompt's question for the cursor would be answered only once the
  // program runs, which would read the answer as its input.
  emulator.serial0_send(`/root/${name}\r`);
  terminal.focus();
}

// --- Updates: the newest version that the network has, kept offline by its
// own service worker (sw.js); once it is complete, the page offers it.
let offered = null;
async function checkForUpdate() {
  if (isSingleFile || !navigator.serviceWorker) return;
  const latest = await latestVersion();
  if (!latest || latest === offered) return;
  const registration = await navigator.serviceWorker.register(`sw.js?version=${latest}`)
    .catch(() => null);
  if (!registration || latest === index.version) return;
  const mine = (worker) => worker?.scriptURL.endsWith(`version=${latest}`);
  for (let n = 0; n < 1200 && !mine(registration.active); n++) {
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  if (!mine(registration.active)) return;
  offered = latest;
  say($("update-text"), "updateReady", shortVersion(latest));
  $("update").hidden = false;
}
$("load-update").addEventListener("click", () => location.reload());
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "visible" && machine.promptMs) checkForUpdate();
});
addEventListener("online", checkForUpdate);
setInterval(checkForUpdate, 30 * 60 * 1000);
machine.checkForUpdate = checkForUpdate;
