// What a learner and a teacher do with the page, each checked in headless
// Chromium: the single file from the disk, the page offline, an update of
// the site, a phone's screen and keys, other screens, memory under a flood
// of output, the run-time errors explained, a screen reader, the keyboard
// alone, the two languages, a program of the teacher's own and executables
// opened from the disk. Each check takes the test's context t:
//   t.browser, t.address (the served page), t.check(ok, what),
//   t.open(url, viewport, language), t.root, t.out.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve, statusOf } from "./server.mjs";
import { table } from "./table.mjs";

const sumPrompt = "Entrer l'entier n : ";
const sumOf10 = "La somme des entiers compris entre 1 et 10 est : 55";

// The terminal's text, each wrapped row joined to the row it continues.
export async function screenText(page) {
  return page.evaluate(() => {
    const buffer = window.machine.terminal.buffer.active;
    const lines = [];
    for (let y = 0; y < buffer.length; y++) {
      const row = buffer.getLine(y);
      const text = row.translateToString(true);
      if (row.isWrapped && lines.length) lines[lines.length - 1] += text;
      else lines.push(text);
    }
    return lines.join("\n");
  });
}

export async function waitForScreen(page, text, ms = 15000) {
  for (const end = Date.now() + ms; Date.now() < end;) {
    if ((await screenText(page)).includes(text)) return true;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return false;
}

// Waits for text in what the console printed since the absolute position from.
async function waitForConsole(page, from, text, ms = 15000) {
  return page.waitForFunction((from, text) => window.machine.since(from).includes(text),
    { timeout: ms }, from, text).then(() => true, () => false);
}
const received = (page) => page.evaluate(() => window.machine.received);
const send = (page, text) => page.evaluate((text) => window.machine.emulator.serial0_send(text), text);

// sum_to_n with 10, typed as a learner types it.
async function sumTo10(t, page, what) {
  await page.click("#terminal");
  await page.keyboard.type("sum_to_n\n");
  await waitForScreen(page, sumPrompt);
  await page.keyboard.type("10\n");
  return t.check(await waitForScreen(page, sumOf10), `${what}: sum_to_n with 10 shows its result`);
}

export async function singleFile(t) {
  const page = await t.open(`file://${t.out}/console-programs.html`);
  t.check(await page.evaluate(() => location.protocol === "file:"), "the single file is opened from file://");
  await sumTo10(t, page, "the single file from file://");
  await page.close();
}

// A page served by a server of its own, which is then shut: the reload
// must come from the service worker's cache.
export async function offline(t, site) {
  const server = await serve(site);
  const page = await t.open(server.address);
  t.check(await controlled(page), "a service worker controls the served page");
  const installable = await page.target().createCDPSession()
    .then((session) => session.send("Page.getInstallabilityErrors"));
  t.check(installable.installabilityErrors.length === 0,
    `the page can be installed as an app: ${JSON.stringify(installable.installabilityErrors)}`);
  server.close();
  t.check(await statusOf(server.address, "/") === 0, "the page's server is gone");
  await page.reload();
  await page.waitForFunction(() => window.machine?.promptMs > 0, { timeout: 60000 });
  await sumTo10(t, page, "offline, reloaded");
  await page.close();
}

// Whether a service worker of the page's own version controls it.
async function controlled(page) {
  return page.evaluate(async () => {
    const mine = () => navigator.serviceWorker.controller?.scriptURL
      .endsWith(`version=${window.machine.version}`);
    for (let n = 0; n < 400 && !mine(); n++) await new Promise((resolve) => setTimeout(resolve, 50));
    return mine();
  });
}
const ready = (page) => page.waitForFunction(() => window.machine?.promptMs > 0, { timeout: 60000 });

// A site visited, then served again at the same address with one more
// program (the teacher's twice): when the learner comes back to the page,
// it offers the new version, which its own worker has fetched whole; one
// reload runs it, with the new program, and offline too; only its files
// are kept.
export async function update(t, site, newSite) {
  const server = await serve(site);
  const page = await t.open(server.address);
  const [old, next] = [site, newSite].map((s) => JSON.parse(readFileSync(join(s, "files.json"))).version);
  t.check(await controlled(page), "the first version's worker controls the page");
  server.serveFrom(newSite);
  const other = await t.browser.newPage();
  await other.bringToFront();
  await page.bringToFront();
  await other.close();
  const offer = await page.waitForSelector("#update:not([hidden])", { timeout: 60000 })
    .then(() => page.$eval("#update-text", (e) => e.textContent), () => "");
  const shown = await page.$eval("#version-text", (e) => e.textContent);
  t.check(offer === `Version ${next.slice(0, 8)} is ready.` && shown === `Version ${old.slice(0, 8)}`,
    `the page says it runs ${old} and offers ${next}: "${shown}", "${offer}"`);
  await Promise.all([page.waitForNavigation(), page.click("#load-update")]);
  await ready(page);
  const after = await page.evaluate(async () => ({ version: window.machine.version,
    shown: document.getElementById("version-text").textContent, caches: await caches.keys(),
    programs: window.machine.programs.map((p) => p.name) }));
  t.check(after.version === next && after.shown === `Version ${next.slice(0, 8)}` &&
    after.programs.includes("twice"), `one reload runs the new version: ${JSON.stringify(after)}`);
  t.check(after.caches.length === 1 && after.caches[0] === `site-${next}`,
    `only the new version's files are kept: ${after.caches}`);
  await runTwice(t, page, "the new version");
  server.close();
  await page.reload();
  await ready(page);
  await runTwice(t, page, "the new version, offline");
  console.log(`Update: the page ran version ${old.slice(0, 8)}, offered ${next.slice(0, 8)} when ` +
    `shown again, ran it with twice after one reload and offline, and kept only its cache`);
  await page.close();
}

async function runTwice(t, page, what) {
  const button = await page.$('#programs button[aria-label="Run twice"]');
  if (!t.check(button, `${what}: the page has twice's button`)) return;
  await page.evaluate(() => window.machine.terminal.clear());
  await button.click();
  await waitForScreen(page, sumPrompt);
  await page.keyboard.type("21\n");
  t.check(await waitForScreen(page, "Le double de 21 est 42"), `${what}: twice runs`);
}

// The first visit over a slow line shows how much of the download has come
// (a server of its own: no service worker has seen it).
export async function firstVisit(t, site) {
  const server = await serve(site);
  const page = await t.browser.newPage();
  const session = await page.target().createCDPSession();
  await session.send("Network.enable");
  // 5 Mbit/s down, 40 ms: a school's share of a line.
  await session.send("Network.emulateNetworkConditions",
    { offline: false, latency: 40, downloadThroughput: 5e6 / 8, uploadThroughput: 1e6 / 8 });
  await session.send("Network.setCacheDisabled", { cacheDisabled: true });
  const t0 = Date.now();
  await page.goto(server.address);
  const shown = [];
  while (!(await page.evaluate(() => window.machine?.promptMs > 0))) {
    const status = await page.evaluate(() => document.getElementById("status").textContent);
    if (shown.at(-1) !== status) shown.push(status);
    if (Date.now() - t0 > 90000) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const ms = Date.now() - t0;
  const loading = shown.filter((s) => /^Loading the PC: [\d.]+ of [\d.]+ MB/.test(s));
  t.check(loading.length >= 3, `the first visit shows its download's progress: ${JSON.stringify(shown)}`);
  console.log(`First visit at 5 Mbit/s and 40 ms: the prompt after ${(ms / 1000).toFixed(1)} s; ` +
    `the status showed ${loading.length} steps of the download, from "${loading[0]}" to "${loading.at(-1)}"`);
  await page.close();
  server.close();
}

// At a phone's size every printed line is readable without scrolling
// sideways, and the on-screen keys do what a phone keyboard cannot.
export async function phone(t) {
  const page = await t.open(t.address, { width: 390, height: 844, isMobile: true, hasTouch: true,
    deviceScaleFactor: 1 });
  await sumTo10(t, page, "at 390x844");
  const widths = await page.evaluate(() => {
    const screen = document.querySelector("#terminal .xterm-screen").getBoundingClientRect();
    return { page: document.documentElement.scrollWidth, view: innerWidth,
      terminalRight: Math.ceil(screen.right), cols: window.machine.terminal.cols };
  });
  t.check(widths.page <= widths.view && widths.terminalRight <= widths.view,
    `at 390x844 nothing scrolls sideways: ${JSON.stringify(widths)}`);
  // The result, 52 characters, is wider than the terminal there: wrapped.
  t.check(widths.cols < sumOf10.length, `the terminal wraps at ${widths.cols} columns`);
  // The shell knows the size, at which its line editor wraps.
  const size = () => page.evaluate(() => `${window.machine.terminal.rows} ${window.machine.terminal.cols}`);
  const tall = await size();
  const asked = await received(page);
  await page.keyboard.type('echo "<""<$(stty size)>>"\n');
  t.check(await waitForConsole(page, asked, `<<${tall}>>`), `the shell is told the terminal's size, ${tall}`);
  // Turned to landscape at the prompt: the shell is told the new size.
  await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true,
    deviceScaleFactor: 1 });
  await page.waitForFunction((cols) => window.machine.terminal.cols !== cols &&
    window.machine.toldSize === `${window.machine.terminal.rows} ${window.machine.terminal.cols}`,
  { timeout: 5000 }, widths.cols).catch(() => {});
  const wide = await size();
  const again = await received(page);
  await page.keyboard.type('echo "<""<$(stty size)>>"\n');
  t.check(+wide.split(" ")[1] > widths.cols && await waitForConsole(page, again, `<<${wide}>>`),
    `turned to landscape, the shell is told the terminal's size, ${wide}`);
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true,
    deviceScaleFactor: 1 });
  await page.waitForFunction((tall) => window.machine.toldSize === tall, { timeout: 5000 }, tall)
    .catch(() => {});

  // Ctrl-C stops perfect_numbers; the shell gives its status as 130.
  await page.tap("#programs li:nth-child(5) button");
  await waitForScreen(page, "8128");
  let from = await received(page);
  await page.tap('#keys button[aria-label^="Control C"]');
  t.check(await waitForConsole(page, from, "\n$ "), "the Ctrl-C key stops perfect_numbers");
  from = await received(page);
  await page.click("#terminal");
  await page.keyboard.type('echo "<""<$?>>"');
  await page.tap('#keys button[aria-label="Enter"]');
  t.check(await waitForConsole(page, from, "<<130>>"), "the Enter key ends the line; Ctrl-C gave status 130");
  // Ctrl-D, twice: the end of input for the read and for the rest of its line.
  from = await received(page);
  await page.keyboard.type("sum_to_n");
  await page.tap('#keys button[aria-label="Enter"]');
  t.check(await waitForConsole(page, from, sumPrompt), "sum_to_n runs again");
  await page.tap('#keys button[aria-label^="Control D"]');
  await page.tap('#keys button[aria-label^="Control D"]');
  t.check(await waitForConsole(page, from, "1 et 0 est : 0"), "the Ctrl-D key ends the input of sum_to_n");
  await page.close();
}

