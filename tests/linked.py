#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""The components file that the build wrote after the link
(packaging/components.py), checked against the link map and dpkg by a
reading of its own. The package tests take what the link put into A from
that file; this test makes sure the file holds it all.

    linked.py MAP COMPONENTS
        the Debian packages that own the files which the link map MAP
        names by an absolute path are the packages of COMPONENTS, each with
        the version, source, source version and architecture that dpkg
        gives; no such file is unowned

Exit status: 0 passed, 1 failed, 77 skipped: dpkg is missing (see
tests/CMakeLists.txt).
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys

SKIPPED = 77  # as tests/CMakeLists.txt tells CTest


def linked_packages(map_path):
    """{Debian package: (version, source, source version, architecture)}
    of every file that the link map names by an absolute path: the
    libraries and objects that the link loaded; and dpkg's report of the
    files it found no package for."""
    with open(map_path, encoding="utf-8", errors="replace") as file:
        paths = set(re.findall(r"(?<!\S)(/[^\s():]+\.[ao])\b", file.read()))
    owned = subprocess.run(["dpkg", "-S", *sorted(
        {os.path.realpath(path) for path in paths})], capture_output=True,
        text=True, check=False)
    found = {}
    for line in owned.stdout.splitlines():
        package = line.split(": ")[0]
        fields = subprocess.run(
            ["dpkg-query", "-W", "-f", "${Package}\t${Version}\t"
             "${source:Package}\t${source:Version}\t${Architecture}",
             package], capture_output=True, text=True,
            check=True).stdout.split("\t")
        found[fields[0]] = tuple(fields[1:])
    return found, owned.stderr.strip()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    map_path, components_path = sys.argv[1:]
    if not shutil.which("dpkg"):
        print("skipped: no dpkg here")
        return SKIPPED
    linked, unowned = linked_packages(map_path)
    with open(components_path, encoding="utf-8") as file:
        listed = {c["name"]: (c["version"], c["source"], c["source_version"],
                              c["architecture"])
                  for c in json.load(file) if c["package"]}
    wrong = [f"files of the link that no package owns:\n{unowned}"] \
        if unowned else []
    for name in sorted(linked.keys() | listed.keys()):
        if linked.get(name) != listed.get(name):
            wrong.append(f"{name}: {listed.get(name)} in the components "
                         f"file, {linked.get(name)} from the link map and "
                         "dpkg")
    print("\n".join(wrong) or f"{components_path}: "
          + ", ".join(sorted(linked)))
    if wrong:
        print(f"rerun: {shlex.join([sys.executable, *sys.argv])}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
