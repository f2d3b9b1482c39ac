# Explains run-time error reports in terms of a program's source, for
# tools/explain_report and for the page's table of code addresses.
#
#   explain_report PROGRAM [FILE]      explains the reports in FILE or on
#                                      standard input
#   explain_report --table PROGRAM     writes, as JSON, the words for every
#                                      code address of PROGRAM and the rules
#                                      by which a report's addresses are
#                                      looked up in them (web/site/report.mjs)
#
# Each address of a report is followed by the routine that holds it and its
# source file and line:
# - the first address of a report raised by a check (CheckIo), which is the
#   place just after the check's call: the line of that check, which follows
#   the operation that failed;
# - the first address of a report raised by a trap or a signal: the line of
#   the instruction at which it came;
# - every further address, a return address: the line of the call.
# Where the compiler has merged routines into their caller, each merged
# level gets a line of its own below the address: the caller's routine and
# the line of its call, as a debugger's backtrace shows them.
#
# Nothing is explained unless every report of the input can be: each
# return address (and the place after a check) must follow a call
# instruction of the program, a trap's address within the program's code
# must start an instruction, a report holds no more return addresses than
# the report's walk writes, and one that the walk did not cut ends at the
# return into ProgramEntry from its call of MainProgram.
#
# The lines come from one run of addr2line and the routines from one run of
# gdb (with routines_at.py), over all the addresses at once; both find the
# program's debug file through its debug link (.debug/PROGRAM.debug beside
# it). File names below the current folder are written relative to it.
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))

# How each address of a report is looked up: how many bytes before it lies
# the instruction that explains it, and the note after its routine and line.
LOOKUPS = {
    "trap": {"back": 0, "note": ": where the trap or signal came"},
    "check": {"back": 1, "note": ": the check after the operation that failed"},
    "call": {"back": 1, "note": ""},
}
OUTSIDE = "not in the program's code"
INLINED = "\n             inlined into "
USAGE = "usage: explain_report PROGRAM [FILE]"

# The lines of a report in the input's bytes, less the carriage return or
# trailing blanks that a paste may have added to them.
BLANKS = b" \t\v\f\r"
REPORT_LINE = re.compile(rb"(Runtime error (\d+) at \$[0-9A-Fa-f]{8})[ \t\v\f\r]*$", re.M)
ADDRESS_LINE = re.compile(rb"  \$([0-9A-Fa-f]{8})")
UNINDENTED_LINE = re.compile(rb"\$[0-9A-Fa-f]{8}")


class Refusal(Exception):
    """What the command says, in one line, before it exits with status 1."""


# --- Where things are: in the checkout, or installed beside the command ---

def beside(name, what, *candidates):
    for candidate in candidates:
        if os.path.isfile(candidate):
            return candidate
    raise Refusal(f"cannot find {name}, {what}")


def runtime_numbers():
    """The numbers of the errors that come from a trap or a signal, and the
    lengths at which the report's walk cuts a backtrace: the one place that
    reads them from the runtime's header."""
    path = beside("run_time_errors.h", "the runtime's error numbers",
                  os.path.join(HERE, "../../runtime/run_time_errors.h"),
                  os.path.join(HERE, "run_time_errors.h"))
    with open(path) as header:
        text = header.read()
    start = text.find("TRAPS:")
    traps = text[start:text.find("};", start)] if start >= 0 else ""
    trap_numbers = sorted({int(n) for n in re.findall(r"= *(\d+)", traps)})
    cuts = sorted(int(n) for n in re.findall(r"BacktraceLines = *(\d+);", text))
    if not trap_numbers or not cuts:
        raise Refusal(f"no trap numbers or backtrace lengths in {path}")
    return trap_numbers, cuts


# --- The host tools ----------------------------------------------------------

# Each tool: its name, the cross toolchain's name for i386, and their
# Debian packages. The cross tools are taken where they are installed; on a
# host of another processor they are the only ones that read i386 code.
TOOLS = {
    "objdump": ("objdump", "binutils", "i686-linux-gnu-objdump", "binutils-i686-linux-gnu"),
    "addr2line": ("addr2line", "binutils", "i686-linux-gnu-addr2line", "binutils-i686-linux-gnu"),
    "gdb": ("gdb", "gdb", "gdb-multiarch", "gdb-multiarch"),
}


def find_tools():
    x86 = os.uname().machine in ("x86_64", "amd64", "i386", "i486", "i586", "i686")
    found = {}
    for tool, (name, package, cross, cross_package) in TOOLS.items():
        path = shutil.which(cross) or (shutil.which(name) if x86 else None)
        if path is None:
            wanted, source = (name, package) if x86 else (cross, cross_package)
            raise Refusal(f"needs {wanted}, which is not installed (Debian package {source})")
        found[tool] = path
    return found