// A minute of `yes`: the page keeps only a bounded part of what it printed.
// The bound: the idle page's heap, plus the terminal's scrollback (2000
// rows of 80 cells, 12 bytes a cell in xterm's buffer: 1.9 MB) and the
// kept transcript (64 Ki characters, 128 KiB), with 8 MiB to spare for
// the collector's timing and the emulator's own buffers.
export async function flood(t, seconds = 60) {
  const page = await t.open(t.address);
  const session = await page.target().createCDPSession();
  const heap = async () => {
    await session.send("HeapProfiler.collectGarbage");
    return (await session.send("Runtime.getHeapUsage")).usedSize;
  };
  const before = await heap();
  const bound = before + 2000 * 80 * 12 + (64 << 10) * 2 + (8 << 20);
  const from = await received(page);
  await send(page, "yes\r");
  let most = 0;
  for (let s = 0; s < seconds; s += 5) {
    await new Promise((resolve) => setTimeout(resolve, 5000));
    most = Math.max(most, await heap());
  }
  const printed = (await received(page)) - from;
  await send(page, "\x03");
  const after = await heap();
  const kept = await page.evaluate(() => window.machine.transcript.length);
  const mb = (n) => (n / 1e6).toFixed(1);
  console.log(`Flood of ${seconds} s of yes: ${mb(printed)} MB printed; JS heap ${mb(before)} MB ` +
    `before, at most ${mb(most)} MB during, ${mb(after)} MB after; bound ${mb(bound)} MB`);
  t.check(printed > 1e6, `the flood printed more than 1 MB (${printed} bytes)`);
  t.check(most <= bound, `the heap stays under ${bound} bytes during the flood (${most})`);
  t.check(kept <= 1 << 16, `the transcript keeps at most 64 Ki characters (${kept})`);
  await page.close();
}

