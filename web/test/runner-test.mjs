// The runner, web/run.mjs, against native runs: each case runs once through
// the runner, a process of its own as a learner would start it, and once
// natively with its standard input from a file; the exit status and every
// byte of standard output and error output must be the same.
//
//   node runner-test.mjs SITE IMAGE_PROGRAMS CARRIED...
// SITE is the built page; IMAGE_PROGRAMS the folder of the executables that
// its image holds (the page's cases run those, by name); CARRIED the
// executables that the runner carries into the guest: the programs as built,
// the README's sample program, the traps driver, and busybox for i386.
import { spawn, spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, openSync, closeSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { constants, tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { cases as pageCases } from "./cases.mjs";
import { table } from "./table.mjs";

const [site, imagePrograms, ...carried] = process.argv.slice(2);
const runner = join(dirname(fileURLToPath(import.meta.url)), "..", "run.mjs");
const scratch = mkdtempSync(join(tmpdir(), "runner-test-"));
const path = (name) => carried.find((file) => basename(file) === name);
const allBytes = Buffer.from([...Array(256).keys()]).toString("latin1");

// Input in pieces, with a pause after each, as a slow writer gives it.
const pieces = (...list) => Object.assign(list, { paced: true });
const longLines = Array.from({ length: 3000 }, (_, n) => `line ${n} ${"x".repeat(n % 80)}\n`).join("");
// Arguments with blanks, quotes, a backslash, a dollar, a line end, an
// empty one and bytes beyond ASCII: each must reach the program as it is.
const oddArguments = ["a b", "it's", '"q"', "\\ $HOME *", "two\nlines", "", "  ", "\x01\xff\xe9"];

// Each case: the executable natively, what the runner is given for it, the
// arguments and the standard input. A name alone is a tool of the image's
// busybox, run natively as busybox with the name first.
const cases = [
  ...pageCases.map(({ program, input }) =>
    ({ native: join(imagePrograms, program), given: program, input })),
  ...[["linear_equation", "1e400\n"], ["linear_equation", "2\n-5\n"], ["sum_to_n", "10"],
    ["perfect_numbers", "\n"]].map(([program, input]) =>
    ({ native: path(program), given: path(program), input })),
  // The README's "Writing another program", as the tests build it.
  ...["21\n", "21", "-32768\n", "abc\n", ""].map((input) =>
    ({ native: path("readme_sample"), given: path("readme_sample"), input })),
  // Traps: 200 from a real and from an integer division by zero, 205, 207.
  ...["real-zero-divide", "integer-zero-divide", "exact-overflow", "zero-by-zero",
    "infinity-minus-infinity", "masked"].map((name) =>
    ({ native: path("traps_driver"), given: path("traps_driver"), args: [name], input: "" })),
  // Every byte value both ways, and no line end at the end.
  { native: path("busybox"), given: path("busybox"), args: ["cat"], input: allBytes.repeat(40) },
  // The bus error of a memory file's page beyond its end: 214.
  { native: path("traps_driver"), given: path("traps_driver"), args: ["bus-error"], input: "" },
  // Input over 64 KiB in pieces with pauses, the first line alone first;
  // a line at a time to a program that reads numbers.
  { given: "cat", input: pieces("first line\n", longLines.slice(0, 70000), longLines.slice(70000)) },
  { native: path("sum_to_n"), given: path("sum_to_n"), input: pieces("1", "0", "\n") },
  { given: "printf", args: ["[%s]", ...oddArguments], input: "" },
  // Error output stays apart from the output, and the status comes back.
  { given: "sh", args: ["-c", "echo out; echo err >&2; echo more; exit 3"], input: "" },
].map((c) => (c.native ? c : { ...c, native: path("busybox"), nativeArgs: [c.given, ...(c.args ?? [])] }));

const latin1 = (text) => Buffer.from(text, "latin1");
const whole = (input) => (Array.isArray(input) ? input.join("") : input);

function native({ native: executable, args = [], nativeArgs = args, input }) {
  writeFileSync(join(scratch, "input"), whole(input), "latin1");
  const stdin = openSync(join(scratch, "input"), "r");
  const run = spawnSync(executable, nativeArgs.map(latin1),
    { stdio: [stdin, "pipe", "pipe"], maxBuffer: 1 << 26 });
  closeSync(stdin);
  // As the shell gives it: 128 and the number of the signal that ended it.
  const status = run.status ?? 128 + constants.signals[run.signal];
  return { status, out: run.stdout, err: run.stderr };
}

function throughRunner({ given, args = [], input }) {
  return new Promise((resolve) => {
    const t0 = performance.now();
    const child = spawn(process.execPath, [runner, "--site", site, given, ...args.map(latin1)]);
    const out = [];
    const err = [];
    child.stdout.on("data", (chunk) => out.push(chunk));
    child.stderr.on("data", (chunk) => err.push(chunk));
    child.on("close", (status, signal) => resolve({
      status: status ?? 128 + constants.signals[signal],
      out: Buffer.concat(out), err: Buffer.concat(err), ms: performance.now() - t0,
    }));
    if (!input.paced) child.stdin.end(latin1(input));
    else {
      input.reduce((previous, piece) => previous.then(() => new Promise((next) => {
        child.stdin.write(latin1(piece));
        setTimeout(next, 300);
      })), Promise.resolve()).then(() => child.stdin.end());
    }
  });
}

// A few runs at a time: each is an emulator of its own.
async function runAll(list, parallel) {
  const results = new Array(list.length);
  let next = 0;
  const worker = async () => {
    while (next < list.length) {
      const n = next++;
      results[n] = await throughRunner(list[n]);
    }
  };
  await Promise.all(Array.from({ length: parallel }, worker));
  return results;
}

// The native runs are the reference only where they raise the x87 traps: not
// where an emulator runs every i386 executable of the host.
if (native({ native: path("traps_driver"), args: ["real-zero-divide"], input: "" }).status !== 200) {
  console.log("The runner test (Web.RunnerMatchesNativeRuns) did not run: this host's runs of " +
    "i386 executables raise no x87 trap (an emulator runs them), so they are no reference.");
  process.exit(77);
}

const started = performance.now();
const there = await runAll(cases, 4);
const wallMs = performance.now() - started;
let failed = 0;
const rows = cases.map((c, n) => {
  const here = native(c);
  const run = there[n];
  const same = run.status === here.status && run.out.equals(here.out) && run.err.equals(here.err);
  const input = whole(c.input);
  const shown = JSON.stringify(input.length > 40 ? input.slice(0, 12) + "…" : input) +
    (c.input.paced ? ` in ${c.input.length} pieces` : "");
  const args = (c.args ?? []).map((arg) => (/^[\w%[\]-]+$/.test(arg) ? arg : JSON.stringify(arg)));
  const label = [basename(c.given), ...args, shown].join(" ");
  if (!same) {
    failed++;
    console.log(`FAILED: ${label}: runner status ${run.status}, out ${JSON.stringify(run.out.toString("latin1"))}, ` +
      `err ${JSON.stringify(run.err.toString("latin1"))}; native status ${here.status}, ` +
      `out ${JSON.stringify(here.out.toString("latin1"))}, err ${JSON.stringify(here.err.toString("latin1"))}`);
  }
  return [label, here.status, run.status, here.out.length + here.err.length,
    run.out.length + run.err.length, same ? "same" : "DIFFERENT", run.ms.toFixed(0)];
});
table(["case (executable, arguments, standard input)", "status here", "runner", "bytes here",
  "runner", "bytes", "ms a run"], rows);

// The runner's own ends: each said in one line on standard error, with a
// status of its own, which no program of the project gives.
const siteWith = (name, change) => {
  const copy = join(scratch, name);
  cpSync(site, copy, { recursive: true });
  change(copy);
  return copy;
};
const cut = siteWith("cut", (copy) => writeFileSync(join(copy, "state.bin.zst"),
  readFileSync(join(copy, "state.bin.zst")).subarray(0, 100000)));
const noWasm = siteWith("no-wasm", (copy) => rmSync(join(copy, "v86.wasm")));
writeFileSync(join(scratch, "notes.txt"), "Entrer l'entier n : 10\n");
writeFileSync(join(scratch, "empty"), "");
const sumToN = path("sum_to_n");
const ends = [
  // [case, shell command around "$@" (the runner), its arguments, status, its line]
  ["output on /dev/full (natively 101)", '"$@" >/dev/full', [sumToN], 74, /^run: .* could not be written: ENOSPC/],
  ["output closed (natively 101)", '"$@" >&-', [sumToN], 74, /^run: .* could not be written: it is closed/],
  ["a reader that has gone: the program's status", '"$@" | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}',
    ["seq", "100000"], 0, null],
  ["a program that prints for ever", '"$@" | wc -c; exit ${PIPESTATUS[0]}', ["yes"], 75, /^run: yes wrote more than 16 MiB/, "16777216\n"],
  ["a cut state.bin.zst", '"$@"', ["--site", cut, sumToN], 69, /^run: the site .* is damaged .*: state\.bin\.zst: /],
  ["no v86.wasm", '"$@"', ["--site", noWasm, sumToN], 69, /^run: the site .* is damaged .*: v86\.wasm: ENOENT/],
  ["an executable for this host", '"$@"', [process.execPath], 65, /^run: .* is not an i386 Linux executable: it is an ELF 64-bit /],
  ["a text file", '"$@"', [join(scratch, "notes.txt")], 65, /: it is a text file\.$/],
  ["an empty file", '"$@"', [join(scratch, "empty")], 65, /: it is an empty file\.$/],
];
const endRows = ends.map(([label, shell, args, status, says, out = ""]) => {
  const run = spawnSync("bash", ["-c", shell, "bash", process.execPath, runner, "--site", site, ...args],
    { input: "10\n" });
  const err = run.stderr.toString();
  const line = err.endsWith("\n") && err.indexOf("\n") === err.length - 1 ? err.slice(0, -1) : err;
  const right = run.status === status && run.stdout.toString() === out &&
    (says ? says.test(line) && line === err.slice(0, -1) : err === "");
  if (!right) {
    failed++;
    console.log(`FAILED: ${label}: status ${run.status}, standard error ${JSON.stringify(err)}`);
  }
  const shown = line.replaceAll(scratch, "…").replace(" (web/build builds it again)", "");
  return [label, status, run.status, shown.length > 100 ? shown.slice(0, 99) + "…" : shown || "(nothing)",
    right ? "right" : "WRONG"];
});
table(["the runner's own end", "status expected", "runner", "standard error", ""], endRows);

// The time of one run alone, by stage, as --time tells it.
const alone = spawnSync(process.execPath, [runner, "--site", site, "--time", "sum_to_n"],
  { input: "10\n" });
const ms = there.map((run) => run.ms).sort((a, b) => a - b);
console.log(`\n${cases.length} runs, 4 at a time, in ${(wallMs / 1000).toFixed(1)} s; ` +
  `a run took ${ms[0].toFixed(0)} to ${ms[ms.length - 1].toFixed(0)} ms, median ` +
  `${ms[ms.length >> 1].toFixed(0)} ms. One run of sum_to_n alone:\n  ` +
  alone.stderr.toString().trim());
rmSync(scratch, { recursive: true, force: true });
const all = cases.length + ends.length;
console.log(failed ? `\nThe runner test: ${failed} of ${all} cases are wrong.`
  : `\nThe runner test: all ${cases.length} cases are the same, and the ${ends.length} ends right.`);
process.exit(failed ? 1 : 0);
