#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Write, or check, the order in which the release link lays out A.

    trace.py VALGRIND MAP PROGRAM ORDER [--check]

PROGRAM is the program linked in the default order, MAP its lld link map.
PROGRAM is run on the input "word\\n", at three CPU levels (CPU_LEVELS
below), each time twice:

  - natively, one instruction at a time under ptrace, for the code that
    start-up runs, in the order it first runs;
  - under valgrind's lackey tool, for the data it writes and reads.

ORDER gets one symbol a line, for lld's --symbol-ordering-file: the code,
then the data written, then the data only read. Linked in that order, what
start-up needs lies on few pages. With --check, ORDER is left alone and the
exit status is 1 if it is missing or differs from what would be written.

The order must not depend on the CPU that makes it, since it is checked in
and every build with the same toolchain reads it. Three things make it so:
the three CPU levels it is traced at, and

  - lld places whole input sections, so the order names each section once,
    by one of its symbols, rather than each function run: the C library's
    CPU set-up runs other functions on Intel than on AMD, all in one section;
  - the C library picks a variant of each string function for the CPU it
    runs on (__strlen_evex, __strlen_avx2, __strlen_sse2, ...). Wherever
    start-up uses such a function, every variant of it is placed, after the
    rest of the code and grouped by the x86-64 level it needs, so that the
    few variants that one CPU uses lie together. The data that only the
    variants touch is left out.

x86-64 Linux only.
"""

import bisect
import ctypes
import os
import re
import signal
import subprocess
import sys
import tempfile

INPUT = b"word\n"
# The order's licence tags, split in two here so that REUSE does not read
# them as this file's own.
HEADER = ("# SPDX" "-FileCopyrightText: The A authors\n"
          "# SPDX" "-License-Identifier: MIT\n"
          "# The release link's layout: what start-up touches, in order.\n"
          "# Made by `cmake --build --preset release --target "
          "start-up-order`;\n# do not edit.\n")

# A string-function variant's name, __BASE_ISA...: __memmove_avx_unaligned;
# its ISA says which x86-64 level it needs. Newest first, as laid out.
VARIANT = re.compile(r"__(\w+?)_(avx512|evex|avx2|avx|sse4_1|sse4_2|sse42|"
                     r"ssse3|sse2)(?:_|$)")
# Start-up is traced on the CPU as it is, then with the C library told to
# act as a CPU without AVX-512, then as a baseline x86-64 one: masking only
# takes features away, so a lesser CPU makes the same three traces, but for
# the variants, which are folded together. Every trace sets GLIBC_TUNABLES,
# the first to mask nothing, so that the C library's parsing of it runs in
# each alike, wherever the masks start.
AVX512 = "-AVX512F,-AVX512VL,-AVX512BW,-AVX512DQ,-AVX512CD"
CPU_LEVELS = ("", AVX512, AVX512 + ",-AVX2,-AVX,-AVX_Fast_Unaligned_Load,"
              "-FMA,-FMA4,-BMI1,-BMI2,-LZCNT,-MOVBE,-POPCNT,-SSE4_2,-SSE4_1,"
              "-SSSE3,-ERMS,-FSRM,-RTM,-XSAVE,-XSAVEC,-F16C")
LEVEL = {"avx512": 4, "evex": 4, "avx2": 3, "avx": 3, "sse4_1": 2,
         "sse4_2": 2, "sse42": 2, "ssse3": 2, "sse2": 1}

PTRACE_TRACEME, PTRACE_PEEKUSER, PTRACE_SINGLESTEP = 0, 3, 9
RIP_OFFSET = 16 * 8  # rip in x86-64's struct user_regs_struct

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p,
                        ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


class Section:
    def __init__(self, start, size):
        self.start, self.end = start, start + size
        self.symbols = []

    def name(self, counts):
        """A symbol that names this section alone, if it has one."""
        unique = [symbol for symbol in self.symbols if counts[symbol] == 1]
        return (unique or self.symbols)[0]

    def variant(self):
        """(level, uses transactional memory, names of the functions) if
        this section holds string-function variants; None otherwise."""
        matches = [(symbol, match) for symbol in self.symbols
                   if (match := VARIANT.match(symbol))]
        if not matches:
            return None
        return (LEVEL[matches[0][1].group(2)],
                any(symbol.endswith("_rtm") for symbol, _ in matches),
                {match.group(1) for _, match in matches})


class LinkMap:
    """The input sections of a program and their symbols, from lld's map."""

    LINE = re.compile(r"\s*([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\d+"
                      r"(\s+)(\S.*)")

    def __init__(self, path):
        self.sections = []
        with open(path) as lines:
            next(lines)  # the column headings
            for line in lines:
                match = self.LINE.match(line)
                if not match:
                    continue
                start, size, indent, what = match.groups()
                if ":(" in what:  # an input section: FILE:(NAME)
                    self.sections.append(Section(int(start, 16),
                                                 int(size, 16)))
                elif len(indent) > 9 and self.sections:  # a symbol in it
                    self.sections[-1].symbols.append(what)
        self.sections = [s for s in self.sections if s.symbols and s.end >
                         s.start]
        self.sections.sort(key=lambda section: section.start)
        self.starts = [section.start for section in self.sections]
        self.counts = {}
        for section in self.sections:
            for symbol in section.symbols:
                self.counts[symbol] = self.counts.get(symbol, 0) + 1

    def find(self, address):
        index = bisect.bisect_right(self.starts, address) - 1
        if index >= 0 and address < self.sections[index].end:
            return self.sections[index]
        return None


