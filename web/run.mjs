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
// (no echo, no line-end translation either way): first one word typed at
// the shell's prompt, a function of the shell's (web/init) after which it
// reads a script from the console, then each file in chunks that the guest
// asks for one at a time; then the status and the two outputs in a tar
// archive, which frames them.
//
// Each of the runner's own failures is said in one line on standard error
// and ends it with a status of its own (`ends` below; web/README.md lists
// them): none that a program of this project gives.
import { readFileSync, readlinkSync } from "node:fs";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const usage = "usage: node web/run.mjs [--site DIR] [--time] PROGRAM [ARGUMENT...]";
// The command line, PROGRAM not an i386 Linux executable, a file that cannot
// be read, the site or its PC, the program's output not written, the PC's
// limits passed.
const ends = { usage: 64, notExecutable: 65, unreadable: 66, site: 69, output: 74, limit: 75 };
// The most that the PC keeps of each file: the executable, the input, the
// output and the error output (its memory holds them all at once).
const most = 16 << 20;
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
// The arguments as bytes, one character per byte: Node.js decodes its
// argument list as UTF-8, which changes bytes that are not.
const bytes = rawArguments(argv.length);
while (argv[0]?.startsWith("--")) {
  const option = argv.shift();
  bytes.shift();
  if (option === "--time") options.time = true;
  else if (option === "--site" && argv.length) {
    options.site = resolve(argv.shift());
    bytes.shift();
  } else fail(usage, ends.usage);
}
if (!argv.length) fail(usage, ends.usage);
const [program, ...programArguments] = bytes;
const programName = argv[0];  // as the messages name it

function rawArguments(count) {
  try {
    const list = readFileSync("/proc/self/cmdline", "latin1").split("\0").slice(0, -1);
    if (list.length >= count) return list.slice(list.length - count);
  } catch {}
  return process.argv.slice(2).map((text) => Buffer.from(text).toString("latin1"));
}
const atTerminal = Boolean(process.stdin.isTTY && process.stdout.isTTY);
// At a terminal, raw from the start, so that keys typed ahead wait unechoed;
// the terminal is set back however the runner ends, a hang-up included.
if (atTerminal) {
  process.stdin.setRawMode(true);
  const setBack = () => {
    try { process.stdin.setRawMode(false); } catch {}
  };
  process.on("exit", setBack);
  for (const signal of ["SIGHUP", "SIGTERM"]) {
    process.on(signal, () => {
      setBack();
      process.removeAllListeners(signal);
      process.kill(process.pid, signal);
    });
  }
}
// Write errors are taken from each write's own result.
process.stdout.on("error", () => {});
process.stderr.on("error", () => {});

function fail(message, status) {
  process.stderr.write(`run: ${message}\n`);
  process.exit(status);
}

// --- The site ------------------------------------------------------------------
const started = performance.now();
const times = [];
const mark = (stage) => times.push([stage, performance.now()]);
const damaged = (what, error) =>
  fail(`the site ${options.site} is damaged or incomplete (web/build builds it again): ` +
    `${what}: ${error.message.split("\n")[0]}`, ends.site);
const fromSite = (name) => pathToFileURL(join(options.site, name)).href;
const load = async (name) => {
  try { return await import(fromSite(name)); } catch (error) { damaged(name, error); }
};
const [{ V86 }, machine, { refusal }] =
  await Promise.all(["libv86.mjs", "machine.mjs", "executable.mjs"].map(load));
const site = {};
for (const name of Object.values(machine.files)) {
  if (name === machine.files.kernel || name === machine.files.initrd) continue;
  try { site[name] = readFileSync(join(options.site, name)); } catch (error) { damaged(name, error); }
}

