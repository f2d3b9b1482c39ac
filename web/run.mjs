#!/usr/bin/env node
// Runs an i386 Linux executable on the page's emulated PC, from a terminal,
// on any host that has Node.js:
//
//   node web/run.mjs [--site DIR] [--time] PROGRAM [ARGUMENT...]
//
// PROGRAM is an executable file, carried into the guest, or, as a shell
// takes a name without a slash, a command of the PC's /bin: one of the five
// programs, or a tool of its busybox. The machine is the page's own (its
// emulator, its image and its saved state, all from the built site, by
// default build-web/site beside this folder), so that a run here and a run in
// the page are runs on the same PC. --time adds how long each stage took, on
// standard error.
//
// Redirected, the runner reads its standard input to its end, runs the
// program over it in the guest with its output in files, then writes the
// program's standard output and error output and ends with its exit status.
// At a terminal (standard input and output both one) the program runs on the
// guest's console instead, whose terminal does the echo and the line
// editing as a local one would, and the keys go to it as they are typed.
//
// The bytes cross the PC's serial console with the guest's terminal set raw
// (no echo, no line-end translation either way), framed by lengths: first a
// short script typed at the shell's prompt, then each file in chunks that
// the guest asks for one at a time, then the status and the two outputs'
// lengths before their bytes.
import { readFileSync } from "node:fs";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const usage = "usage: node web/run.mjs [--site DIR] [--time] PROGRAM [ARGUMENT...]";
// The guest's terminal buffers 4096 bytes of input; a chunk never exceeds it.
const chunkSize = 4096;
// What ends a run at a terminal, among the program's own bytes there: an
// operating-system command of the terminal's escape syntax, which no
// program of this kind writes, with the status inside.
const endOfRun = /^\x1b\]@E (\d+)@\x07$/;
const mayEndRun = /^\x1b(\](@(E( \d*(@)?)?)?)?)?$/;

const options = { site: join(dirname(fileURLToPath(import.meta.url)), "..", "build-web", "site"),
  time: false };
const argv = process.argv.slice(2);
while (argv[0]?.startsWith("--")) {
  const option = argv.shift();
  if (option === "--time") options.time = true;
  else if (option === "--site" && argv.length) options.site = resolve(argv.shift());
  else fail(usage);
}
if (!argv.length) fail(usage);
const [program, ...programArguments] = argv;
const atTerminal = Boolean(process.stdin.isTTY && process.stdout.isTTY);
// At a terminal, raw from the start, so that keys typed ahead wait unechoed.
if (atTerminal) {
  process.stdin.setRawMode(true);
  process.on("exit", () => process.stdin.setRawMode(false));
}
// A reader that has gone leaves the run's status as it is.
process.stdout.on("error", () => {});

function fail(message) {
  process.stderr.write(`run: ${message}\n`);
  process.exit(2);
}

// --- What goes into the guest ------------------------------------------------
let executable = null;
if (/[\\/]/.test(program)) {
  try { executable = readFileSync(program); } catch (error) { fail(`${program}: ${error.message}`); }
}
const input = atTerminal ? null : await readInput();
const quote = (text) => `'${text.replaceAll("'", "'\\''")}'`;
const files = [];
const take = (path, bytes) => {
  files.push(bytes);
  return `r ${path} ${bytes.length}`;
};
// A carried program keeps its file's name, which it sees as its argv[0].
const path = executable ? `/tmp/run/${basename(program)}` : `/bin/${program}`;
const command = [path, ...programArguments].map(quote).join(" ");
const script = Buffer.from([
  // r FILE LENGTH: the file's bytes from the console, a chunk per request.
  `r() { : >"$1"; n=$2; while [ $n -gt 0 ]; do c=${chunkSize}; [ $n -lt $c ] && c=$n;` +
    ` echo @A@; head -c $c >>"$1"; n=$((n-c)); done; }`,
  ...(executable ? ["mkdir -p /tmp/run", take(quote(path), executable), `chmod +x ${quote(path)}`] : []),
  ...(atTerminal ? [
    // The terminal as a local one is set, the size of the host's, but for
    // the output's line ends, which the host's terminal makes as for a
    // native run. The shell, which stops a script whose command Ctrl-C
    // ended, only notes the signal, so that the status still comes.
    `stty sane -opost rows ${process.stdout.rows || 24} cols ${process.stdout.columns || 80}; echo @G@`,
    `trap : INT; ${command}`,
    `s=$?; trap - INT; stty raw -echo; printf '\\033]@E %d@\\007' $s`,
  ] : [
    take("/tmp/i", input),
    `${command} </tmp/i >/tmp/o 2>/tmp/e`,
    `echo "@E $? $(wc -c </tmp/o) $(wc -c </tmp/e)@"; cat /tmp/o /tmp/e`,
  ]),
  "",
].join("\n"));
// The line typed at the prompt. The marker is split in it, so that its
// echo cannot be taken for the answer.
const bootstrap = `stty raw -echo -iexten; echo @R""@; head -c ${script.length} >/tmp/s; . /tmp/s\r`;

