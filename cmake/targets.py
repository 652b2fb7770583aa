#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Write what follows from cmake/targets.txt: the presets of each
cross-built Linux target (cmake/target-presets.json, which CMakePresets.json
includes), HACKING.md's table of targets and README.md's list of
architectures; or print one field of each cross-built target, for CI.

    targets.py                 write them
    targets.py --check         write nothing; exit 1 if any is out of date
    targets.py --cross FIELD   print FIELD (debian, triple, tuple, rpm or
                               emulator) of each cross-built target
"""

import json
import os
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(TOP, "cmake", "targets.txt")
FIELDS = ("debian", "triple", "tuple", "rpm", "emulator")
PRESETS = os.path.join(TOP, "cmake", "target-presets.json")
HACKING = os.path.join(TOP, "HACKING.md")
README = os.path.join(TOP, "README.md")
# What this writes in a Markdown file stands between these two lines.
BEGIN = "<!-- targets: written by cmake/targets.py from cmake/targets.txt -->"
END = "<!-- end of targets -->"


def targets():
    rows = []
    with open(TABLE, encoding="utf-8") as table:
        for line in table:
            if line.strip() and not line.startswith("#"):
                fields = [field.strip() for field in line.split("|")]
                rows.append(dict(zip(FIELDS, fields)))
    return rows


def presets(rows):
    """Configure, build, test and package presets, and a workflow of all
    four, for each cross-built target."""
    configure, build, test, package, workflow = [], [], [], [], []
    for row in rows:
        if not row["emulator"]:
            continue  # the native target: the release preset
        name = f"linux-{row['debian']}"
        emulator = row["emulator"].split()[0]
        configure.append({
            "name": name, "inherits": "linux-cross",
            "displayName": f"Linux on {row['debian']}, cross-built with "
                           f"{row['triple']}-g++, tested under {emulator}",
            "cacheVariables": {"A_TARGET": row["debian"]}})
        build.append({"name": name, "configurePreset": name})
        test.append({"name": name, "inherits": "suite",
                     "configurePreset": name})
        package.append({"name": name, "configurePreset": name})
        workflow.append({"name": name, "steps": [
            {"type": kind, "name": name}
            for kind in ("configure", "build", "test", "package")]})
    return json.dumps({
        "version": 6, "include": ["base-presets.json"],
        "configurePresets": configure, "buildPresets": build,
        "testPresets": test, "packagePresets": package,
        "workflowPresets": workflow}, indent=2) + "\n"


def hacking_table(rows):
    lines = ["| target (RPM's name) | build, test and pack | cross compiler "
             "| runs here under |",
             "|---|---|---|---|"]
    for row in rows:
        native = not row["emulator"]
        preset = "release" if native else f"linux-{row['debian']}"
        command = ("`cmake --workflow --preset release && ctest --preset "
                   "release`" if native
                   else f"`cmake --workflow --preset {preset}`")
        compiler = "`g++`" if native else f"`g++-{row['triple']}`"
        emulator = "itself" if native else f"`{row['emulator']}`"
        lines.append(f"| {row['debian']} (`{row['rpm']}`) | {command} | "
                     f"{compiler} | {emulator} |")
    return "\n".join(lines)


def readme_list(rows):
    names = [f"{row['debian']} ({row['rpm']})" for row in rows]
    return ", ".join(names[:-1]) + " and " + names[-1]


def between_marks(path, text):
    """The file at path, with `text` between its two marks."""
    with open(path, encoding="utf-8") as file:
        current = file.read()
    start = current.index(BEGIN) + len(BEGIN)
    end = current.index(END)
    return current[:start] + "\n" + text + "\n" + current[end:]


def main():
    arguments = sys.argv[1:]
    rows = targets()
    if len(arguments) == 2 and arguments[0] == "--cross" and \
            arguments[1] in FIELDS:
        for row in rows:
            if row["emulator"]:
                print(row[arguments[1]])
        return 0
    check = arguments == ["--check"]
    if arguments not in ([], ["--check"]):
        sys.exit(__doc__.split("\n\n")[1])
    wanted = {PRESETS: presets(rows),
              HACKING: between_marks(HACKING, hacking_table(rows)),
              README: between_marks(README, readme_list(rows))}
    stale = []
    for path, text in wanted.items():
        current = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as file:
                current = file.read()
        if current != text:
            stale.append(os.path.relpath(path, TOP))
            if not check:
                with open(path, "w", encoding="utf-8") as file:
                    file.write(text)
    if check and stale:
        print(f"out of date: {', '.join(stale)}; run python3 "
              "cmake/targets.py", file=sys.stderr)
        return 1
    print(f"{'written' if stale else 'current'}: "
          f"{', '.join(stale) or 'the presets, HACKING and README'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