// The explained report in the page equals tools/explain_report's for the
// same report, and the failing line is marked in the shown source.
export async function explainedReports(t, page) {
  const runs = [
    // SIGFPE from outside, once the program runs (a trap signal that comes
    // before its start-up is over is ignored): 200 where it came.
    [200, "perfect_numbers", "sh -c '(until [ $(readlink /proc/$$/exe) = /bin/perfect_numbers ]; " +
      "do sleep 0.05; done; sleep 0.1; kill -FPE $$) & exec perfect_numbers'"],
    [207, "linear_equation", "printf '1e400\\n2\\n' | linear_equation"],
    [106, "sum_to_n", "echo abc | sum_to_n"],
  ];
  for (const [number, program, command] of runs) {
    await page.evaluate(() => (window.machine.explained = null));
    await send(page, command + "\r");
    await page.waitForFunction(() => window.machine.explained, { timeout: 20000 }).catch(() => {});
    const shown = await page.evaluate(() => ({
      ...window.machine.explained,
      text: document.getElementById("explanation-text").textContent,
      marked: +(document.querySelector("#source-code .failed")?.dataset.line ?? 0),
      source: document.getElementById("source-name").textContent,
      console: window.machine.transcript.slice(-1500),
    }));
    if (!t.check(shown.report?.startsWith(`Runtime error ${number} `),
      `${command}: a report of run-time error ${number} (${JSON.stringify(shown.report)}); ` +
      `the console ended with ${JSON.stringify(shown.console)}`)) continue;
    const expected = execFileSync("tools/explain_report", [`build/programs/${program}`],
      { cwd: t.root, input: shown.report, encoding: "utf8" }).replace(/\n+$/, "");
    t.check(shown.text === expected,
      `${number}: the page explains as explain_report does:\n${shown.text}\nexplain_report:\n${expected}`);
    t.check(shown.marked > 0 && shown.marked === shown.line &&
      shown.source === `programs/${program}/main.cpp`,
      `${number}: line ${shown.line} of ${program}'s source is marked (${shown.marked} in ${shown.source})`);
    console.log(`Run-time error ${number} explained as explain_report does, line ${shown.marked} ` +
      `of ${shown.source} marked:\n${shown.text}`);
    await send(page, "\r");
  }
}

