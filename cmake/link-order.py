#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Write the order in which a program's start-up touches its symbols.

    link-order.py VALGRIND NM PROGRAM OUTPUT
    link-order.py --check      exit 0 if this machine can trace

Runs PROGRAM twice on the input "word\\n" and an empty environment:

  - natively, one instruction at a time under ptrace, for the functions in
    the order they first run. It has to be the real CPU: the C library picks
    its string functions by what the CPU offers, and valgrind offers less;
  - under valgrind's lackey tool, for the data that start-up writes and
    reads.

OUTPUT gets one symbol name a line, for lld's --symbol-ordering-file: the
functions, then the data written, then the data only read. Linked in that
order, what start-up needs lies on few pages. The trace is of the program as
it is built, so the order is never stale; and a run is deterministic, so two
builds on one machine give the same order. x86-64 Linux only.
"""

import bisect
import ctypes
import os
import signal
import subprocess
import sys
import tempfile

INPUT = b"word\n"
FUNCTION_KINDS = set("TtWwi")
DATA_KINDS = set("DdBbRrVvu")

PTRACE_TRACEME, PTRACE_PEEKUSER, PTRACE_SINGLESTEP = 0, 3, 9
RIP_OFFSET = 16 * 8  # rip in x86-64's struct user_regs_struct

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p,
                        ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


class SymbolTable:
    """The program's sized symbols, found by address."""

    def __init__(self, nm, program):
        listing = subprocess.run([nm, "--defined-only", "-n", "-S", program],
                                 capture_output=True, text=True, check=True)
        self.symbols = []
        for line in listing.stdout.splitlines():
            fields = line.split()
            if len(fields) == 4 and int(fields[1], 16) > 0:
                self.symbols.append((int(fields[0], 16), int(fields[1], 16),
                                     fields[2], fields[3]))
        self.starts = [start for start, _, _, _ in self.symbols]

    def find(self, address, kinds):
        """The name of the symbol of one of `kinds` holding `address`."""
        index = bisect.bisect_right(self.starts, address) - 1
        if index >= 0:
            start, size, kind, name = self.symbols[index]
            if address < start + size and kind in kinds:
                return name
        return None


def start_traced(program):
    """Start program stopped at its first instruction, under ptrace, with
    INPUT on its standard input; return its pid."""
    reader, writer = os.pipe()
    os.write(writer, INPUT)
    os.close(writer)
    pid = os.fork()
    if pid == 0:
        try:
            os.dup2(reader, 0)
            os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
            if libc.ptrace(PTRACE_TRACEME, 0, None, None) == 0:
                os.execve(program, [program], {})
        finally:
            os._exit(127)
    os.close(reader)
    _, status = os.waitpid(pid, 0)
    if not os.WIFSTOPPED(status):
        raise OSError(f"{program} could not be started under ptrace")
    return pid


def run_stepping(pid, on_step=None):
    """Single-step pid to its end, calling on_step(rip) at every step; pass
    on any signal it gets."""
    pending = 0
    while True:
        if on_step:
            on_step(libc.ptrace(PTRACE_PEEKUSER, pid, RIP_OFFSET, None))
        if libc.ptrace(PTRACE_SINGLESTEP, pid, None, pending) != 0:
            raise OSError(ctypes.get_errno(), "PTRACE_SINGLESTEP failed")
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            return
        stop = os.WSTOPSIG(status)
        pending = 0 if stop == signal.SIGTRAP else stop


def load_base(pid, program):
    """Where the kernel mapped program in process pid."""
    path = os.path.realpath(program)
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            if line.rstrip().endswith(path):
                return int(line.split("-")[0], 16)
    raise OSError(f"{program} is not mapped in process {pid}")


def functions_run(table, program):
    """The functions program runs, in the order they first run."""
    pid = start_traced(program)
    base = load_base(pid, program)
    seen = {}
    run_stepping(pid, lambda rip: seen.setdefault(rip - base, None))
    order = {}
    for address in seen:
        name = table.find(address, FUNCTION_KINDS)
        if name:
            order.setdefault(name, None)
    return list(order)


def data_touched(table, valgrind, program):
    """The data program writes, then the data it only reads, each in the
    order they are first touched."""
    with tempfile.NamedTemporaryFile("r") as log:
        subprocess.run([valgrind, "--tool=lackey", "--trace-mem=yes",
                        f"--log-file={log.name}", program],
                       input=INPUT, stdout=subprocess.DEVNULL, env={},
                       check=True)
        base = None
        written, read = {}, {}
        for line in log:
            if line.startswith("="):
                continue
            access, where = line.split()
            address = int(where.split(",")[0], 16)
            if base is None:  # the first instruction is the entry point
                base = address - entry_point(program)
            name = table.find(address - base, DATA_KINDS)
            if name and access in ("S", "M"):
                written.setdefault(name, None)
            elif name and access == "L":
                read.setdefault(name, None)
    return list(written) + [name for name in read if name not in written]


def entry_point(program):
    with open(program, "rb") as elf:
        return int.from_bytes(elf.read(32)[24:32], "little")


def can_trace():
    """Whether ptrace may single-step a child here."""
    try:
        pid = start_traced("/bin/true")
    except OSError:
        return False
    stepped = libc.ptrace(PTRACE_SINGLESTEP, pid, None, 0) == 0
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return stepped


def main():
    if sys.argv[1:] == ["--check"]:
        return 0 if can_trace() else 1
    if len(sys.argv) != 5:
        sys.exit(__doc__.split("\n\n")[1])
    valgrind, nm, program, output = sys.argv[1:]
    table = SymbolTable(nm, program)
    order = functions_run(table, program) + data_touched(table, valgrind,
                                                         program)
    with open(output, "w") as out:
        out.write("".join(f"{name}\n" for name in order))
    return 0


if __name__ == "__main__":
    sys.exit(main())
