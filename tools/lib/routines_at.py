# For gdb (gdb -batch -x routines_at.py PROGRAM): the routines of each level
# at the code addresses in the file that EXPLAIN_ADDRESSES names (one
# hexadecimal word a line), innermost first, as gdb's blocks give them, a
# line each: the word, then the names, separated by TABs. explain_report.py,
# beside it, names routines by it for the command and the page alike:
# addr2line names the innermost routine of a merged chain after its
# outermost caller as often as not.
import os
import gdb


def plain(name):
    # "Routine(parameter types)" as a backtrace names it: "Routine".
    depth = 0
    for at in range(len(name) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(name[at], 0)
        if depth == 0 and name.endswith(")"):
            return name[:at]
    return name


with open(os.environ["EXPLAIN_ADDRESSES"]) as words:
    for word in words.read().split():
        block = gdb.block_for_pc(int(word, 16))
        names = []
        while block is not None and not block.is_static and not block.is_global:
            if block.function is not None:
                names.append(plain(block.function.name))
            block = block.superblock
        print("\t".join([word] + names))