// Screen-reader mode puts the output in the accessibility tree; every
// control has a name.
export async function accessible(t) {
  const page = await t.open(t.address);
  const tree = async () => (await page.target().createCDPSession()
    .then((session) => session.send("Accessibility.getFullAXTree"))).nodes;
  const unnamed = (await tree()).filter((node) =>
    ["button", "checkbox", "textbox", "combobox", "slider", "spinbutton"].includes(node.role?.value) &&
    !node.ignored && !node.name?.value?.trim());
  t.check(unnamed.length === 0, `every control has a name: ${JSON.stringify(unnamed.map((n) => n.role.value))}`);
  await page.click("#screen-reader");
  t.check(await page.evaluate(() => window.machine.terminal.options.screenReaderMode),
    "the checkbox turns the terminal's screen-reader mode on");
  await send(page, 'echo "heard by a ""screen reader"\r');
  let found = false;
  for (let n = 0; n < 50 && !found; n++) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    found = (await tree()).some((node) => !node.ignored &&
      `${node.name?.value ?? ""} ${node.value?.value ?? ""}`.includes("heard by a screen reader"));
  }
  t.check(found, "in screen-reader mode the output is in the accessibility tree");
  // The choice is remembered; it is turned off again for the checks after.
  await page.reload();
  await page.waitForFunction(() => window.machine?.promptMs > 0, { timeout: 60000 });
  t.check(await page.evaluate(() => window.machine.terminal.options.screenReaderMode &&
    document.getElementById("screen-reader").checked), "screen-reader mode is remembered");
  await page.click("#screen-reader");
  await page.close();
}

