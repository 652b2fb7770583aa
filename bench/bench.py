#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Benchmark: what A costs from start to exit, beside two baselines.

Builds the release program and the floor (bench/floor.c, statically linked),
then runs A, the floor and the shell line `read -r w; echo World` that a
user might write instead, interleaved so that drift on a noisy machine hits
all of them alike: on a short input, with the programs in the page cache as
they are and after dropping them from it and reading them back; then A and
the floor on long words, to show how time and memory grow with the word.
Every program runs with an empty environment but for GLIBC_TUNABLES (set it
to mask CPU features, glibc.cpu.hwcaps=-AVX512F,..., to see start-up on a
lesser CPU). Times are printed, never judged: a busy machine moves them. It
exits 1 only on what load does not move: where A takes more than
FAULT_BOUND times the floor's page faults on the short input (as a
dynamically linked A does), or more peak memory for a word of N bytes than
2N + 4 MiB. With --markdown it prints a section for bench/RESULTS.md.

Peak memory is GNU time's (/usr/bin/time -f %M): a process that this script
spawned would inherit the script's own. The rest is timed here, from just
before posix_spawn to the return of wait4, which also gives the page faults,
because the standard tools cannot do it fairly: hyperfine 1.15 runs each
program with /dev/null as its input unless a shell is put around each run,
whose start it cannot take away below 5 ms (its own warning), and it runs
one program's runs after the other's; GNU time forks, and counts the faults
of its own copy before the exec with the program's (bench/RESULTS.md,
2027-01-03).
"""

import argparse
import datetime
import os
import platform
import random
import shlex
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "bench")
MiB = 1024 * 1024

FAULT_BOUND = 2  # A's page faults on the short input: at most this many
                # times the floor's
MEMORY_SLACK = 4 * MiB  # the memory bound for a word of N bytes: 2N + this
ENV = {name: value for name, value in os.environ.items()
       if name == "GLIBC_TUNABLES"}


# What the benchmark runs, and the Debian package that has it.
TOOLS = {"cmake": "cmake", "cc": "gcc", "/usr/bin/time": "time"}


def build():
    """Each program copied into one folder the same way: how a file reached
    the page cache changes how fast it starts. The shell line runs /bin/sh
    where it is."""
    subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT,
                   check=True, stdout=subprocess.DEVNULL)
    os.makedirs(WORK, exist_ok=True)
    floor = os.path.join(WORK, "floor.built")
    subprocess.run(["cc", "-O2", "-static", "-o", floor,
                    os.path.join(ROOT, "bench", "floor.c")], check=True)
    built = {"floor": floor, "A": os.path.join(ROOT, "build", "release", "A")}
    copies = os.path.join(WORK, "copies")
    shutil.rmtree(copies, ignore_errors=True)
    os.makedirs(copies)
    programs = {name: [shutil.copy(path, os.path.join(copies, name))]
                for name, path in built.items()}
    programs["sh"] = ["/bin/sh", "-c", "read -r w; echo World"]
    return programs


def evict_and_read_back(path):
    with open(path, "rb") as file:
        os.posix_fadvise(file.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)
        while file.read(MiB):
            pass


def time_once(argv, input_path):
    actions = [(os.POSIX_SPAWN_OPEN, 0, input_path, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, ENV, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed on {input_path}")
    return elapsed, usage.ru_minflt + usage.ru_majflt


def peak_memory(argv, input_path):
    """The peak resident memory of one run of argv, in bytes."""
    with open(input_path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", *argv],
                              stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=True, env=ENV)
    return int(done.stderr.split()[-1]) * 1024


def measure(programs, input_path, rounds):
    """Run every program `rounds` times, in a new random order each round;
    return {name: (median seconds, median page faults, peak bytes)}."""
    runs = {name: [] for name in programs}
    names = list(programs)
    for _ in range(rounds):
        random.shuffle(names)
        for name in names:
            runs[name].append(time_once(programs[name], input_path))
    return {name: (statistics.median(seconds for seconds, _ in runs[name]),
                   statistics.median(faults for _, faults in runs[name]),
                   peak_memory(programs[name], input_path))
            for name in programs}


def write_input(name, word_bytes):
    """A file of a word of word_bytes bytes and a line end; its path."""
    path = os.path.join(WORK, name)
    with open(path, "wb") as out:
        for start in range(0, word_bytes, MiB):
            out.write(b"w" * min(MiB, word_bytes - start))
        out.write(b"\n")
    return path


def first_value(path, key, separator):
    """The value of the first line of a file that starts with key."""
    try:
        with open(path, encoding="utf-8") as file:
            return next(line.split(separator, 1)[1].strip().strip('"')
                        for line in file if line.startswith(key))
    except (OSError, StopIteration):
        return None


def describe_machine():
    cpu = first_value("/proc/cpuinfo", "model name", ":") or "unknown CPU"
    system = first_value("/etc/os-release", "PRETTY_NAME=", "=") \
        or "unknown system"
    return (f"{cpu}, {os.cpu_count()} cores, {system}, Linux "
            f"{platform.release()}, {platform.libc_ver()[0]} "
            f"{platform.libc_ver()[1]}")


def describe_commit():
    done = subprocess.run(["git", "-C", ROOT, "describe", "--always",
                           "--dirty"], capture_output=True, text=True)
    return done.stdout.strip() or "unknown (no git)"


def load():
    return " ".join(f"{figure:.2f}" for figure in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=2000,
                        help="runs of each program on the short input")
    parser.add_argument("--word-mib", type=int, nargs="+", default=[16, 64],
                        help="long-word sizes, in MiB")
    parser.add_argument("--word-rounds", type=int, default=5,
                        help="runs of each program on each long word")
    parser.add_argument("--large", action="store_true",
                        help="add a word of 256 MiB")
    parser.add_argument("--markdown", action="store_true",
                        help="print a section for bench/RESULTS.md")
    options = parser.parse_args()
    sizes = options.word_mib + ([256] if options.large else [])

    missing = sorted({package for tool, package in TOOLS.items()
                      if not shutil.which(tool)})
    if missing:
        sys.exit("bench.py needs what these packages have: "
                 f"sudo apt-get install {' '.join(missing)}")
    programs = build()
    if options.markdown:
        command = shlex.join(["python3", "bench/bench.py", *sys.argv[1:]])
        today = datetime.datetime.now(datetime.timezone.utc).date()
        print(f"## {today}: `{command}`\n\n- commit: {describe_commit()}\n"
              f"- load before: {load()}\n\n```text")
    print(f"machine: {describe_machine()}")
    missed = []

    short = write_input("short-input", 4)
    states = [("as copied", None),
              ("evicted, then read back", evict_and_read_back)]
    for state, prepare in states:
        if prepare:
            for argv in programs.values():
                prepare(argv[0])
        results = measure(programs, short, options.rounds)
        floor_time, floor_faults, _ = results["floor"]
        print(f"\nshort input (a 4-byte word and a line end), "
              f"{options.rounds} interleaved runs each; page cache: {state}")
        print(f"  {'program':12} {'median':>10} {'vs floor':>9} {'faults':>7}"
              f" {'peak memory':>12}")
        for name, (median, faults, peak) in results.items():
            print(f"  {name:12} {median * 1e6:8.0f} us "
                  f"{median / floor_time:8.3f}x {faults:7.0f}"
                  f" {peak / MiB:8.1f} MiB")
        _, faults, peak = results["A"]
        print(f"  A takes {faults / floor_faults:.2f}x the floor's page "
              f"faults (the bound is {FAULT_BOUND}x)")
        if faults > FAULT_BOUND * floor_faults:
            missed.append(f"page faults, page cache {state}: {faults:.0f}, "
                          f"the floor's {floor_faults:.0f}")
        if peak > MEMORY_SLACK:
            missed.append(f"memory for the short input: {peak / MiB:.1f} MiB")

    print(f"\nlong words, {options.word_rounds} interleaved runs each "
          f"(A's memory bound: 2N + {MEMORY_SLACK // MiB} MiB):")
    print(f"  {'word':>8} {'program':8} {'median':>10} {'per MiB':>10} "
          f"{'peak memory':>12} {'bound':>8}")
    long_programs = {name: programs[name] for name in ("floor", "A")}
    for size in sizes:
        path = write_input(f"word-{size}MiB", size * MiB)
        for name, (median, _, peak) in measure(long_programs, path,
                                            options.word_rounds).items():
            bound = ""
            if name == "A":
                met = peak <= 2 * size * MiB + MEMORY_SLACK
                bound = "within" if met else "over"
                if not met:
                    missed.append(f"memory for a {size} MiB word: "
                                  f"{peak / MiB:.1f} MiB")
            print(f"  {size:4} MiB {name:8} {median * 1e3:7.1f} ms "
                  f"{median * 1e3 / size:7.2f} ms {peak / MiB:9.1f} MiB "
                  f"{bound:>8}")
        os.remove(path)
    for bound in missed:
        print(f"bound exceeded: {bound}")
    if options.markdown:
        print(f"```\n\nLoad after: {load()}.\n")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
