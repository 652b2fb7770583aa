#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""The black-box driver's own test: a program that dies at once is reported
as it ended, with all that it wrote, however the timing falls, and the
report's rerun command runs the case again; no case passes a program that
writes one line more than PROGRAM does; a row added at the end of a table
runs, and a fault of the driver is a report, not a traceback.

    self_test.py PROGRAM [ROUNDS]

Every conversation case, and one one-shot case, runs ROUNDS times (default
4) against a stand-in that writes a line to standard error and aborts,
while busy loops keep every core loaded, so that the stand-in dies at every
point of the driver's steps: before the first send, during one, after. In
the first round, each report's rerun command runs too, from another
directory, and again once the stand-in is mended into PROGRAM.

Meanwhile, a case runs against a program that never answers, which the
driver must end, naming a native run's deadline. Then every case runs
against a wrapper that writes a line of noise to standard error and runs
PROGRAM; last, rows added at the end of the conversations run.
"""

import concurrent.futures
import os
import shlex
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import blackbox  # noqa: E402  (beside this file)

STAND_IN = """#!/bin/sh
[ -e "$0.mended" ] && exec {program}
echo "stand-in: dying" >&2
kill -ABRT $$
"""


def right(report):
    """Whether `report` says SIGABRT and shows the stand-in's line: on its
    standard error, or on the screen of a terminal case. A terminal throws
    away the output it has not shown yet when Ctrl-C is typed, so after
    Ctrl-C the line may be gone from the screen too."""
    lines = report.splitlines()
    shown = "  standard error: b'stand-in: dying\\n'" in lines or any(
        line.startswith("  screen as drawn: ")
        and "stand-in: dying\\r\\n" in line for line in lines)
    ctrl_c = any(line.startswith("  typed: ") and "\\x03" in line
                 for line in lines)
    return "  ended: killed by SIGABRT" in lines and (shown or ctrl_c)


HANGING = """#!/bin/sh
exec sleep 3600
"""


def hanging_wrong(run):
    """What is wrong with the driver's verdict on the program that never
    answers, as `run` ended."""
    said = f"no exit within {blackbox.NATIVE_DEADLINE:.0f} s"
    if run.returncode != 1 or not run.stderr.startswith("rerun: ") or \
            said not in run.stderr or "Traceback" in run.stderr:
        return (f"exit status {run.returncode}, expected 1 with a report "
                f"that begins with its rerun command and says {said!r}; "
                f"standard error {run.stderr!r}")
    return None


NOISY = """#!/bin/sh
echo noise >&2
exec {program}
"""

# A row added at the end of the conversations, as a maintainer adds one.
ADDED = """
import sys
sys.path.insert(0, {here!r})
sys.dont_write_bytecode = True
import blackbox
blackbox.CONVERSATIONS.append(blackbox.Conversation({name!r}, {steps}))
sys.argv = ["blackbox.py", {name!r}, "--", {program!r}]
sys.exit(blackbox.main())
"""
ADDED_ROWS = {
    "self_test.added": ("[blackbox.send(b'word\\n'), blackbox.ANSWER_STEP]",
                        0),
    "self_test.step_raises": (
        "[blackbox.Step('raise', lambda session: 1 / 0)]", 1),
}


def ignore_ctrl_c():
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def rerun_wrong(report, stand_in, work):
    """What is wrong with the rerun command that starts `report`: run from
    `work`, it must fail as the case did, and pass once the stand-in is
    mended."""
    first = report.split("\n", 1)[0]
    if not first.startswith("rerun: "):
        return "the report does not begin with a rerun command"
    rerun = first.removeprefix("rerun: ")
    again = subprocess.run(rerun, shell=True, cwd=work, capture_output=True,
                           text=True, check=False, preexec_fn=ignore_ctrl_c)
    if again.returncode != 1 or not right(again.stderr):
        return (f"the rerun command did not fail the same way: exit status "
                f"{again.returncode}, standard error {again.stderr!r}")
    mended = stand_in + ".mended"
    open(mended, "w").close()
    try:
        sound = subprocess.run(rerun, shell=True, cwd=work,
                               capture_output=True, text=True, check=False)
    finally:
        os.remove(mended)
    if sound.returncode != 0:
        return (f"the rerun command failed against a sound program: exit "
                f"status {sound.returncode}, standard error "
                f"{sound.stderr!r}")
    return None


def noise_wrong(case, noisy):
    """What is wrong with the driver's verdict on `case` against `noisy`."""
    run = subprocess.run([sys.executable, blackbox.__file__, case, "--",
                          noisy], capture_output=True, text=True,
                         check=False)
    lines = run.stderr.splitlines()
    if run.returncode != 1 or "Traceback" in run.stderr or \
            sum(line.startswith("rerun: ") for line in lines) != 1 or \
            "noise" not in run.stderr:
        return (f"{case}: exit status {run.returncode}, standard output "
                f"{run.stdout!r}, standard error {run.stderr!r}")
    return None