// --- What goes into the guest ------------------------------------------------
let executable = null;
if (/[\\/]/.test(program)) {
  try {
    executable = readFileSync(Buffer.from(program, "latin1"));
  } catch (error) {
    fail(`${programName}: ${error.message}`, ends.unreadable);
  }
  const refused = refusal(programName, executable);
  if (refused) fail(refused, ends.notExecutable);
}
const input = atTerminal ? null : await readInput();
for (const [what, file] of [[programName, executable], ["the standard input", input]]) {
  if (file?.length > most) fail(`${what} is over ${most >> 20} MiB, more than the PC holds`, ends.limit);
}
const quote = (text) => `'${text.replaceAll("'", "'\\''")}'`;
const files = [];
const take = (path, bytes) => {
  files.push(bytes);
  return `r ${path} ${bytes.length}`;
};
// A carried program keeps its file's name, which it sees as its argv[0].
const path = executable ? `/tmp/run/${basename(program)}` : `/bin/${program}`;
const command = [path, ...programArguments].map(quote).join(" ");
// One group of commands, which the shell reads to its end before it runs
// any: so that no byte that follows it on the console is taken for it.
const script = Buffer.from([
  "{",
  // r FILE LENGTH: the file's bytes from the console, a chunk per request.
  `r() { : >"$1"; n=$2; while [ $n -gt 0 ]; do c=${chunkSize}; [ $n -lt $c ] && c=$n;` +
    ` echo @A@; head -c $c >>"$1"; n=$((n-c)); done; }`,
  ...(executable ? [take(quote(path), executable), `chmod +x ${quote(path)}`] : []),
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
    // Each output file stops growing a block past the most that is kept:
    // the program's next write beyond it ends it (SIGXFSZ).
    `(ulimit -f ${(most >> 9) + 1}; exec ${command}) </tmp/i >/tmp/o 2>/tmp/e`,
    // The status, then the two files in a tar archive, which frames them.
    `echo "@E $?@"; tar -c -C /tmp o e 2>/dev/null`,
  ]),
  "}",
  "",
].join("\n"), "latin1");
const chunks = files.flatMap((bytes) => {
  const list = [];
  for (let at = 0; at < bytes.length; at += chunkSize) list.push(bytes.subarray(at, at + chunkSize));
  return list;
});
// The word typed at the prompt, a function of the shell that init defines:
// the console raw, a mark, then the shell reads the rest from the console.
const bootstrap = "__run\r";

// The whole of standard input. (Node.js opens a closed one on /dev/null,
// so a program finds it empty here, not closed.)
async function readInput() {
  const chunks = [];
  try {
    for await (const chunk of process.stdin) chunks.push(chunk);
  } catch (error) {
    fail(`the standard input cannot be read: ${error.message}`, ends.unreadable);
  }
  return Buffer.concat(chunks);
}

// --- The machine -----------------------------------------------------------
// A file's bytes as the emulator takes them: its own ArrayBuffer, which a
// file read whole already has.
const image = (name) => {
  const bytes = site[name];
  const whole = bytes.byteOffset === 0 && bytes.length === bytes.buffer.byteLength;
  return { buffer: whole ? bytes.buffer : bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) };
};
const emulator = new V86({
  ...machine.machineOptions(image),
  autostart: false,
  wasm_fn: (imports) => WebAssembly.instantiate(site[machine.files.wasm], imports)
    .then(({ instance }) => instance.exports, (error) => damaged(machine.files.wasm, error)),
});
machine.startFromState(emulator, image(machine.files.state).buffer)
  .catch((error) => damaged(machine.files.state, error));
const noAnswer = setTimeout(() => {
  fail("the emulated PC did not answer within 60 s", ends.site);
}, 60000);

// --- The conversation on the console ----------------------------------------
let line = "";        // the console's current line, until the run
let ready = false;
let output = null;    // the redirected run's archive, once it has begun
let session = null;   // the run at a terminal, once it has begun
emulator.add_listener("emulator-started", () => {
  mark("restored");
  emulator.serial0_send(bootstrap);
});
emulator.add_listener("serial0-output-byte", (byte) => {
  if (session) session.take(byte);
  else if (output) output.take(byte);
  else if (byte !== 10) {
    line += String.fromCharCode(byte);
  } else {
    control(line);
    line = "";
  }
});

