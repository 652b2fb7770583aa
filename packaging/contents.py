#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""What each package is named and holds, file by file with its mode: the
packages' contents tests (tests/package.py check) compare it with what
packing made, and this writes README.md's table of downloads from it. It
lives with packing, not with the tests, because it states what packing
makes, and README tells users the same.

    contents.py            write README.md's table of downloads
    contents.py --check    write nothing; exit 1 if that table is out of date
"""

import dataclasses
import difflib
import os
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(TOP, "README.md")
# What this writes in README.md stands between these two lines.
BEGIN = "<!-- downloads: written by packaging/contents.py -->"
END = "<!-- end of downloads -->"
# The mode of every folder that a package holds.
FOLDER_MODE = 0o755


@dataclasses.dataclass(frozen=True)
class Package:
    """One package. In its name, VERSION stands for the version, ARCH for
    the architecture as Debian names it and RPMARCH as RPM does. Everything
    in it is root's."""
    name: str
    holds: str          # README's words for what it holds, {} for its files
    files: dict         # {path: mode}, in README's order; a path starts at
    #                     / where the package installs there
    folders: tuple = ()  # the folders it holds itself, "/"-ended
    in_folder: bool = False  # all of it is in one folder named as the
    #                          package, without its .tar.*


# The documents beside the program in each package but the .deb, which
# has its own.
DOC = ("README.md", "LICENSE", "THIRD-PARTY-NOTICES")
PACKAGES = (
    Package("A-VERSION-linux-ARCH.tar.gz",
            "one folder named as the package, with {}",
            {"bin/A": 0o755, "share/man/man1/A.1": 0o644,
             **{f"share/doc/A/{name}": 0o644 for name in DOC}},
            ("bin/", "share/", "share/doc/", "share/doc/A/", "share/man/",
             "share/man/man1/"), in_folder=True),
    Package("a-world_VERSION_ARCH.deb", "{}",
            {"/usr/bin/A": 0o755, "/usr/share/man/man1/A.1.gz": 0o644,
             "/usr/share/doc/a-world/README.md": 0o644,
             "/usr/share/doc/a-world/copyright": 0o644,
             "/usr/share/doc/a-world/changelog.gz": 0o644,
             # lintian's overrides (packaging/staged.cmake)
             "/usr/share/lintian/overrides/a-world": 0o644},
            ("/usr/", "/usr/bin/", "/usr/share/", "/usr/share/doc/",
             "/usr/share/doc/a-world/", "/usr/share/man/",
             "/usr/share/man/man1/", "/usr/share/lintian/",
             "/usr/share/lintian/overrides/")),
    # The .rpm owns its own folder only.
    Package("a-world-VERSION-1.RPMARCH.rpm", "{}",
            {"/usr/bin/A": 0o755, "/usr/share/man/man1/A.1.gz": 0o644,
             **{f"/usr/share/doc/a-world/{name}": 0o644 for name in DOC}},
            ("/usr/share/doc/a-world/",)),
    Package("A-VERSION-windows-x86_64.zip", "{}, with no folder around them",
            {"A.exe": 0o755, **{name: 0o644 for name in DOC}}),
)
# A's source archive, whose files are those of a commit.
SOURCE = "A-VERSION.tar.gz"
# The table's rows for what goes beside the packages, as they are written.
BESIDE = (
    (SOURCE, "the source: one folder named as the package, with the files "
     "of the commit that the programs were built from, and "
     "`SOURCE_DATE_EPOCH`, that commit's time (a build of a git clone with "
     "uncommitted changes makes none, and says so)"),
    ("PACKAGE.spdx.json", "beside each package: its software bill of "
     "materials ([below](#license))"),
    ("SHA256SUMS", "the checksums of the packages and bills beside it"),
)


def file_name(name, version, arch):
    """A package's file name, from its name in PACKAGES or SOURCE."""
    return name.replace("VERSION", version).replace("RPMARCH", arch) \
        .replace("ARCH", arch)


def package_named(name, version, arch):
    """The package of PACKAGES whose file name is `name`, or None."""
    for package in PACKAGES:
        if file_name(package.name, version, arch) == name:
            return package
    return None


def listing(package):
    """README's words for what the package holds: each file, but the files
    of a folder that holds more than one are named once, after it."""
    by_folder = {}
    for path in package.files:
        folder, _, name = path.rpartition("/")
        by_folder.setdefault(folder, []).append(name)
    items = []
    for folder, names in by_folder.items():
        if folder and len(names) > 1:
            items.append(f"`{folder}/` ("
                         + ", ".join(f"`{name}`" for name in names) + ")")
        else:
            items += [f"`{folder}/{name}`" if folder else f"`{name}`"
                      for name in names]
    words = items[-1] if len(items) == 1 else \
        ", ".join(items[:-1]) + " and " + items[-1]
    return package.holds.format(words)


def table():
    rows = [(package.name, listing(package)) for package in PACKAGES]
    return "\n".join(["| package | holds |", "|---------|-------|"]
                     + [f"| `{name}` | {holds} |"
                        for name, holds in rows + list(BESIDE)])


def main():
    if sys.argv[1:] not in ([], ["--check"]):
        sys.exit(__doc__.split("\n\n")[1])
    with open(README, encoding="utf-8") as file:
        current = file.read()
    start = current.find(BEGIN)
    end = current.find(END, max(start, 0))
    if start < 0 or end < 0:
        sys.exit(f"README.md needs a line {BEGIN} and, after it, a line "
                 f"{END}: its table of downloads is written between them")
    start += len(BEGIN)
    # A blank line ends the table before the closing line.
    wanted = current[:start] + "\n" + table() + "\n\n" + current[end:]
    if wanted == current:
        print("current: README.md's table of downloads")
        return 0
    if sys.argv[1:] == ["--check"]:
        sys.stderr.writelines(difflib.unified_diff(
            current.splitlines(True), wanted.splitlines(True),
            "README.md", "README.md as packaging/contents.py writes it"))
        print("out of date: README.md's table of downloads; run python3 "
              "packaging/contents.py", file=sys.stderr)
        return 1
    with open(README, "w", encoding="utf-8") as file:
        file.write(wanted)
    print("written: README.md's table of downloads")
    return 0


if __name__ == "__main__":
    sys.exit(main())
