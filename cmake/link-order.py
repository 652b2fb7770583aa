#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Write the order in which a program's start-up touches its symbols.

    link-order.py VALGRIND NM PROGRAM OUTPUT

Runs PROGRAM once under valgrind's lackey tool, on the input "word\\n" and
an empty environment, and records every instruction and data access. OUTPUT
gets one symbol name a line, for lld's --symbol-ordering-file: the functions
in the order they first ran, then the data they wrote, then the data they
only read. Linked in that order, what start-up needs lies on few pages.

The trace is of the program as it is built, so the order is never stale; a
run is deterministic, so two builds give the same order.
"""

import bisect
import os
import subprocess
import sys
import tempfile

FUNCTION_KINDS = set("TtWwi")
DATA_KINDS = set("DdBbRrVvu")


def symbols(nm, program):
    """[(address, size, kind, name)] of the sized symbols, by address."""
    listing = subprocess.run([nm, "--defined-only", "-n", "-S", program],
                             capture_output=True, text=True, check=True)
    found = []
    for line in listing.stdout.splitlines():
        fields = line.split()
        if len(fields) == 4 and int(fields[1], 16) > 0:
            found.append((int(fields[0], 16), int(fields[1], 16), fields[2],
                          fields[3]))
    return found


def entry_point(program):
    with open(program, "rb") as elf:
        header = elf.read(32)
    return int.from_bytes(header[24:32], "little")


def trace(valgrind, program):
    """Yield (kind, address) of every access: I instruction, L load,
    S store, M modify."""
    with tempfile.NamedTemporaryFile("r") as log:
        subprocess.run([valgrind, "--tool=lackey", "--trace-mem=yes",
                        f"--log-file={log.name}", program],
                       input=b"word\n", stdout=subprocess.DEVNULL, env={},
                       check=True)
        for line in log:
            if not line.startswith("="):
                kind, rest = line.split()
                yield kind, int(rest.split(",")[0], 16)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.split("\n\n")[1])
    valgrind, nm, program, output = sys.argv[1:]
    table = symbols(nm, program)
    starts = [start for start, _, _, _ in table]
    entry = entry_point(program)

    functions, written, read = {}, {}, {}
    base = None
    for kind, address in trace(valgrind, program):
        if base is None:  # the first instruction is the entry point
            base = address - entry
        index = bisect.bisect_right(starts, address - base) - 1
        if index < 0:
            continue
        start, size, symbol_kind, name = table[index]
        if address - base >= start + size:
            continue
        if kind == "I" and symbol_kind in FUNCTION_KINDS:
            functions.setdefault(name, None)
        elif kind in "SM" and symbol_kind in DATA_KINDS:
            written.setdefault(name, None)
        elif kind == "L" and symbol_kind in DATA_KINDS:
            read.setdefault(name, None)

    order = list(functions) + list(written) + [
        name for name in read if name not in written]
    with open(output, "w") as out:
        out.write("".join(f"{name}\n" for name in order))


if __name__ == "__main__":
    main()
