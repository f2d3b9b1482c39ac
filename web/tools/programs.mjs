// Writes the page's table of programs, programs.json: the rules by which
// a report's addresses are explained, and for each program its name, the
// first sentence of its source's leading comment, its source, and the words
// for every code address, all from tools/explain_report --table, run from
// ROOT, so that file names below ROOT are written relative to it.
//
//   node programs.mjs ROOT OUTPUT NAME=EXECUTABLE=SOURCE...
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";

const [root, output, ...entries] = process.argv.slice(2);

function explainer(executable) {
  return JSON.parse(execFileSync(join(root, "tools/explain_report"), ["--table", executable], {
    cwd: root, env: { ...process.env, PWD: root }, encoding: "utf8", maxBuffer: 1 << 28,
  }));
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

let rules;
const programs = entries.map((entry) => {
  const [name, executable, sourcePath] = entry.split("=");
  const source = readFileSync(sourcePath, "utf8");
  const { lines, ...explaining } = explainer(executable);
  rules = explaining;
  return { name, summary: summary(source), sourcePath: relative(root, sourcePath), source, lines };
});
writeFileSync(output, JSON.stringify({ rules, programs }));