// A program of the teacher's own (README's twice, built into the page as
// that section says) runs from its button, and shows its source.
export async function teacherProgram(t, site) {
  const server = await serve(site);
  const page = await t.open(server.address);
  const button = await page.$('#programs button[aria-label="Run twice"]');
  if (t.check(button, "the page built with twice has its button")) {
    await button.click();
    await waitForScreen(page, sumPrompt);
    await page.keyboard.type("21\n");
    t.check(await waitForScreen(page, "Le double de 21 est 42"), "twice runs in the page");
    t.check((await page.evaluate(() => document.getElementById("source-code").textContent))
      .includes("WriteText(out, TEXT(\"Le double de \"), 0);"), "the page shows twice's source");
    console.log("README's twice, built into the page, ran from its button with 21");
  }
  await page.close();
  server.close();
}

// An executable from the disk, opened in the page, runs there byte for
// byte as it runs here.
export async function openedFromDisk(t, executable) {
  const page = await t.open(t.address);
  const from = await received(page);
  await (await page.$("#open")).uploadFile(executable);
  const name = executable.replace(/^.*\//, "");
  t.check(await waitForConsole(page, from, sumPrompt, 30000), `${name} opened from the disk runs`);
  await send(page, "21\r");
  t.check(await waitForScreen(page, "Le double de 21 est 42"), `${name} from the disk reads and ` +
    `answers; the screen showed ${JSON.stringify(await screenText(page))}`);
  const sums = await page.evaluate((name) => new Promise((resolve) => {
    const machine = window.machine;
    const from = machine.received;
    machine.emulator.serial0_send(`echo "<""<$(md5sum </root/${name})>>"\r`);
    const poll = () => {
      const m = /<<([0-9a-f]{32})/.exec(machine.since(from));
      if (m) resolve(m[1]); else setTimeout(poll, 50);
    };
    poll();
  }), name);
  const here = execFileSync("md5sum", [executable], { encoding: "utf8" }).slice(0, 32);
  t.check(sums === here, `the copy in the PC has the same bytes (${sums}, here ${here})`);
  console.log(`${name} opened from the disk ran in the page with 21; its copy there has the same MD5`);
  await page.close();
}

// Executables from the disk: sum_to_n padded to 100 KB, 1 MiB and 16 MiB
// (the loader ignores what follows its segments) is carried in with its
// progress and runs; one opened while a program waits for input waits for
// the prompt, as does a program's button, and neither types into it; an
// opened file named as a page program is explained by its own addresses;
// what is not an i386 executable is refused with one line.
export async function openedFiles(t) {
  const scratch = mkdtempSync(join(tmpdir(), "opened-"));
  const base = readFileSync(join(t.root, "build/programs/sum_to_n"));
  const file = (name, bytes) => {
    writeFileSync(join(scratch, name), bytes);
    return join(scratch, name);
  };
  const padded = (size) => Buffer.concat([base, randomBytes(size - base.length)]);
  const page = await t.open(t.address);
  const open = async (path) => (await page.$("#open")).uploadFile(path);
  const openStatus = () => page.$eval("#open-status", (e) => e.textContent);
  await page.evaluate(() => {
    const element = document.getElementById("open-status");
    window.openStatuses = [];
    new MutationObserver(() => window.openStatuses.push(element.textContent))
      .observe(element, { childList: true, characterData: true, subtree: true });
  });

  const rows = [];
  for (const [label, size] of [["100 KB", 100e3], ["1 MiB", 1 << 20], ["16 MiB", 16 << 20]]) {
    const name = `sum_${label.replace(" ", "")}`;
    const path = file(name, padded(size));
    await page.evaluate(() => (window.openStatuses = []));
    const from = await received(page);
    const t0 = Date.now();
    await open(path);
    const ran = await waitForConsole(page, from, sumPrompt, 120000);
    const seconds = (Date.now() - t0) / 1000;
    await page.keyboard.type("10\n");
    const result = await waitForConsole(page, from, sumOf10);
    const steps = (await page.evaluate(() => window.openStatuses))
      .filter((s) => new RegExp(`^Copying ${name} into the PC: [\\d.]+ of [\\d.]+ MiB`).test(s));
    const last = steps.at(-1) ?? "";
    t.check(ran && result, `${name}, ${size} bytes, opened from the disk runs with 10`);
    t.check(steps.length >= Math.min(4, size >> 12) && / s per MiB\)…$/.test(last),
      `${name}: the copy shows its progress in seconds per MiB: ${JSON.stringify(steps.slice(-3))}`);
    t.check(await sameCopy(page, path, name), `${name}: the copy in the PC has the same bytes`);
    rows.push([label, size, seconds.toFixed(1), (seconds / (size / (1 << 20))).toFixed(2),
      steps.length, last]);
  }
  table(["opened", "bytes", "s to its prompt", "s per MiB", "progress steps", "the last"], rows);

  // While sum_to_n waits for its number: a file opened and a button clicked
  // wait, and say so; 10 reaches sum_to_n alone; then the copy runs.
  const waiting = file("sum_waiting", padded(100e3));
  let from = await received(page);
  await page.keyboard.type("sum_to_n\n");
  await waitForConsole(page, from, sumPrompt);
  from = await received(page);
  await open(waiting);
  await page.waitForFunction(() => /will be copied once/.test(document.getElementById("open-status")
    .textContent), { timeout: 5000 }).catch(() => {});
  const saidWait = await openStatus();
  await page.click('#programs button[aria-label="Run linear_equation"]');
  const saidBusy = await page.$eval("#status", (e) => e.textContent);
  t.check(/^sum_waiting will be copied once the shell's prompt is back/.test(saidWait) &&
    /^linear_equation was not started/.test(saidBusy),
    `while sum_to_n waits, the file and the button wait and say so: "${saidWait}", "${saidBusy}"`);
  await page.click("#terminal");
  await page.keyboard.type("10\n");
  t.check(await waitForConsole(page, from, sumOf10),
    `sum_to_n read 10 alone: ${JSON.stringify(await page.evaluate((f) => window.machine.since(f), from))}`);
  from = await received(page);
  t.check(await waitForConsole(page, from, sumPrompt, 30000) &&
    await waitForScreen(page, "/root/sum_waiting"), "then the file is copied and runs, in view");
  await page.keyboard.type("10\n");
  await waitForConsole(page, from, "10 est : 55\r\n$ ");
  t.check(await sameCopy(page, waiting, "sum_waiting"), "sum_waiting: the copy has the same bytes");

  // Named sum_to_n, an opened file is explained by its own addresses.
  await page.evaluate(() => (window.machine.explained = null));
  await open(file("sum_to_n", base));
  await waitForConsole(page, await received(page), sumPrompt, 30000);
  await page.keyboard.type("abc\n");
  await page.waitForFunction(() => window.machine.explained, { timeout: 20000 }).catch(() => {});
  const explained = await page.evaluate(() => ({ ...window.machine.explained,
    marked: document.querySelectorAll("#source-code .failed").length }));
  const addresses = explained.text?.filter((l) => /^  \$/.test(l)) ?? [];
  t.check(explained.opened === "sum_to_n" && !explained.program && explained.marked === 0 &&
    addresses.length > 0 && addresses.every((l) => / \(no line information\)/.test(l)),
    `an opened sum_to_n is explained by its own addresses: ${JSON.stringify(explained)}`);

  // Refused, each with one line, and nothing typed into the PC.
  const x86_64 = Buffer.alloc(64);
  x86_64.set([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1]);
  x86_64.writeUInt16LE(2, 16);
  x86_64.writeUInt16LE(62, 18);
  for (const [name, bytes, what] of [
    ["x86_64_program", x86_64, "an ELF 64-bit executable for x86-64"],
    ["empty", Buffer.alloc(0), "an empty file"],
    ["notes.txt", "Entrer l'entier n\n", "a text file"],
    ["run.sh", "#!/bin/sh\necho 1\n", "a script (#!/bin/sh)"],
  ]) {
    from = await received(page);
    await page.evaluate(() => (window.openStatuses = []));
    await open(file(name, bytes));
    await page.waitForFunction(() => window.openStatuses.length, { timeout: 5000 }).catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, 300));
    const said = await openStatus();
    t.check(said === `${name} is not an i386 Linux executable: it is ${what}.` &&
      (await received(page)) === from, `${name} is refused with one line: "${said}"`);
    console.log(`Refused: ${said}`);
  }
  await page.close();
  rmSync(scratch, { recursive: true, force: true });
}

