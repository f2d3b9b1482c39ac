// Writes the page's table of programs, programs.json: for each, its name,
// the first sentence of its source's leading comment, its source, and the
// routine and source line of every code address, as tools/explain_report
// words them (from addr2line over the executable and its debug file).
//
//   node programs.mjs ROOT OUTPUT NAME=EXECUTABLE=SOURCE...
// File names below ROOT are written relative to it, as explain_report
// writes those below the folder it runs in.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { relative } from "node:path";

const [root, output, ...entries] = process.argv.slice(2);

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
// place for each level of inlining, the innermost first).
function describe(lines) {
  if (lines.length < 2 || lines[0] === "??") return "not in the program's code";
  const places = [];
  for (let i = 1; i < lines.length; i += 2) places.push(place(lines[i]));
  const routine = lines[lines.length - 2];
  if (places[0] === "") return `${routine} (no line information)`;
  if (places.length === 1) return `${routine} at ${places[0]}`;
  return `${routine} at ${places[0]} (inlined code, called at ${places[places.length - 1]})`;
}

// Every code address, merged into ranges [first, last + 1, words].
function lineTable(executable) {
  const addresses = codeRanges(executable).flatMap(([from, to]) =>
    Array.from({ length: to - from }, (_, i) => from + i));
  const out = execFileSync("addr2line", ["-f", "-C", "-i", "-a", "-e", executable], {
    input: addresses.map((a) => "0x" + a.toString(16)).join("\n") + "\n",
    encoding: "utf8", maxBuffer: 1 << 28,
  }).split("\n");
  const table = [];
  let at = 0;
  for (const address of addresses) {
    const lines = [];
    at++;  // the address that addr2line repeats first
    while (at < out.length && !/^0x[0-9a-f]+$/.test(out[at]) && out[at] !== "") lines.push(out[at++]);
    const words = describe(lines);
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
writeFileSync(output, JSON.stringify(programs));