// The whole of standard input. (Node.js opens a closed one on /dev/null,
// so a program finds it empty here, not closed.)
async function readInput() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  return Buffer.concat(chunks);
}

// --- The machine -----------------------------------------------------------
const started = performance.now();
const times = [];
const mark = (stage) => times.push([stage, performance.now()]);
const fromSite = (name) => pathToFileURL(join(options.site, name)).href;
let V86, machine;
try {
  ({ V86 } = await import(fromSite("libv86.mjs")));
  machine = await import(fromSite("machine.mjs"));
} catch (error) {
  fail(`no built page in ${options.site} (web/build builds it): ${error.message}`);
}
const image = (name) => {
  const bytes = readFileSync(join(options.site, name));
  return { buffer: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) };
};
const emulator = new V86({
  ...machine.machineOptions(image),
  wasm_path: join(options.site, machine.files.wasm),
  initial_state: image(machine.files.state),
});
const noAnswer = setTimeout(() => {
  process.stderr.write("run: the emulated PC did not answer within 60 s\n");
  process.exit(2);
}, 60000);

// --- The conversation on the console ----------------------------------------
const chunks = files.flatMap((bytes) => {
  const list = [];
  for (let at = 0; at < bytes.length; at += chunkSize) list.push(bytes.subarray(at, at + chunkSize));
  return list;
});
let line = "";        // the console's current line, until the run
let ready = false;
let output = null;    // the redirected run's { status, out, bytes, filled }
let session = null;   // the run at a terminal, once it has begun
emulator.add_listener("emulator-started", () => {
  mark("restored");
  emulator.serial0_send(bootstrap);
});
emulator.add_listener("serial0-output-byte", (byte) => {
  if (session) session.take(byte);
  else if (output) {
    output.bytes[output.filled++] = byte;
    if (output.filled === output.bytes.length) finish();
  } else if (byte !== 10) {
    line += String.fromCharCode(byte);
  } else {
    control(line);
    line = "";
  }
});

// A line of the guest's before the run's own bytes.
function control(line) {
  const header = /^@E (\d+) +(\d+) +(\d+)@$/.exec(line);
  if (!ready && line.endsWith("@R@")) {
    ready = true;
    clearTimeout(noAnswer);
    mark("started the script");
    emulator.serial_send_bytes(0, script);
  } else if (ready && line === "@A@") {
    emulator.serial_send_bytes(0, chunks.shift());
  } else if (ready && header) {
    mark("sent the files and ran");
    const [status, out, err] = header.slice(1).map(Number);
    output = { status, out, bytes: Buffer.alloc(out + err), filled: 0 };
    if (!output.bytes.length) finish();
  } else if (ready && line === "@G@") {
    mark("sent the files");
    session = terminalSession();
  }
}

// The program at the guest's console: each key passed on, each byte of the
// console shown but those of the end of the run. Ctrl-C before the program
// has begun ends the runner.
let keys = [];
if (atTerminal) {
  process.stdin.on("data", (typed) => {
    if (session) emulator.serial_send_bytes(0, typed);
    else if (typed.includes(3)) process.exit(130);
    else keys.push(typed);
  });
}

function terminalSession() {
  keys.forEach((typed) => emulator.serial_send_bytes(0, typed));
  keys = [];
  let held = "";   // bytes that may begin the end of the run
  let shown = [];  // bytes to show, written in batches
  const show = () => {
    if (shown.length) process.stdout.write(Buffer.from(shown));
    shown = [];
  };
  return {
    take(byte) {
      held += String.fromCharCode(byte);
      const end = endOfRun.exec(held);
      if (end) {
        show();
        session = { take() {} };
        output = { status: +end[1], out: 0, bytes: Buffer.alloc(0) };
        finish();
      } else if (!mayEndRun.test(held)) {
        if (!shown.length) queueMicrotask(show);
        for (let at = 0; at < held.length; at++) shown.push(held.charCodeAt(at));
        held = "";
      }
    },
  };
}

async function finish() {
  mark(atTerminal ? "ran" : "brought the output back");
  await write(process.stdout, output.bytes.subarray(0, output.out));
  await write(process.stderr, output.bytes.subarray(output.out));
  if (options.time) {
    const parts = [];
    let last = started;
    for (const [stage, at] of times) {
      parts.push(`${stage} +${(at - last).toFixed(0)} ms`);
      last = at;
    }
    process.stderr.write(`run: ${parts.join(", ")}; ${(last - started).toFixed(0)} ms in all\n`);
  }
  emulator.destroy();
  process.exit(output.status);
}

function write(stream, bytes) {
  return new Promise((done) => (bytes.length ? stream.write(bytes, done) : done()));
}