async function sameCopy(page, path, name) {
  const from = await received(page);
  await send(page, `echo "<""<$(md5sum </root/${name})>>"\r`);
  await page.waitForFunction((f) => /<<[0-9a-f]{32}/.test(window.machine.since(f)), {}, from);
  const sum = /<<([0-9a-f]{32})/.exec(await page.evaluate((f) => window.machine.since(f), from))?.[1];
  return sum === execFileSync("md5sum", [path], { encoding: "utf8" }).slice(0, 32);
}

// The keyboard alone: Tab in the terminal goes to the shell; Escape and
// then Tab, as the page says beside it, leave it for the next control, and
// Tab alone then reaches every control in the page's order, back to the
// terminal; Escape and Shift-Tab leave it backwards.
export async function keyboard(t) {
  const page = await t.open(t.address);
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    if (e === document.body) return "";
    return e.classList.contains("xterm-helper-textarea") ? "terminal"
      : e.getAttribute("aria-label") || e.id || e.textContent.trim();
  });
  const controls = await page.evaluate(() => [...document.querySelectorAll(
    "button, input, [tabindex='0'], .xterm-helper-textarea")]
    .filter((e) => e.offsetParent || e.closest("#terminal"))
    .map((e) => e.classList.contains("xterm-helper-textarea") ? "terminal"
      : e.getAttribute("aria-label") || e.id || e.textContent.trim()));
  await page.click("#terminal");
  await page.keyboard.press("Tab");
  const kept = await focused();
  await page.keyboard.press("Escape");
  await page.keyboard.press("Tab");
  const order = [await focused()];
  for (let n = 0; n < controls.length + 3 && order.at(-1) !== "terminal"; n++) {
    await page.keyboard.press("Tab");
    const at = await focused();
    if (at !== "" && at !== order.at(-1)) order.push(at);
  }
  const start = controls.indexOf("terminal") + 1;
  const expected = [...controls.slice(start), ...controls.slice(0, start)];
  t.check(kept === "terminal" && JSON.stringify(order) === JSON.stringify(expected),
    `Tab stays in the terminal, Escape then Tab leaves it, Tab reaches every control:\n` +
    `${JSON.stringify(order)}\nexpected ${JSON.stringify(expected)}`);
  await page.keyboard.press("Escape");
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  const back = await focused();
  const hint = await page.evaluate(() => [document.getElementById("leave").textContent,
    document.querySelector(".xterm-helper-textarea").getAttribute("aria-describedby")]);
  t.check(back === controls[start - 2] && hint[0] === "Esc then Tab: leave the terminal" &&
    hint[1] === "leave", `Escape then Shift-Tab goes back to "${back}"; the key is shown: ${hint}`);
  console.log(`Keyboard: Escape then Tab left the terminal; Tab alone went through ` +
    `${order.length} controls back to it: ${order.join(", ")}`);
  await page.close();
}

