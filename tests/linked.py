#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""packaging/linked.cmake on link maps it cannot make a list of: it stops
with one line that names what is missing, and writes nothing, so that
nothing is packed with notices that lack it. And on the map of a
link-time optimisation, whose objects in the link's own temporary folder
are the link's own: its list is the one without them.

    linked.py MAP WORK [CASE]

MAP is the link map of A, from which a file that a Debian package owns is
taken. Each case (or only CASE) writes a map and a licences file into
WORK, runs linked.cmake on them, and compares its exit status, standard
error (its words, however CMake wraps them) and what it wrote with the
case's row: a failure, or the list of a map that names only the owned
file. A failing case prints the command that runs it again.

Exit status: 0 passed, 1 failed, 77 skipped: dpkg is missing (see
tests/CMakeLists.txt).
"""

import os
import re
import shlex
import shutil
import subprocess
import sys

SKIPPED = 77  # as tests/CMakeLists.txt tells CTest
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LICENCES = os.path.join(TOP, "packaging", "licences.txt")

# name, the map's text ({owned}: a file of the link that a package owns;
# {temp}: the link's own temporary folder), the licences file (None:
# packaging/licences.txt), words that standard error holds ({work}:
# WORK/CASE; None: it succeeds, with the list of OWNED_ONLY)
OWNED_ONLY = "  {owned}:(.text)\n"
LTRANS = "cc0aB1Cd.ltrans0.ltrans.o"  # as GCC names a partition
CASES = [
    ("a file that no package owns",
     "  {work}/libnobody.a(member.o):(.text)\n", None,
     "No Debian package owns {work}/libnobody.a, which the link put into A"),
    ("a package with no licence", "  {owned}:(.text)\n", "",
     "has no row in {work}/licences.txt: its licence is unknown"),
    ("a map that names no file of another package",
     "  A.o:(.text)\n", None, "names no archive or object of another package"),
    ("a link-time optimisation's partitions, in the link's own folder",
     OWNED_ONLY + f"  {{temp}}/{LTRANS}:(.text)\n"
     f"LOAD {{temp}}/{LTRANS}\n", None, None),
    ("a partition that is not in the link's own folder",
     OWNED_ONLY + f"  {{work}}/{LTRANS}:(.text)\n", None,
     f"No Debian package owns {{work}}/{LTRANS}, which the link put into A"),
]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.split("\n\n")[1])
    map_path, work = sys.argv[1:3]
    if not shutil.which("dpkg"):
        print("skipped: no dpkg here")
        return SKIPPED
    with open(map_path, encoding="utf-8", errors="replace") as file:
        found = re.search(r"(?<!\S)(/[^\s():]+\.[ao])(?=[(:\s]|$)",
                          file.read(), re.MULTILINE)
    if not found:
        sys.exit(f"{map_path} names no archive or object by its path: "
                 "give the link map of A")
    owned = found[1]
    failed = 0
    for name, text, licences, said in CASES:
        if sys.argv[3:] not in ([], [name]):
            continue
        case = os.path.abspath(os.path.join(work, name.replace(" ", "_")))
        shutil.rmtree(case, ignore_errors=True)
        os.makedirs(case)
        if licences is not None:
            with open(os.path.join(case, "licences.txt"), "w",
                      encoding="utf-8") as file:
                file.write(licences)
        done, out = run_linked(case, "A", text.format(
            work=case, owned=owned, temp=f"{case}/link-temp"), licences)
        wrong = []
        if said is None:
            _, reference = run_linked(case, "owned-only",
                                      OWNED_ONLY.format(owned=owned), None)
            if done.returncode != 0:
                wrong.append(f"exit status {done.returncode}, expected 0")
            elif read(out) != read(reference):
                wrong.append(f"{out}/linked.tsv differs from "
                             f"{reference}/linked.tsv")
        else:
            if done.returncode == 0:
                wrong.append("exit status 0, expected a failure")
            if " ".join(said.format(work=case).split()) not in " ".join(
                    done.stderr.split()):
                wrong.append(
                    f"standard error lacks {said.format(work=case)!r}")
            if os.path.exists(out):
                wrong.append(f"it wrote {out}")
        if wrong:
            failed = 1
            rerun = [sys.executable, os.path.abspath(__file__), map_path,
                     os.path.abspath(work), name]
            print(f"FAIL {name}\n  rerun: {shlex.join(rerun)}\n  "
                  + "\n  ".join(wrong) + f"\n  standard error:\n{done.stderr}")
        else:
            print(f"ok {name}")
    return failed


def run_linked(case, stem, text, licences):
    """Writes CASE/STEM.map and runs linked.cmake on it, into CASE/STEM."""
    with open(os.path.join(case, f"{stem}.map"), "w", encoding="utf-8") as file:
        file.write(text)
    out = os.path.join(case, stem)
    command = ["cmake", f"-DMAP={case}/{stem}.map",
               f"-DLICENCES={case}/licences.txt" if licences is not None
               else f"-DLICENCES={LICENCES}",
               f"-DMIT={TOP}/LICENSES/MIT.txt", "-DVERSION=1.0.0",
               "-DSOURCE=A-1.0.0.tar.gz", f"-DLINK_TEMP={case}/link-temp",
               f"-DOUT={out}",
               "-P", os.path.join(TOP, "packaging", "linked.cmake")]
    return subprocess.run(command, capture_output=True, text=True,
                          check=False), out


def read(out):
    """The list that linked.cmake wrote into OUT, or None."""
    try:
        with open(os.path.join(out, "linked.tsv"), encoding="utf-8") as file:
            return file.read()
    except FileNotFoundError:
        return None

if __name__ == "__main__":
    sys.exit(main())
