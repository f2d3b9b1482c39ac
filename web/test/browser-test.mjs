// The page in headless Chromium: each case of cases.mjs runs in the guest,
// with its standard input and output redirected to files there, and its
// bytes come back over the console as hexadecimal; they and the exit
// status must equal a native run of the same executable. Then one run
// typed into the page's terminal must show its prompt and its result, and
// the checks of page-checks.mjs follow.
//
//   node browser-test.mjs OUT PROGRAMS [TEACHER]
// OUT is web/build's folder (its site/, its single file, the screenshots
// made here), PROGRAMS the folder of the executables that the page's image
// holds, TEACHER a folder of web/build's made with README's twice added.
import { spawnSync } from "node:child_process";
import { mkdtempSync, openSync, closeSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { constants, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { cases } from "./cases.mjs";
import { table } from "./table.mjs";
import { serve, statusOf } from "./server.mjs";
import * as checks from "./page-checks.mjs";

const [out, programs, teacher] = process.argv.slice(2);
const site = join(out, "site");
const screenshot = join(out, "screenshot.png");
const root = join(dirname(fileURLToPath(import.meta.url)), "../..");
const chromium = process.env.CHROMIUM || "chromium";
const scratch = mkdtempSync(join(tmpdir(), "page-test-"));
let failed = 0;
let passed = 0;
function check(ok, what) {
  if (ok) passed++;
  else { failed++; console.log(`FAILED: ${what}`); }
  return ok;
}

// --- The page's server, which must survive a malformed request -----------
const { address, close } = await serve(site);
check(await statusOf(address, "/%zz") === 400, "the server answers GET /%zz with 400");
check(await statusOf(address, "/") === 200, "the server goes on serving after a malformed request");

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: join(scratch, "profile"),
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync",
    ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])],
});

// The page as a browser whose language is the given one opens it.
async function open(url, viewport = { width: 1280, height: 860 }, language = "en-US") {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await (await page.target().createCDPSession()).send("Emulation.setUserAgentOverride",
    { userAgent: await browser.userAgent(), acceptLanguage: `${language},${language.slice(0, 2)}` });
  page.on("pageerror", (error) => check(false, `page error: ${error.message}`));
  await page.goto(url);
  await page.waitForFunction(() => window.machine?.promptMs > 0, { timeout: 60000 });
  return page;
}

// --- The runs ------------------------------------------------------------
// A shell function in the guest runs a program over /tmp/i and brings back
// its status, output and error output; the command lines stay short. The
// markers cannot match the echoed command line, where $? stands unexpanded.
const helper = "h() { hexdump -ve '1/1 \"%02x\"' \"$1\"; }; " +
  "r() { \"$1\" </tmp/i >/tmp/o 2>/tmp/e; echo \"<<$? $(h /tmp/o) $(h /tmp/e)>>\"; }";

// printf's format with every byte but letters and digits as an octal escape.
function printfFormat(text) {
  return [...Buffer.from(text, "latin1")].map((b) =>
    /[A-Za-z0-9]/.test(String.fromCharCode(b)) ? String.fromCharCode(b)
      : "\\" + b.toString(8).padStart(3, "0")).join("");
}

