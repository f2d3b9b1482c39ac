// What a learner and a teacher do with the page, each checked in headless
// Chromium: the single file from the disk, the page offline, a phone's
// screen and keys, memory under a flood of output, the run-time errors
// explained, a screen reader, a program of the teacher's own and an
// executable opened from the disk. Each check takes the test's context t:
//   t.browser, t.address (the served page), t.check(ok, what),
//   t.open(url, viewport), t.native(program, input), t.root, t.out.
import { execFileSync } from "node:child_process";
import { serve, statusOf } from "./server.mjs";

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
  const controlled = await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    for (let n = 0; n < 200 && !navigator.serviceWorker.controller; n++) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return !!navigator.serviceWorker.controller;
  });
  t.check(controlled, "a service worker controls the served page");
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
export async function phone(t, screenshot) {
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
  await page.screenshot({ path: screenshot });
  // The shell knows the width, at which its line editor wraps.
  const asked = await received(page);
  await page.keyboard.type('echo "<""<$(stty size)>>"\n');
  t.check(await waitForConsole(page, asked, `<<24 ${widths.cols}>>`),
    `the shell is told the terminal's ${widths.cols} columns`);
  // Turned to landscape at the prompt: the shell is told the new width.
  await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true,
    deviceScaleFactor: 1 });
  await page.waitForFunction((cols) => window.machine.terminal.cols !== cols &&
    window.machine.toldCols === window.machine.terminal.cols, { timeout: 5000 }, widths.cols)
    .catch(() => {});
  const wide = await page.evaluate(() => window.machine.terminal.cols);
  const again = await received(page);
  await page.keyboard.type('echo "<""<$(stty size)>>"\n');
  t.check(wide > widths.cols && await waitForConsole(page, again, `<<24 ${wide}>>`),
    `turned to landscape, the shell is told the terminal's ${wide} columns`);
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true,
    deviceScaleFactor: 1 });
  await page.waitForFunction((cols) => window.machine.toldCols === cols, { timeout: 5000 },
    widths.cols).catch(() => {});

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