def start_traced(program, env):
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
                os.execve(program, [program], env)
        finally:
            os._exit(127)
    os.close(reader)
    _, status = os.waitpid(pid, 0)
    if not os.WIFSTOPPED(status):
        raise OSError(f"{program} could not be started under ptrace")
    return pid


def load_base(pid, program):
    """Where the kernel mapped program in process pid."""
    path = os.path.realpath(program)
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            if line.rstrip().endswith(path):
                return int(line.split("-")[0], 16)
    raise OSError(f"{program} is not mapped in process {pid}")


def code_run(program, env):
    """The addresses program runs, in the order they first run, relative to
    where it is loaded."""
    pid = start_traced(program, env)
    base = load_base(pid, program)
    seen, pending = {}, 0
    while True:
        seen.setdefault(libc.ptrace(PTRACE_PEEKUSER, pid, RIP_OFFSET, None)
                        - base, None)
        if libc.ptrace(PTRACE_SINGLESTEP, pid, None, pending) != 0:
            raise OSError(ctypes.get_errno(), "PTRACE_SINGLESTEP failed")
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            return list(seen)
        stop = os.WSTOPSIG(status)
        pending = 0 if stop == signal.SIGTRAP else stop


def data_touched(link_map, valgrind, program, env):
    """(sections written, sections read), each in the order first touched,
    leaving out what only string-function variants touch."""
    written, read = {}, {}
    with tempfile.NamedTemporaryFile("r") as log:
        subprocess.run([valgrind, "--tool=lackey", "--trace-mem=yes",
                        f"--log-file={log.name}", program],
                       input=INPUT, stdout=subprocess.DEVNULL, env=env,
                       check=True)
        base = None
        in_variant = False
        for line in log:
            if line.startswith("="):
                continue
            access, where = line.split()
            address = int(where.split(",")[0], 16)
            if base is None:  # the first instruction is the entry point
                base = address - entry_point(program)
            section = link_map.find(address - base)
            if access == "I":
                in_variant = section is not None and section.variant()
            elif section and not in_variant:
                touched = written if access in ("S", "M") else read
                touched.setdefault(section, None)
    return list(written), [s for s in read if s not in written]


def entry_point(program):
    with open(program, "rb") as elf:
        return int.from_bytes(elf.read(32)[24:32], "little")


def order(valgrind, map_path, program):
    link_map = LinkMap(map_path)
    code, written, read, functions = {}, {}, {}, set()
    for hwcaps in CPU_LEVELS:
        env = {"GLIBC_TUNABLES": f"glibc.cpu.hwcaps={hwcaps}"}
        for address in code_run(program, env):
            section = link_map.find(address)
            if section is None:
                continue
            if variant := section.variant():
                functions |= variant[2]
            else:
                code.setdefault(section, None)
        more_written, more_read = data_touched(link_map, valgrind, program,
                                               env)
        written.update(dict.fromkeys(more_written))
        read.update(dict.fromkeys(more_read))
    # Newest level first; within a level, the variants for CPUs with
    # transactional memory (_rtm) last, as few CPUs use them.
    variants = sorted(
        ((-level, rtm, section.start), section)
        for section in link_map.sections
        if (variant := section.variant()) and variant[2] & functions
        for level, rtm, _ in [variant])
    sections = [*code, *(section for _, section in variants), *written,
                *(section for section in read if section not in written)]
    names = dict.fromkeys(section.name(link_map.counts)
                          for section in sections)
    return HEADER + "".join(f"{name}\n" for name in names)


def main():
    arguments = sys.argv[1:]
    check = arguments[4:] == ["--check"]
    if len(arguments) != 4 + check:
        sys.exit(__doc__.split("\n\n")[1])
    valgrind, map_path, program, output = arguments[:4]
    if not os.access(valgrind, os.X_OK):
        sys.exit("the start-up order is traced with valgrind: "
                 "sudo apt-get install valgrind")
    text = order(valgrind, map_path, program)
    if not check:
        with open(output, "w") as out:
            out.write(text)
        return 0
    try:
        with open(output) as existing:
            if existing.read() == text:
                return 0
        problem = ("is stale: the program's start-up has changed (a new "
                   "compiler or C library?)")
    except FileNotFoundError:
        problem = "is missing: no order was traced for this toolchain"
    sys.stderr.write(
        f"{output} {problem}.\nMake it with `cmake --build --preset "
        "release --target start-up-order`, and commit it.\n")
    return 1


if __name__ == "__main__":
    sys.exit(main())