// In French and in English, from the browser's language, and by the
// switch, which is remembered; the terminal's text is French either way.
export async function languages(t) {
  for (const [browser, lang, title, ctrlC] of [
    ["en-US", "en", "Console programs on an emulated PC", "Control C: stop the program"],
    ["fr-FR", "fr", "Programmes console sur un PC émulé", "Contrôle C : arrêter le programme"],
  ]) {
    const page = await t.open(t.address, undefined, browser);
    const shown = () => page.evaluate(() => [document.documentElement.lang,
      document.querySelector("h1").textContent, document.querySelector("#keys button").ariaLabel,
      document.getElementById("terminal").lang]);
    const first = await shown();
    t.check(JSON.stringify(first) === JSON.stringify([lang, title, ctrlC, "fr"]),
      `a browser in ${browser} gets the page in its language, the terminal in French: ${first}`);
    await page.click("#language");
    const switched = await shown();
    await page.reload();
    await ready(page);
    const again = await shown();
    t.check(switched[0] !== lang && switched[1] !== title && JSON.stringify(again) === JSON.stringify(switched),
      `the switch turns the page to ${switched[0]}, and is remembered: ${switched}`);
    console.log(`Language: ${browser} gave "${first[1]}" (lang=${lang}); the switch gave "${switched[1]}"`);
    await page.evaluate(() => localStorage.removeItem("language"));
    await page.close();
  }
}