def added_wrong(program):
    """What is wrong with the runs of the rows added at the end."""
    wrong = []
    for name, (steps, status) in ADDED_ROWS.items():
        code = ADDED.format(here=HERE, name=name, steps=steps,
                            program=program)
        run = subprocess.run([sys.executable, "-c", code],
                             capture_output=True, text=True, check=False)
        if run.returncode != status or "Traceback" in run.stderr or \
                status and not run.stderr.startswith("rerun: "):
            wrong.append(f"{name}: exit status {run.returncode}, standard "
                         f"output {run.stdout!r}, standard error "
                         f"{run.stderr!r}")
    return wrong


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.split("\n\n")[1])
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    cases = [row.name for row in blackbox.CONVERSATIONS] + ["input.empty"]
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
            for _ in range(os.cpu_count() or 2)]
    wrong = 0
    try:
        with tempfile.TemporaryDirectory() as work:
            hanging = os.path.join(work, "hanging")
            with open(hanging, "w") as script:
                script.write(HANGING)
            os.chmod(hanging, 0o755)
            hang = subprocess.Popen(
                [sys.executable, blackbox.__file__, "input.empty", "--",
                 hanging], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                text=True)
            stand_in = os.path.join(work, "stand-in")
            with open(stand_in, "w") as script:
                script.write(STAND_IN.format(program=shlex.quote(program)))
            os.chmod(stand_in, 0o755)
            for round_number in range(rounds):
                for case in cases:
                    command = [sys.executable, blackbox.__file__, case, "--",
                               stand_in]
                    # With SIGINT ignored from the start, which the driver
                    # and the stand-in inherit, the stand-in dies of its
                    # own abort even where a case types Ctrl-C.
                    run = subprocess.run(command, capture_output=True,
                                         text=True, check=False,
                                         preexec_fn=ignore_ctrl_c)
                    why = None
                    if run.returncode != 1 or "Traceback" in run.stderr or \
                            not right(run.stderr):
                        why = "the report is wrong"
                    elif round_number == 0:
                        why = rerun_wrong(run.stderr, stand_in, work)
                    if why:
                        wrong += 1
                        print(f"WRONG REPORT: {' '.join(command)}: {why}\n"
                              f"  exit status {run.returncode}\n"
                              f"  standard output: {run.stdout!r}\n"
                              f"  standard error: {run.stderr!r}")
            out, err = hang.communicate()
    finally:
        for loop in busy:
            loop.kill()
            loop.wait()
    runs = rounds * len(cases)
    print(f"{runs - wrong} of {runs} reports right")

    every_case = list(blackbox.all_cases())
    with tempfile.TemporaryDirectory() as work:
        noisy = os.path.join(work, "noisy")
        with open(noisy, "w") as script:
            script.write(NOISY.format(program=shlex.quote(program)))
        os.chmod(noisy, 0o755)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            noise = [why for why in pool.map(
                lambda case: noise_wrong(case, noisy), every_case) if why]
    for why in noise:
        print(f"PASSED WITH A LINE OF NOISE: {why}")
    print(f"{len(every_case) - len(noise)} of {len(every_case)} cases "
          "fail a program that writes a line of noise")

    hung = hanging_wrong(subprocess.CompletedProcess(hang.args,
                                                     hang.returncode, out,
                                                     err))
    if hung:
        print(f"HANGING PROGRAM WRONG: {hung}")
    print(f"{0 if hung else 1} of 1 program that never answers reported")

    added = added_wrong(program)
    for why in added:
        print(f"ADDED ROW WRONG: {why}")
    print(f"{len(ADDED_ROWS) - len(added)} of {len(ADDED_ROWS)} added rows "
          "run as they should")
    return 1 if wrong or noise or hung or added else 0


if __name__ == "__main__":
    sys.exit(main())