async function inGuest(page, command) {
  return page.evaluate(async (command) => {
    const machine = window.machine;
    const from = machine.received;
    const t0 = performance.now();
    machine.emulator.serial0_send(command + "\r");
    for (;;) {
      const m = /<<(\d+) ([0-9a-f]*) ([0-9a-f]*)>>/.exec(machine.since(from));
      if (m) return { status: +m[1], out: m[2], err: m[3], ms: performance.now() - t0 };
      if (performance.now() - t0 > 30000) return null;
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  }, command);
}

function native(program, input) {
  writeFileSync(join(scratch, "i"), input, "latin1");
  const fds = ["i", "o", "e"].map((name, n) => openSync(join(scratch, name), n ? "w" : "r"));
  const t0 = performance.now();
  const run = spawnSync(join(programs, program), [], { stdio: fds });
  const ms = performance.now() - t0;
  fds.forEach(closeSync);
  const hex = (name) => readFileSync(join(scratch, name)).toString("hex");
  // As the shell gives it: 128 and the number of the signal that ended it.
  const status = run.status ?? 128 + constants.signals[run.signal];
  return { status, out: hex("o"), err: hex("e"), ms };
}

async function compareRuns(page) {
  await inGuest(page, helper + "; echo \"<\"\"<0  >\"\">\"");
  const rows = [];
  const perProgram = {};
  for (const { program, input } of cases) {
    const here = native(program, input);
    const there = await inGuest(page, `printf '${printfFormat(input)}' >/tmp/i; r ${program}`);
    const same = there && there.status === here.status && there.out === here.out &&
      there.err === here.err;
    const label = `${program} ${JSON.stringify(input)}`;
    check(same, `${label}: guest ${JSON.stringify(there)} native ${JSON.stringify(here)}`);
    rows.push([label, here.status, there ? there.status : "-", here.out.length / 2,
      there ? there.out.length / 2 : "-", same ? "same" : "DIFFERENT",
      there ? there.ms.toFixed(0) : "-"]);
    const times = (perProgram[program] ??= { page: [], here: [] });
    times.page.push(there ? there.ms : NaN);
    times.here.push(here.ms);
  }
  table(["case (program and standard input)", "status here", "in the page", "bytes here",
    "in the page", "bytes", "ms in the page"], rows);
  const empty = [];
  for (let n = 0; n < 5; n++) empty.push((await inGuest(page, "printf '' >/tmp/i; r true"))?.ms);
  console.log(`\nMedian ms of a run, in the page (with the shell's work around it: an empty ` +
    `run of \`true\` takes ${median(empty).toFixed(0)} ms there) and here:`);
  for (const [program, times] of Object.entries(perProgram)) {
    console.log(`  ${program.padEnd(18)} ${median(times.page).toFixed(0).padStart(5)}` +
      `${median(times.here).toFixed(1).padStart(8)}`);
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

// --- What a learner sees ---------------------------------------------------
// Typed into the terminal key by key, as a learner would; the prompt and
// the result must be on the terminal's screen.
async function typedRun(page) {
  await page.evaluate(() => window.machine.terminal.clear());
  await page.click("#terminal");
  await page.keyboard.type("sum_to_n");
  await page.keyboard.press("Enter");
  const prompt = await onScreen(page, "Entrer l'entier n : ");
  check(prompt, "the prompt of sum_to_n shows in the terminal");
  await page.keyboard.type("10");
  await page.keyboard.press("Enter");
  const result = await onScreen(page, "La somme des entiers compris entre 1 et 10 est : 55");
  check(result, "the result of sum_to_n shows in the terminal");
  console.log(`Typed run of sum_to_n: prompt ${prompt ? "shown" : "missing"}, ` +
    `result ${result ? "shown" : "missing"}`);
  await onScreen(page, "$ ");

  // Ctrl-C ends a program that waits for input: the shell's prompt follows.
  // The screen is cleared first, so that the program's own prompt is seen.
  await page.evaluate(() => window.machine.terminal.clear());
  await page.keyboard.type("sum_to_n");
  await page.keyboard.press("Enter");
  check(await onScreen(page, "Entrer l'entier n : "), "sum_to_n asks again");
  const from = await page.evaluate(() => window.machine.received);
  await page.keyboard.down("Control");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
  check(await page.waitForFunction((from) => /\^C\r\n\$ /.test(window.machine.since(from)),
    { timeout: 10000 }, from).then(() => true, () => false), "Ctrl-C ends sum_to_n and the prompt shows");
}

async function onScreen(page, text) {
  try {
    await page.waitForFunction((text) => {
      const buffer = window.machine.terminal.buffer.active;
      for (let y = 0; y < buffer.length; y++) {
        if (buffer.getLine(y).translateToString(true).includes(text)) return true;
      }
      return false;
    }, { timeout: 10000 }, text);
    return true;
  } catch {
    return false;
  }
}

try {
  const cold = await open(address + "?cold");
  const coldMs = await cold.evaluate(() => window.machine.promptMs);
  await cold.close();
  const page = await open(address);
  const [fromState, stateMs] = await page.evaluate(() => [window.machine.fromState,
    window.machine.promptMs]);
  check(fromState, "the page starts from the saved state");
  console.log(`Time to the prompt: cold boot ${coldMs} ms, saved state ${stateMs} ms`);
  await compareRuns(page);
  await typedRun(page);
  const t = { browser, address, check, open, root, out };
  await checks.explainedReports(t, page);
  await page.screenshot({ path: screenshot });
  await page.close();
  await checks.singleFile(t);
  await checks.phone(t);
  await checks.accessible(t);
  await checks.offline(t, site);
  await checks.firstVisit(t, site);
  await checks.screens(t);
  await checks.keyboard(t);
  await checks.languages(t);
  await checks.openedFiles(t);
  if (teacher) {
    await checks.teacherProgram(t, join(teacher, "site"));
    await checks.openedFromDisk(t, join(teacher, "rootfs/bin/twice"));
    await checks.update(t, site, join(teacher, "site"));
  }
  await checks.flood(t, +(process.env.FLOOD_SECONDS ?? 60));
} finally {
  await browser.close();
  close();
  rmSync(scratch, { recursive: true, force: true });
}
console.log(failed ? `\nThe page test: ${failed} of ${passed + failed} checks failed.`
  : `\nThe page test: all ${passed} checks passed.`);
process.exit(failed ? 1 : 0);