def run_tool(path, arguments, program, input_text=None, env=None):
    """The tool's standard output; a tool that fails is named with what it
    printed."""
    try:
        done = subprocess.run([path] + arguments, input=input_text, capture_output=True,
                              text=True, errors="replace", env=env)
    except OSError as error:
        raise Refusal(f"{os.path.basename(path)} could not be run: {error.strerror}")
    if done.returncode != 0:
        raise Refusal(f"{os.path.basename(path)} failed on {program} (status {done.returncode}): "
                      + printed(done.stderr or done.stdout))
    return done.stdout


def printed(output):
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    return " / ".join(lines[-3:]) if lines else "it printed nothing"


# --- The program's code --------------------------------------------------------

def code_ranges(program):
    """The address ranges [first, end) of the executable's code sections,
    from its ELF section headers."""
    with open(program, "rb") as file:
        data = file.read()
    if data[:4] != b"\x7fELF" or data[4] != 1:
        raise Refusal(f"{program} is not a 32-bit executable")
    order = "<" if data[5] == 1 else ">"
    shoff, = struct.unpack_from(order + "I", data, 0x20)
    shentsize, shnum = struct.unpack_from(order + "HH", data, 0x2E)
    ranges = []
    for i in range(shnum):
        header = struct.unpack_from(order + "6I", data, shoff + i * shentsize)
        _, kind, flags, addr, _, size = header
        if kind == 1 and flags & 4 and size:  # PROGBITS, executable
            ranges.append((addr, addr + size))
    return sorted(ranges)


def in_ranges(ranges, address):
    return any(first <= address < end for first, end in ranges)


class Code:
    """The program's instructions, from one run of objdump: where each
    starts, the return address of each call, and that of ProgramEntry's
    call of MainProgram."""

    INSTRUCTION = re.compile(r"^ *([0-9a-f]+):\t([0-9a-f ]+)\t(\S+)(.*)$", re.M)
    ROUTINE = re.compile(r"^([0-9a-f]+) <(.*)>:$", re.M)

    def __init__(self, objdump, program):
        out = run_tool(objdump, ["-d", "-w", "--", program], program)
        self.starts = set()
        self.returns = set()
        self.entry_return = None
        routines = [(m.start(), m.group(2)) for m in self.ROUTINE.finditer(out)]
        at = 0
        for m in self.INSTRUCTION.finditer(out):
            address = int(m.group(1), 16)
            self.starts.add(address)
            if m.group(3).startswith("call"):
                end = address + len(m.group(2).split())
                self.returns.add(end)
                while at + 1 < len(routines) and routines[at + 1][0] < m.start():
                    at += 1
                if (routines and routines[at][1] == "ProgramEntry"
                        and m.group(4).rstrip().endswith("<MainProgram>")):
                    self.entry_return = end
        if not self.starts:
            raise Refusal(f"{os.path.basename(objdump)} found no instructions in {program}: "
                          + printed(out))


# --- The words for addresses ---------------------------------------------------

def working_folder():
    logical = os.environ.get("PWD")
    if logical and os.path.isabs(logical):
        try:
            if os.path.samefile(logical, "."):
                return logical
        except OSError:
            pass
    return os.getcwd()


def place(at, folder):
    """addr2line's "file:line (discriminator N)", the file relative to the
    folder when it lies below it; "" when the line is unknown."""
    at = re.sub(r" \(discriminator .*$", "", at)
    if at.startswith("??:") or at.endswith(":0") or at.endswith(":?"):
        return ""
    return at[len(folder) + 1:] if at.startswith(folder + "/") else at


