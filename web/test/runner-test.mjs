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
import { mkdtempSync, openSync, closeSync, writeFileSync, rmSync } from "node:fs";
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

// Each case: the executable natively, what the runner is given for it, the
// arguments and the standard input.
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
];

function native({ native: executable, args = [], input }) {
  writeFileSync(join(scratch, "input"), input, "latin1");
  const stdin = openSync(join(scratch, "input"), "r");
  const run = spawnSync(executable, args, { stdio: [stdin, "pipe", "pipe"], maxBuffer: 1 << 26 });
  closeSync(stdin);
  // As the shell gives it: 128 and the number of the signal that ended it.
  const status = run.status ?? 128 + constants.signals[run.signal];
  return { status, out: run.stdout, err: run.stderr };
}

function throughRunner({ given, args = [], input }) {
  return new Promise((resolve) => {
    const t0 = performance.now();
    const child = spawn(process.execPath, [runner, "--site", site, given, ...args]);
    const out = [];
    const err = [];
    child.stdout.on("data", (chunk) => out.push(chunk));
    child.stderr.on("data", (chunk) => err.push(chunk));
    child.on("close", (status, signal) => resolve({
      status: status ?? 128 + constants.signals[signal],
      out: Buffer.concat(out), err: Buffer.concat(err), ms: performance.now() - t0,
    }));
    child.stdin.end(Buffer.from(input, "latin1"));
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
  const label = `${basename(c.given)} ${(c.args ?? []).join(" ")} ${JSON.stringify(c.input.length > 40
    ? c.input.slice(0, 12) + "…" : c.input)}`.replace("  ", " ");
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

// The time of one run alone, by stage, as --time tells it.
const alone = spawnSync(process.execPath, [runner, "--site", site, "--time", "sum_to_n"],
  { input: "10\n" });
const ms = there.map((run) => run.ms).sort((a, b) => a - b);
console.log(`\n${cases.length} runs, 4 at a time, in ${(wallMs / 1000).toFixed(1)} s; ` +
  `a run took ${ms[0].toFixed(0)} to ${ms[ms.length - 1].toFixed(0)} ms, median ` +
  `${ms[ms.length >> 1].toFixed(0)} ms. One run of sum_to_n alone:\n  ` +
  alone.stderr.toString().trim());
rmSync(scratch, { recursive: true, force: true });
console.log(failed ? `\nThe runner test: ${failed} of ${cases.length} cases differ.`
  : `\nThe runner test: all ${cases.length} cases are the same.`);
process.exit(failed ? 1 : 0);
