#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""cmake/uninstall.cmake on records that no longer match what is there: it
removes what the record names and nothing else, and where it cannot, it
says which and fails.

    uninstall.py CMAKE WORK [CASE]

Each case (or only CASE) lays out a tree in WORK, writes a record of it,
runs the uninstall and compares the exit status, what is left and standard
error with the case's row. A failing case prints the command that lays its
tree out again and reruns it.
"""

import os
import shlex
import shutil
import subprocess
import sys

UNINSTALL = os.path.join(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))), "cmake", "uninstall.cmake")

# name, the tree before (folders end in "/"), the record (relative to the
# tree), the exit status, the tree after, words that standard error holds
CASES = [
    ("all there", ["bin/", "bin/A", "doc/", "doc/README"],
     ["bin/A", "doc/README", "doc/"], 0, ["bin/"], ""),
    ("a recorded file is gone", ["bin/", "doc/", "doc/README"],
     ["bin/A", "doc/README", "doc/"], 1, ["bin/"],
     "Recorded but not there (removed already?):\n  {tree}/bin/A"),
    ("a recorded folder holds another's file",
     ["doc/", "doc/README", "doc/other"], ["doc/README", "doc/"], 0,
     ["doc/", "doc/other"], ""),
    ("a hidden file keeps its folder", ["doc/", "doc/README", "doc/.other"],
     ["doc/README", "doc/"], 0, ["doc/", "doc/.other"], ""),
    ("a folder named like a pattern",
     ["x1/", "x[1]/", "x[1]/A", "x[1]/other", "x*?/", "x*?/A"],
     ["x[1]/A", "x[1]/", "x*?/A", "x*?/"], 0,
     ["x1/", "x[1]/", "x[1]/other"], ""),
    ("a recorded file is a folder now", ["bin/", "bin/A/", "bin/A/other"],
     ["bin/A"], 1, ["bin/", "bin/A/", "bin/A/other"],
     "Recorded but could not be removed:\n  {tree}/bin/A (a directory now)"),
]


def lay_out(tree, entries):
    for entry in entries:
        path = os.path.join(tree, entry)
        if entry.endswith("/"):
            os.makedirs(path, exist_ok=True)
        else:
            with open(path, "w", encoding="utf-8") as file:
                file.write(entry)


def listing(tree):
    found = []
    for top, dirs, files in os.walk(tree):
        for name in dirs + files:
            path = os.path.join(top, name)
            found.append(os.path.relpath(path, tree)
                         + ("/" if os.path.isdir(path) else ""))
    return sorted(found)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.split("\n\n")[1])
    cmake, work = sys.argv[1:3]
    failed = 0
    for name, before, record, status, after, said in CASES:
        if sys.argv[3:] not in ([], [name]):
            continue
        tree = os.path.join(work, name.replace(" ", "_"))
        shutil.rmtree(tree, ignore_errors=True)
        os.makedirs(tree)
        lay_out(tree, before)
        manifest = os.path.join(work, name.replace(" ", "_") + ".txt")
        with open(manifest, "w", encoding="utf-8") as file:
            file.write("\n".join(os.path.join(tree, line) for line in record))
        command = [cmake, f"-DMANIFEST={manifest}", "-P", UNINSTALL]
        done = subprocess.run(command, capture_output=True, text=True,
                              check=False)
        left = listing(tree)
        wrong = []
        if done.returncode != status:
            wrong.append(f"exit status {done.returncode}, expected {status}")
        if left != sorted(after):
            wrong.append(f"left {left}, expected {sorted(after)}")
        # CMake wraps and indents its messages.
        if " ".join(said.format(tree=tree).split()) not in " ".join(
                done.stderr.split()):
            wrong.append(f"standard error lacks {said.format(tree=tree)!r}")
        if wrong:
            failed = 1
            rerun = [sys.executable, os.path.abspath(__file__), cmake,
                     os.path.abspath(work), name]
            print(f"FAIL {name}\n  rerun: {shlex.join(rerun)}\n  uninstall: "
                  f"{shlex.join(command)}\n  " + "\n  ".join(wrong)
                  + f"\n  standard output:\n{done.stdout}"
                  f"  standard error:\n{done.stderr}")
        else:
            print(f"ok {name}")
    return failed


if __name__ == "__main__":
    sys.exit(main())
