#!/usr/bin/env node
// The runner's start: a redirected sum_to_n through web/run.mjs, from the
// command to its end (Node.js started, the PC restored from its saved
// state, the run, the output written), as a learner's shell starts it.
//
//   node bench/runner_start.mjs [ROUNDS] [RUNNER SITE]...
//
// Each pair is a runner and its built site (by default web/run.mjs and
// build-web/site); with several, the rounds take them in turn, so that a
// shared machine's load weighs on each alike. Prints one row of the bench's
// table per pair: the median and range of ROUNDS runs (default 21), against
// the goal of 0.25 s. Not part of the tests; it needs the page built
// (web/build).
import { spawnSync } from "node:child_process";
import { closeSync, mkdtempSync, openSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const goal = 0.25;
const args = process.argv.slice(2);
const rounds = /^\d+$/.test(args[0] ?? "") ? Number(args.shift()) : 21;
const pairs = [];
for (let n = 0; n < args.length; n += 2) pairs.push([args[n], args[n + 1]]);
if (!pairs.length) pairs.push([join(root, "web", "run.mjs"), join(root, "build-web", "site")]);

const scratch = mkdtempSync(join(tmpdir(), "runner-start-"));
writeFileSync(join(scratch, "input"), "10\n");
const times = pairs.map(() => []);
for (let round = 0; round < rounds; round++) {
  pairs.forEach(([runner, site], n) => {
    const input = openSync(join(scratch, "input"), "r");
    const output = openSync(join(scratch, "output"), "w");
    const started = process.hrtime.bigint();
    const run = spawnSync(process.execPath, [runner, "--site", site, "sum_to_n"],
      { stdio: [input, output, "inherit"] });
    times[n].push(Number(process.hrtime.bigint() - started) / 1e9);
    closeSync(input);
    closeSync(output);
    if (run.status !== 0) {
      console.error(`bench/runner_start: ${runner} ended with ${run.status ?? run.signal}`);
      process.exit(1);
    }
  });
}
rmSync(scratch, { recursive: true, force: true });

for (const [n, [runner, site]] of pairs.entries()) {
  const sorted = times[n].sort((a, b) => a - b);
  const median = sorted[sorted.length >> 1];
  const label = pairs.length > 1 ? ` (${runner}, ${site})` : "";
  console.log(`| runner start: redirected \`sum_to_n\`, end to end (median of ${rounds})${label} | ` +
    `${median.toFixed(3)} s | ${sorted[0].toFixed(3)} to ${sorted[sorted.length - 1].toFixed(3)} s | ` +
    `| <= ${goal} s${median <= goal ? "" : " (not met)"} |`);
}