def describe(tools, program, addresses):
    """The words for each address: a line for the routine that holds it,
    then one for each caller that it was merged into; the routines' names
    from gdb, their lines from addr2line."""
    addresses = sorted(set(addresses))
    if not addresses:
        return {}
    out = run_tool(tools["addr2line"], ["-f", "-C", "-i", "-a", "-e", program], program,
                   "".join(f"0x{a:x}\n" for a in addresses))
    levels = {}
    current = None
    for line in out.splitlines():
        if re.fullmatch(r"0x[0-9a-f]+", line):
            current = levels.setdefault(int(line, 16), [])
        elif current is not None:
            current.append(line)
    if set(levels) != set(addresses):
        raise Refusal(f"{os.path.basename(tools['addr2line'])} did not describe every address "
                      f"of {program}: " + printed(out))
    names = routine_names(tools["gdb"], program, addresses)
    folder = working_folder()
    words = {}
    for address in addresses:
        found = levels[address]
        if len(found) < 2 or found[0] == "??":
            words[address] = OUTSIDE
            continue
        level_names = names.get(address, [])
        parts = []
        for i in range(0, len(found) - 1, 2):
            routine = level_names[i // 2] if i // 2 < len(level_names) else found[i]
            at = place(found[i + 1], folder)
            parts.append(f"{routine} at {at}" if at else f"{routine} (no line information)")
        words[address] = INLINED.join(parts)
    return words


def routine_names(gdb, program, addresses):
    """gdb's names of the levels at each address, innermost first: addr2line
    names the innermost routine of a merged chain after its outermost
    caller as often as not."""
    script = beside("routines_at.py", "gdb's script that names routines",
                    os.path.join(HERE, "routines_at.py"))
    with tempfile.NamedTemporaryFile("w", prefix="explain-report-", suffix=".words") as words:
        words.write("".join(f"{a:X}\n" for a in addresses))
        words.flush()
        out = run_tool(gdb, ["-q", "-batch", "-nx", "-iex", "set debuginfod enabled off",
                             "-x", script, "--", program], program,
                       env={**os.environ, "EXPLAIN_ADDRESSES": words.name})
    names = {}
    for line in out.splitlines():
        word, *levels = line.split("\t")
        if re.fullmatch(r"[0-9A-F]+", word):
            names[int(word, 16)] = levels
    if set(names) != set(addresses):
        raise Refusal(f"{os.path.basename(gdb)} did not name the routines of {program}: "
                      + printed(out))
    return names


def noted(words, note):
    # The note goes after the routine that holds the address, before the
    # callers that it was merged into.
    first, sep, rest = words.partition("\n")
    return first + note + sep + rest


# --- Reports -------------------------------------------------------------------

class Report:
    """One report in the input: its number; where its first line begins and
    its text ends; for each of its backtrace lines, where it begins and its
    address; and where the line after it begins."""

    def __init__(self, number, start, text_end):
        self.number = number
        self.start = start
        self.text_end = text_end
        self.lines = []
        self.end = None


def find_reports(data, source):
    """The reports in the input, found by their first lines: only those
    and the lines after them are read, however long the input is."""
    reports = []
    for m in REPORT_LINE.finditer(data):
        if reports and m.start() < reports[-1].end:
            continue
        start = data.rfind(b"\n", 0, m.start()) + 1
        report = Report(int(m.group(2)), start, m.end(1))
        reports.append(report)
        at = m.end() + 1
        while at < len(data):
            end = data.find(b"\n", at)
            end = len(data) if end < 0 else end
            line = data[at:end].rstrip(BLANKS)
            a = ADDRESS_LINE.fullmatch(line)
            if a:
                report.lines.append((at, int(a.group(1), 16)))
            elif UNINDENTED_LINE.fullmatch(line):
                raise Refusal(f"the backtrace lines of the report in {source} have lost their "
                              "indentation: each is two spaces, then $ and the address")
            else:
                break
            at = end + 1
        report.end = min(at, len(data))
    if not reports:
        raise Refusal(f'no run-time error report ("Runtime error N at $ADDRESS") in {source}')
    for report in reports:
        if not report.lines:
            raise Refusal(f"the report in {source} has no backtrace lines")
    return reports


def kinds(report, trap_numbers):
    """How each backtrace line of the report is looked up."""
    first = "trap" if report.number in trap_numbers else "check"
    return [first] + ["call"] * (len(report.lines) - 1)


def check(report, kinds_of, code, ranges, cuts, program, source):
    """Refuses a report that this build of the program cannot have written."""
    not_this_build = Refusal(f"this report does not come from this build of {program}")
    for (_, address), kind in zip(report.lines, kinds_of):
        if kind == "trap":
            # A trap or signal may come outside the program's code (in the
            # kernel's system-call entry, say); inside it, at an instruction.
            if in_ranges(ranges, address) and address not in code.starts:
                raise not_this_build
        elif address not in code.returns:
            raise not_this_build
    returns = len(report.lines) - 1
    if returns > cuts[-1]:
        raise Refusal(f"the report in {source} has {returns} return addresses, more than "
                      f"the {cuts[-1]} that a report of this build holds")
    if returns in cuts:
        return  # the walk cut it: checked as far as it goes
    if report.lines[-1][1] != code.entry_return or returns == 0:
        raise Refusal(f"the report in {source} ends before the return into ProgramEntry: "
                      "it holds only part of a report (all of its lines are needed)")


def is_executable(data):
    return data[:4] == b"\x7fELF"


def program_path(name):
    if "/" in name:
        program = name
    else:
        program = shutil.which(name)
        if program is None:
            if os.path.isfile(name):
                refuse_a_report(name)
            hint = f" (for the one in this folder: ./{name})" if os.path.isfile(name) else ""
            raise Refusal(f"no program {name} on PATH{hint}")
    if not os.path.isfile(program):
        raise Refusal(f"no program {program}")
    if not refuse_a_report(program):
        raise Refusal(f"{program} is not a program (an executable file)")
    return program


def refuse_a_report(path):
    """True for an executable; refuses a report given in the program's place."""
    with open(path, "rb") as file:
        data = file.read()
    if is_executable(data):
        return True
    if re.search(rb"Runtime error [0-9]* at \$", data):
        raise Refusal(f"{path} is a report, not a program: the program comes first "
                      "(explain_report PROGRAM [FILE])")
    return False


def read_input(path):
    """The input's bytes, less the NUL bytes that a paste may have added,
    and its name."""
    if path is None:
        source, data = "standard input", sys.stdin.buffer.read()
    else:
        if not os.path.isfile(path):
            raise Refusal(f"no file {path}")
        with open(path, "rb") as file:
            source, data = path, file.read()
    if is_executable(data):
        raise Refusal(f"{source} is a program, not a report: the program comes first "
                      "(explain_report PROGRAM [FILE])")
    return data.replace(b"\0", b"") if b"\0" in data else data, source


def explain(name, path):
    program = program_path(name)
    tools = find_tools()
    trap_numbers, cuts = runtime_numbers()
    data, source = read_input(path)
    reports = find_reports(data, source)
    code = Code(tools["objdump"], program)
    if code.entry_return is None:
        raise Refusal(f"{program} has no ProgramEntry that calls MainProgram: "
                      "it is no program of this runtime")
    ranges = code_ranges(program)
    looked_up = {}  # where a backtrace line begins: (address looked up, note)
    for report in reports:
        kinds_of = kinds(report, trap_numbers)
        check(report, kinds_of, code, ranges, cuts, program, source)
        for (at, address), kind in zip(report.lines, kinds_of):
            looked_up[at] = (address - LOOKUPS[kind]["back"], LOOKUPS[kind]["note"])
    words = describe(tools, program, [address for address, _ in looked_up.values()])
    write_explained(data, reports, looked_up, words)
    if any("(no line information)" in words[address] for address, _ in looked_up.values()):
        folder, base = os.path.split(program)
        print(f"explain_report: no line information for {program}: addr2line found neither its "
              f"own nor its debug file {folder or '.'}/.debug/{base}.debug", file=sys.stderr)


def write_explained(data, reports, looked_up, words):
    """The input as it came, each report's lines less their trailing
    blanks, every backtrace line followed by its words."""
    out = sys.stdout.buffer
    at = 0
    for report in reports:
        out.write(data[at:report.text_end] + b"\n")
        for line, _ in report.lines:
            address, note = looked_up[line]
            out.write(data[line:line + 11] + b"  "
                      + noted(words[address], note).encode("latin-1") + b"\n")
        at = report.end
    rest = data[at:]
    out.write(rest if rest.endswith(b"\n") or not rest else rest + b"\n")


def table(name):
    """The words for every code address of the program, merged into ranges
    [first, end, words], with the rules of report.mjs's explain."""
    program = program_path(name)
    tools = find_tools()
    trap_numbers, _ = runtime_numbers()
    addresses = [a for first, end in code_ranges(program) for a in range(first, end)]
    words = describe(tools, program, addresses)
    ranges = []
    for address in addresses:
        last = ranges[-1] if ranges else None
        if last and last[1] == address and last[2] == words[address]:
            last[1] += 1
        else:
            ranges.append([address, address + 1, words[address]])
    json.dump({"trapNumbers": trap_numbers, "lookups": LOOKUPS, "outside": OUTSIDE,
               "lines": ranges}, sys.stdout)
    sys.stdout.write("\n")


def main(arguments):
    try:
        if arguments[:1] == ["--table"] and len(arguments) == 2:
            table(arguments[1])
        elif 1 <= len(arguments) <= 2 and not arguments[0].startswith("--"):
            explain(arguments[0], arguments[1] if len(arguments) == 2 else None)
        else:
            print(USAGE, file=sys.stderr)
            return 2
    except Refusal as refusal:
        print(f"explain_report: {refusal}", file=sys.stderr)
        return 1
    return 0
