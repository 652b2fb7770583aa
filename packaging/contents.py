#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""What each package is named and holds, file by file with its mode, and
what `cmake --install` puts under its prefix: the packages' contents
tests (tests/package.py check) and the install's tests (tests/package.py
install) compare it with what was made, and this writes README.md's table
of downloads and its list of what the install puts where from it. It
lives with packing, not with the tests, because it states what the
install and packing make, and README tells users the same.

    contents.py            write README.md's table of downloads and list of
                           installed files
    contents.py --check    write nothing; exit 1 if either is out of date
"""

import dataclasses
import difflib
import os
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(TOP, "README.md")
# The mode of every folder that a package holds, and that `cmake --install`
# creates.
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


# The documents beside the program in the install and each package.
DOC = ("README.md", "LICENSE", "THIRD-PARTY-NOTICES", "NEWS.md")
# The .deb's own names for some of them (packaging/staged.cmake).
DEB_DOC = {"LICENSE": "copyright", "THIRD-PARTY-NOTICES": "copyright",
           "NEWS.md": "changelog.gz"}
# The install's folders for the program, its documents and its manual
# pages under the prefix: GNUInstallDirs' unless a packager gave others
# (CMakeLists.txt), and README's words are for these.
DIRS = ("bin", "share/doc/A", "share/man")


def install(dirs=DIRS):
    """What `cmake --install` puts under its prefix on Linux (CMakeLists.txt's
    install rules) into the folders `dirs`, which the .tar.gz holds too."""
    program, doc, man = dirs
    return {f"{program}/A": 0o755, f"{man}/man1/A.1": 0o644,
            **{f"{doc}/{name}": 0o644 for name in DOC}}


def folders(files):
    """Every folder that the files are in, and those above them."""
    found = set()
    for path in files:
        while "/" in path.strip("/"):
            path = path.rstrip("/").rpartition("/")[0] + "/"
            found.add(path)
    return tuple(sorted(found))


def packages(dirs=DIRS):
    """The packages of a build whose install's folders are `dirs`, which
    the .tar.gz holds; the .deb and .rpm are laid out as their policies
    ask, whatever those folders are."""
    usr = {"/usr/bin/A": 0o755, "/usr/share/man/man1/A.1.gz": 0o644}
    deb = {**usr, **{f"/usr/share/doc/a-world/{DEB_DOC.get(name, name)}":
                     0o644 for name in DOC},
           # lintian's overrides (packaging/staged.cmake)
           "/usr/share/lintian/overrides/a-world": 0o644}
    return (
        # Its members are the folders below and their files, each under the
        # package's folder, which is not a member itself.
        Package("A-VERSION-linux-ARCH.tar.gz",
                "one folder named as the package (not itself a member of the "
                "archive), with {}", install(dirs), folders(install(dirs)),
                in_folder=True),
        Package("a-world_VERSION_ARCH.deb", "{}", deb, folders(deb)),
        # The .rpm owns its own folder only.
        Package("a-world-VERSION-1.RPMARCH.rpm", "{}",
                {**usr, **{f"/usr/share/doc/a-world/{name}": 0o644
                           for name in DOC}},
                ("/usr/share/doc/a-world/",)),
        Package("A-VERSION-windows-x86_64.zip",
                "{}, with no folder around them",
                {"A.exe": 0o755, **{name: 0o644 for name in DOC}}),
    )


PACKAGES = packages()
# A's source archive, whose files are those of a commit.
SOURCE = "A-VERSION.tar.gz"
# The table's rows for what goes beside the packages in a release, as they
# are written, and whether SHA256SUMS lists it: not itself, nor the
# signatures and the keys to check them with (packaging/packed.cmake).
BESIDE = (
    (SOURCE, "the source: one folder named as the package, with the files "
     "of the commit that the programs were built from, and "
     "`SOURCE_DATE_EPOCH`, that commit's time (a build without git, or of "
     "a git clone with uncommitted changes, or whose install ships a file "
     "that git does not track, makes none, and says so)", True),
    ("PACKAGE.spdx.json", "beside each package: its software bill of "
     "materials ([License](#license))", True),
    ("SHA256SUMS", "the checksums of the packages and bills beside it",
     False),
    ("SHA256SUMS.asc", "in a signed release: the maintainer's OpenPGP "
     "signature of `SHA256SUMS` ([below](#checking-a-download))", False),
    (f"{SOURCE}.asc", "in a signed release: the maintainer's OpenPGP "
     "signature of the source archive", False),
    ("signing-keys.asc", "in a signed release: the maintainers' public keys, "
     "as [packaging/signing-keys.asc](packaging/signing-keys.asc) holds them",
     False),
)


def file_name(name, version, arch):
    """A package's file name, from its name in PACKAGES or SOURCE."""
    return name.replace("VERSION", version).replace("RPMARCH", arch) \
        .replace("ARCH", arch)


def package_named(name, version, arch, dirs=DIRS):
    """The package of packages(dirs) whose file name is `name`, or None."""
    for package in packages(dirs):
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


def installed():
    """README's words for what `cmake --install` puts under its prefix."""
    return listing(Package("", "It installs {} under the prefix.",
                           install()))


def table():
    rows = [(package.name, listing(package)) for package in PACKAGES]
    return "\n".join(["| package | holds |", "|---------|-------|"]
                     + [f"| `{name}` | {holds} |"
                        for name, holds in rows
                        + [row[:2] for row in BESIDE]])


# What this writes in README.md: each part's name, what it is, and what
# writes it. A part stands between the lines
# <!-- NAME: written by packaging/contents.py --> and <!-- end of NAME -->.
PARTS = (("downloads", "table of downloads", table),
         ("installed", "list of installed files", installed))


def main():
    if sys.argv[1:] not in ([], ["--check"]):
        sys.exit(__doc__.split("\n\n")[1])
    with open(README, encoding="utf-8") as file:
        current = file.read()
    wanted = current
    for name, what, writer in PARTS:
        begin = f"<!-- {name}: written by packaging/contents.py -->"
        end_line = f"<!-- end of {name} -->"
        start = wanted.find(begin)
        end = wanted.find(end_line, max(start, 0))
        if start < 0 or end < 0:
            sys.exit(f"README.md needs a line {begin} and, after it, a line "
                     f"{end_line}: its {what} is written between them")
        start += len(begin)
        # A blank line ends a table before the closing line.
        wanted = wanted[:start] + "\n" + writer() + "\n" \
            + ("\n" if name == "downloads" else "") + wanted[end:]
    what = "table of downloads and list of installed files"
    if wanted == current:
        print(f"current: README.md's {what}")
        return 0
    if sys.argv[1:] == ["--check"]:
        sys.stderr.writelines(difflib.unified_diff(
            current.splitlines(True), wanted.splitlines(True),
            "README.md", "README.md as packaging/contents.py writes it"))
        print(f"out of date: README.md's {what}; run python3 "
              "packaging/contents.py", file=sys.stderr)
        return 1
    with open(README, "w", encoding="utf-8") as file:
        file.write(wanted)
    print(f"written: README.md's {what}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
