// A run-time error report explained as tools/explain_report explains it,
// from the words and rules that it wrote for the program's code addresses
// (tools/lib/explain_report.py says which line each address gets): each
// address followed by the routine that holds it and its file:line.

const reportLine = /^Runtime error (\d+) at \$([0-9A-Fa-f]{8})$/;
const addressLine = /^  \$([0-9A-Fa-f]{8})$/;

// The words for a code address: a search in the table's sorted ranges;
// a program without a table (one opened from the disk) has none to give.
function describe(table, address, outside) {
  if (!table) return "(no line information)";
  let low = 0;
  let high = table.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (table[mid][1] <= address) low = mid + 1;
    else high = mid;
  }
  const range = table[low];
  return range && range[0] <= address ? range[2] : outside;
}

// The report's lines, each address explained; table is a program's table of
// code addresses (null for one opened from the disk) and rules the
// explainer's (programs.json's rules, or tools/explain_report --table's
// output): the numbers of the runtime's errors that come from a trap or a
// signal (trapNumbers), for each kind of address ("trap", "check", "call")
// the bytes back to the instruction looked up and the note after its routine
// (lookups), and the words for an address outside the table (outside).
// report is the text from the "Runtime error" line to the empty line that
// ends it.
export function explain(table, report, rules) {
  const lines = report.split("\n");
  const number = +reportLine.exec(lines[0])[1];
  // The note goes after the routine that holds the address, before the
  // callers that it was merged into.
  const noted = (words, note) => words.replace(/(\n|$)/, `${note}$1`);
  return lines.map((line, i) => {
    const m = addressLine.exec(line);
    if (!m) return line;
    const kind = i > 1 ? "call" : rules.trapNumbers.includes(number) ? "trap" : "check";
    const { back, note } = rules.lookups[kind];
    return `${line}  ${noted(describe(table, parseInt(m[1], 16) - back, rules.outside), note)}`;
  });
}

// Reads the console's lines as they come (carriage returns and escape
// sequences removed) and calls onReport(report, command) for each complete
// report: its text from "Runtime error" to the empty line that ends it, and
// the command line that ran it, the last line that began with the prompt.
export function reportReader(prompt, onReport) {
  let command = "";
  let report = null;
  return (line) => {
    line = line.replace(/\x1b\[[0-9;?]*[A-Za-z]|\r/g, "");
    const start = /Runtime error \d+ at \$[0-9A-Fa-f]{8}$/.exec(line);
    if (start) report = [start[0]];
    else if (report && addressLine.test(line)) report.push(line);
    else if (report && line === "" && report.length > 1) {
      onReport([...report, ""].join("\n"), command);
      report = null;
    } else report = null;
    if (line.startsWith(prompt)) command = line.slice(prompt.length);
  };
}

// The program that a command line ran: the last word of it that names one,
// as the shell finds it (by its name, or in /bin, where the page puts them).
export function programOf(command, names) {
  const words = command.split(/[\s|;&<>()'"`]+/).map((w) => w.replace(/^\/bin\//, ""));
  return words.filter((w) => names.includes(w)).pop();
}

// The line of the program's own source that the explanation leads to: the
// first of its addresses that lies in that source.
export function failingLine(explained, sourcePath) {
  const escaped = sourcePath.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const at = new RegExp(` at ${escaped}:(\\d+)`);
  for (const line of explained) {
    const m = at.exec(line);
    if (m) return +m[1];
  }
  return 0;
}