// Screens, in French: the terminal and its keys fit the visible part of the
// screen (its rows follow it, and the shell is told them), the prompt and
// the latest output among them; on a laptop the first view shows the
// terminal and the program buttons; nothing scrolls sideways.
export async function screens(t) {
  const phone = { isMobile: true, hasTouch: true, deviceScaleFactor: 1 };
  const rows = [];
  for (const [what, viewport, screenshot] of [
    ["a phone in landscape", { width: 844, height: 390, ...phone }, "screenshot-landscape.png"],
    ["a small phone in landscape", { width: 640, height: 360, ...phone }],
    ["a phone, its on-screen keyboard open", { width: 390, height: 460, ...phone }, "screenshot-keyboard.png"],
    ["the narrowest phone", { width: 320, height: 568, ...phone }],
    ["a laptop", { width: 1366, height: 768 }],
  ]) {
    const size = `${viewport.width}x${viewport.height}`;
    const page = await t.open(t.address, viewport, "fr-FR");
    const box = (selector) => page.$eval(selector, (e) => e.getBoundingClientRect().bottom);
    const firstView = Math.max(await box("#terminal"), await box("#programs"));
    await page.click("#terminal");
    await page.keyboard.type("sum_to_n\n");
    await waitForScreen(page, sumPrompt);
    await page.keyboard.type("10\n");
    const result = await waitForScreen(page, sumOf10);
    await waitForScreen(page, "$ ");
    const from = await received(page);
    await page.keyboard.type('echo "<""<$(stty size)>>"\n');
    await waitForConsole(page, from, "\n$ ");
    const seen = await page.evaluate((from) => {
      const view = window.visualViewport;
      const terminal = document.getElementById("terminal").getBoundingClientRect();
      const keys = document.getElementById("keys").getBoundingClientRect();
      const { rows, cols } = window.machine.terminal;
      return { top: terminal.top - view.offsetTop, bottom: keys.bottom - view.offsetTop,
        height: view.height, wide: document.documentElement.scrollWidth, width: innerWidth,
        rows, cols, told: /<<(\d+ \d+)>>/.exec(window.machine.since(from))?.[1] };
    }, from);
    t.check(result && seen.top >= 0 && seen.bottom <= seen.height + 1 &&
      seen.told === `${seen.rows} ${seen.cols}`,
      `${size}: the terminal's ${seen.rows} rows and its keys are in view, the shell told: ` +
      JSON.stringify(seen));
    t.check(seen.wide <= seen.width, `${size}: nothing scrolls sideways (${seen.wide} px)`);
    if (viewport.width === 1366) {
      t.check(firstView <= viewport.height,
        `${size}: the first view shows the terminal and the program buttons (to ${firstView} px)`);
    }
    if (screenshot) await page.screenshot({ path: join(t.out, screenshot) });
    rows.push([`${size}, ${what}`, `${seen.cols}x${seen.rows}`,
      `${seen.top.toFixed(0)}-${seen.bottom.toFixed(0)}`,
      seen.height, seen.wide]);
    await page.close();
  }
  table(["screen", "terminal", "terminal and keys (px)", "visible height", "page width"], rows);
}
