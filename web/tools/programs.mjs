// Writes the page's table of programs, programs.json: the run-time error
// numbers that come from a trap or a signal, and for each program its name,
// the first sentence of its source's leading comment, its source, and the
// routine and source line of every code address, as tools/explain_report
// words them (the lines from addr2line over the executable and its debug
// file, the routines from gdb with explain_report's own script).
//
//   node programs.mjs ROOT OUTPUT NAME=EXECUTABLE=SOURCE...
// File names below ROOT are written relative to it, as explain_report
// writes those below the folder it runs in.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";

const [root, output, ...entries] = process.argv.slice(2);

// The first of these tools on the path: the cross toolchain's i386
// binutils and gdb for every processor where they are installed, as
// tools/explain_report takes them (an ARM host's own read no i386 code).
function tool(...names) {
  const path = (process.env.PATH ?? "").split(":");
  return names.find((name) => path.some((dir) => existsSync(join(dir || ".", name)))) ?? names.at(-1);
}
const addr2line = tool("i686-linux-gnu-addr2line", "addr2line");
const gdb = tool("gdb-multiarch", "gdb");

// The address ranges of the executable's code sections.
function codeRanges(executable) {
  const sections = execFileSync("readelf", ["-SW", executable], { encoding: "utf8" });
  const ranges = [];
  for (const line of sections.split("\n")) {
    const m = /\]\s+\S+\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*X\S*)/.exec(line);
    if (m) ranges.push([parseInt(m[1], 16), parseInt(m[1], 16) + parseInt(m[2], 16)]);
  }
  return ranges;
}

// addr2line's "file:line (discriminator N)": the file relative to ROOT
// when below it; "" when the line is unknown.
function place(at) {
  at = at.replace(/ \(discriminator .*$/, "");
  if (/^\?\?:|:0$|:\?$/.test(at)) return "";
  return at.startsWith(root + "/") ? relative(root, at) : at;
}

// The words for one address, from addr2line's lines for it (function and
// place for each level of inlining, the innermost first) and gdb's names
// of those levels: a line for the routine that holds it, then one for each
// caller that it was merged into.
function describe(lines, names) {
  if (lines.length < 2 || lines[0] === "??") return "not in the program's code";
  const levels = [];
  for (let i = 0; i < lines.length; i += 2) {
    const routine = names[i / 2] || lines[i];
    const at = place(lines[i + 1]);
    levels.push(at === "" ? `${routine} (no line information)` : `${routine} at ${at}`);
  }
  return levels.join("\n             inlined into ");
}

// gdb's names of the levels at each address, innermost first.
function routines(executable, addresses) {
  const scratch = mkdtempSync(join(tmpdir(), "routines-"));
  const words = join(scratch, "words");
  writeFileSync(words, addresses.map((a) => a.toString(16).toUpperCase()).join("\n") + "\n");
  const out = execFileSync(gdb, ["-q", "-batch", "-nx", "-iex", "set debuginfod enabled off",
    "-x", join(root, "tools/routines_at.py"), "--", executable], {
    env: { ...process.env, EXPLAIN_ADDRESSES: words }, encoding: "utf8", maxBuffer: 1 << 28,
    stdio: ["ignore", "pipe", "ignore"],
  });
  rmSync(scratch, { recursive: true });
  const names = new Map();
  for (const line of out.split("\n")) {
    const [word, ...levels] = line.split("\t");
    if (word) names.set(parseInt(word, 16), levels);
  }
  return names;
}

// Every code address, merged into ranges [first, last + 1, words].
function lineTable(executable) {
  const addresses = codeRanges(executable).flatMap(([from, to]) =>
    Array.from({ length: to - from }, (_, i) => from + i));
  const out = execFileSync(addr2line, ["-f", "-C", "-i", "-a", "-e", executable], {
    input: addresses.map((a) => "0x" + a.toString(16)).join("\n") + "\n",
    encoding: "utf8", maxBuffer: 1 << 28,
  }).split("\n");
  const names = routines(executable, addresses);
  const table = [];
  let at = 0;
  for (const address of addresses) {
    const lines = [];
    at++;  // the address that addr2line repeats first
    while (at < out.length && !/^0x[0-9a-f]+$/.test(out[at]) && out[at] !== "") lines.push(out[at++]);
    const words = describe(lines, names.get(address) ?? []);
    const last = table[table.length - 1];
    if (last && last[1] === address && last[2] === words) last[1]++;
    else table.push([address, address + 1, words]);
  }
  return table;
}

// The first sentence of the leading comment.
function summary(source) {
  const comment = [];
  for (const line of source.split("\n")) {
    if (!line.startsWith("//")) break;
    comment.push(line.slice(2).trim());
  }
  const text = comment.join(" ");
  return (/^.*?\.(\s|$)/.exec(text)?.[0] ?? text).trim();
}

const programs = entries.map((entry) => {
  const [name, executable, sourcePath] = entry.split("=");
  const source = readFileSync(sourcePath, "utf8");
  return { name, summary: summary(source), sourcePath: relative(root, sourcePath), source,
    lines: lineTable(executable) };
});
// The numbers from "TRAPS:" to the end of the runtime's list of them.
const errors = readFileSync(join(root, "runtime/run_time_errors.h"), "utf8");
const traps = errors.slice(errors.indexOf("TRAPS:"), errors.indexOf("};", errors.indexOf("TRAPS:")));
const trapNumbers = [...new Set([...traps.matchAll(/= *(\d+)/g)].map((m) => +m[1]))];
writeFileSync(output, JSON.stringify({ trapNumbers, programs }));