// A line of the guest's before the run's own bytes.
function control(line) {
  const end = /^@E (\d+)@$/.exec(line);
  if (!ready && line.endsWith("@R@")) {
    ready = true;
    clearTimeout(noAnswer);
    mark("started the script");
    emulator.serial_send_bytes(0, script);
  } else if (ready && line === "@A@") {
    emulator.serial_send_bytes(0, chunks.shift());
  } else if (ready && end) {
    mark("sent the files and ran");
    output = archive(2, (found) => finish(Number(end[1]), found));
  } else if (ready && line === "@G@") {
    mark("sent the files");
    session = terminalSession();
  }
}

// The first COUNT files of a tar archive, one byte at a time: each is a
// header of 512 bytes, with its size in octal at 124, then its bytes,
// padded to a multiple of 512. What follows them is left.
function archive(count, done) {
  const found = [];
  const header = Buffer.alloc(512);
  let file = null;  // the file's bytes, once its header is in
  let at = 0;
  let padded = 0;
  const next = () => {
    found.push(file);
    file = null;
    at = 0;
    if (found.length === count) done(found);
  };
  return {
    take(byte) {
      if (found.length === count) return;
      if (file) {
        if (at < file.length) file[at] = byte;
        if (++at === padded) next();
        return;
      }
      header[at++] = byte;
      if (at < header.length) return;
      file = Buffer.alloc(parseInt(header.toString("latin1", 124, 136), 8));
      padded = Math.ceil(file.length / 512) * 512;
      at = 0;
      if (!padded) next();
    },
  };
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
    if (shown.length) write(process.stdout, Buffer.from(shown)).then((error) => failedOutput(error, "output"));
    shown = [];
  };
  return {
    take(byte) {
      held += String.fromCharCode(byte);
      const end = endOfRun.exec(held);
      if (end) {
        show();
        session = { take() {} };
        finish(+end[1], []);
      } else if (!mayEndRun.test(held)) {
        if (!shown.length) queueMicrotask(show);
        for (let at = 0; at < held.length; at++) shown.push(held.charCodeAt(at));
        held = "";
      }
    },
  };
}

async function finish(status, [out = Buffer.alloc(0), err = Buffer.alloc(0)]) {
  mark(atTerminal ? "ran" : "brought the output back");
  // An output file a block longer than the most kept is one that the
  // program would have gone on writing.
  const over = out.length > most || err.length > most;
  failedOutput(await write(process.stdout, out.subarray(0, most)), "output");
  failedOutput(await write(process.stderr, err.subarray(0, most)), "error output");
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
  if (over) {
    fail(`${programName} wrote more than ${most >> 20} MiB to an output, the most that the runner ` +
      "keeps: the program was stopped there", ends.limit);
  }
  process.exit(status);
}

// Writes bytes; the answer is the error, if the write failed. A descriptor
// that was closed when the runner started is one that Node.js has opened
// on /dev/null for reading and writing (a redirection to /dev/null opens
// it for writing only): writing there fails, as it does for the program
// natively.
function write(stream, bytes) {
  if (!bytes.length) return Promise.resolve(null);
  closed[stream.fd] ??= closedAtStart(stream.fd);
  if (closed[stream.fd]) return Promise.resolve({ code: "EBADF", message: "it is closed" });
  return new Promise((done) => stream.write(bytes, (error) => done(error ?? null)));
}

const closed = {};
function closedAtStart(fd) {
  try {
    const flags = /^flags:\s*(\d+)/m.exec(readFileSync(`/proc/self/fdinfo/${fd}`, "latin1"));
    return readlinkSync(`/proc/self/fd/${fd}`) === "/dev/null" && (parseInt(flags[1], 8) & 3) === 2;
  } catch {
    return false;
  }
}

// A reader that has gone leaves the run's status as it is; any other
// failure to pass the output on is the runner's own.
function failedOutput(error, what) {
  if (!error || error.code === "EPIPE") return;
  fail(`the program's ${what} could not be written: ${error.message}`, ends.output);
}
