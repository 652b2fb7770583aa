#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""What of other projects the link put into A: the libraries and objects
that the link map names, each with the Debian package it came from and
that package's licence.

    components.py MAP OUTPUT
        write OUTPUT, the components of the link whose map is MAP, as JSON

The build runs this right after each link (CMakeLists.txt), and again
when packaging/licences.txt or this script changes. It is a script of its
own because it is the one step that asks dpkg: the notices, the SBOMs and
the package fields (third-party.py) and the tests read OUTPUT, so every
package of one link says the same, and packing asks dpkg nothing about
the link (a dynamic .deb's dependencies still come from dpkg-shlibdeps).

OUTPUT is a list, one entry for each Debian package (or, where none is
known, each file) whose code A holds, sorted by package or path:
    name, package, version, architecture   the binary package, as dpkg has
                                           it (package None where no
                                           package owns the file)
    source, source_version                 its Debian source package
    supplier                               its Maintainer field
    licence, texts                         its row of licences.txt: an SPDX
                                           expression (None where it has no
                                           row) and the licence texts of
                                           /usr/share/common-licenses that
                                           go with it
    copyright                              /usr/share/doc/NAME/copyright,
                                           where there is one
    files                                  the paths the link named
Version, architecture, source and source version are "unknown" for a
file that no package owns, as for every file where dpkg is missing. A file
that no Debian package owns, or a package that licences.txt has no row
for, is said on standard error, in one line each.
"""

import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LICENCES = os.path.join(HERE, "licences.txt")
UNKNOWN = "unknown"


def linked_files(map_path):
    """The absolute paths of the archives that lent the link a member, and
    of the objects it loaded whole, as GNU ld's and lld's maps both name
    them: ARCHIVE(MEMBER) and OBJECT. The program's own objects are named
    relative to the build tree, and are left out: a path counts only where
    a name starts with it."""
    try:
        with open(map_path, encoding="utf-8", errors="replace") as file:
            text = file.read()
    except OSError as error:
        sys.exit(f"components: no link map: {error.strerror}: {map_path}")
    found = re.findall(r"(?<!\S)(/[^\s():]+\.a)\(", text)
    found += re.findall(r"(?<!\S)(/[^\s():]+\.o)(?=[\s:]|$)", text,
                        re.MULTILINE)
    return sorted({os.path.normpath(path) for path in found})


def owners(paths):
    """{path: Debian package} for the paths that dpkg knows, by their real
    path or, failing that, as the link named them."""
    if not shutil.which("dpkg"):
        return {}
    candidates = {}
    for path in paths:
        candidates.setdefault(os.path.realpath(path), path)
        candidates.setdefault(path, path)
    done = subprocess.run(["dpkg", "-S", *candidates], capture_output=True,
                          text=True, check=False)
    found = {}
    for line in done.stdout.splitlines():
        package, _, owned = line.partition(": ")
        if owned in candidates and "," not in package:
            found.setdefault(candidates[owned], package)
    return found


def package_fields(packages):
    """{package: its fields} from dpkg's database."""
    names = ["Package", "Architecture", "Version", "Maintainer",
             "source:Package", "source:Version"]
    template = "\t".join(f"${{{name}}}" for name in names) + "\n"
    done = subprocess.run(["dpkg-query", "-W", "-f", template, *packages],
                          capture_output=True, text=True, check=True)
    fields = {}
    for package, line in zip(packages, done.stdout.splitlines()):
        fields[package] = dict(zip(names, line.split("\t")))
    return fields


def licence_rows():
    """(pattern, SPDX expression, common licence texts) of each row of
    licences.txt."""
    rows = []
    with open(LICENCES, encoding="utf-8") as file:
        for line in file:
            if line.strip() and not line.startswith("#"):
                # Cells are split at " | ", as a pattern may hold a "|".
                pattern, expression, texts = (
                    cell.strip() for cell in line.split(" | "))
                rows.append((pattern, expression, texts.split()))
    return rows


def licence_of(package, rows):
    """The row for a package, named without its architecture and without
    the -ARCH-cross of a cross compiler's copy."""
    name = re.sub(r"-[a-z0-9]+-cross$", "", package.split(":")[0])
    for pattern, expression, texts in rows:
        if re.fullmatch(pattern, name):
            return expression, texts
    return None, []


def components(map_path):
    """The entries of OUTPUT, in their order; an unknown licence is said on
    standard error."""
    files = linked_files(map_path)
    owner = owners(files)
    rows = licence_rows()
    fields = package_fields(sorted(set(owner.values()))) if owner else {}
    found = {}
    for path in files:
        package = owner.get(path)
        if package is None:
            print(f"components: no Debian package owns {path}: its licence "
                  "is unknown", file=sys.stderr)
            found[path] = {"name": os.path.basename(path), "package": None,
                           "version": UNKNOWN, "architecture": UNKNOWN,
                           "source": UNKNOWN, "source_version": UNKNOWN,
                           "supplier": None, "licence": None, "texts": [],
                           "copyright": None, "files": [path]}
            continue
        if package in found:
            found[package]["files"].append(path)
            continue
        info = fields[package]
        expression, texts = licence_of(package, rows)
        if expression is None:
            print(f"components: {package} (from {path}) has no row in "
                  "packaging/licences.txt: its licence is unknown",
                  file=sys.stderr)
        name = info["Package"]
        copyright_file = f"/usr/share/doc/{name}/copyright"
        found[package] = {
            "name": name, "package": package, "version": info["Version"],
            "architecture": info["Architecture"],
            "source": info["source:Package"],
            "source_version": info["source:Version"],
            "supplier": info["Maintainer"], "licence": expression,
            "texts": texts,
            "copyright": copyright_file if os.path.exists(copyright_file)
            else None,
            "files": [path]}
    return [found[key] for key in sorted(found)]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    map_path, output = sys.argv[1:]
    listed = components(map_path)
    with open(output, "w", encoding="utf-8") as file:
        json.dump(listed, file, indent=2)
        file.write("\n")


if __name__ == "__main__":
    main()
