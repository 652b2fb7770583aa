#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""The install from the build tree and each package, put into a root of
their own. KIND is a row of KINDS: cmake (`cmake --install` and its
uninstall; cmake-new-prefix into a prefix not there yet), tgz (the Linux
.tar.gz), zip (the Windows .zip), deb or rpm.

    package.py install KIND BUILD_DIR CONFIG WORK BINDIR DOCDIR MANDIR
        put it into WORK/root, where the folders that a system has are
        there first (the layout of its row), from a build whose install's
        folders under the prefix are BINDIR, DOCDIR and MANDIR (kept in
        WORK for the steps below). cmake: README's install, by
        component, so that the record is the test's own, under umask 077;
        the files it installs, with their modes, are those
        packaging/contents.py says, and the folders it creates are 755
        (and set-group-ID where the folder they are in is); its manual
        page and program are as page_and_program() says. Otherwise it is
        packed with cpack into WORK, then the .tar.gz is unpacked by
        README's tar command, the .zip by Python, the .deb by dpkg-deb -x,
        and the .rpm installed by rpm -i --ignorearch, with its database in
        that root (and without what it needs, which only a system has
        there). Those folders must keep their mode, owner and group, and
        the record of a user's own install, BUILD_DIR/install_manifest.txt,
        must stay as it was.
    package.py remove KIND WORK
        take it out again: cmake and the .tar.gz by README's uninstall (its
        paths those of the build's folders), the .rpm by rpm -e. WORK/root
        must be as it was before the install, nothing left, nothing else
        gone or changed
    package.py check KIND WORK NAME VERSION ARCH LINKAGE
        the package in WORK: its files, modes and fields, for a program
        whose LINKAGE is static-pie, static or dynamic: its name and
        files are those of a row of packaging/contents.py, and its manual
        page and program, unpacked in WORK/root, are as page_and_program()
        says; a static program's package needs nothing, a dynamic one's
        the C library
    package.py lint KIND WORK
        the package in WORK: lintian --pedantic, or rpmlint with
        packaging/rpmlint.toml and the licences of packaging/licences.txt,
        finds nothing
    package.py source WORK
        A's source archive in WORK, named as packaging/contents.py names
        it: the files of this clone's commit, with their modes, and
        SOURCE_DATE_EPOCH, the commit's time
    package.py only-of-a-commit WORK COMPILER
        A's source archive is made only where the commit holds what the
        install ships: in WORK, a repository of the files that this
        clone tracks, whose committed install ships a file that git does
        not track, built with COMPILER and packed, then packed again with
        that file added, then committed; only the last makes one
    package.py release BUILD_DIR CONFIG WORK VERSION KINDS
        every generator packed with cpack into WORK, where signatures of
        an earlier packing stand: they are gone, and WORK is a release as
        `package.py sums` checks one
    package.py sums DIR VERSION KINDS
        the release in DIR: SHA256SUMS checks (sha256sum -c), it lists
        the package of each of KINDS (KIND:ARCH,... as the packages'
        names hold the architecture), and every file there that a release
        holds (named as packaging/contents.py names them, or with the
        version in its name) is listed in it, or is one that
        packaging/contents.py lets stand beside it unlisted
    package.py without-git WORK PACKED COMPILER
        packing needs no git where there is none: A's source archive in
        PACKED, unpacked in WORK, built with COMPILER and packed with a
        PATH that has every program of this one but git, makes the
        programs' packages and no source archive (one that an earlier
        packing left is gone), says why, and the notices name it as the
        archive that the build was unpacked from
    package.py notices KIND WORK LINKED
        the package in WORK, its notices and its SBOM (PACKAGE.spdx.json)
        name every Debian package of LINKED, the list of what the link put
        into A that the build wrote after the link (packaging/linked.cmake),
        each with its version, source and licence, and the notices hold
        each one's copyright file; they agree with each other and with the
        .deb's Built-Using and the .rpm's License

Exit status: 0 passed, 1 failed, 77 skipped (see tests/CMakeLists.txt).
"""

import dataclasses
import glob
import grp
import gzip
import hashlib
import io
import json
import os
import re
import runpy
import shlex
import shutil
import stat
import subprocess
import sys
import tarfile
import zipfile

SKIPPED = 77  # as tests/CMakeLists.txt tells CTest
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Where rpm keeps its database inside the root.
RPM_DATABASE = ["--dbpath", "/var/lib/rpm"]
CONTENTS = runpy.run_path(os.path.join(TOP, "packaging", "contents.py"))


def members(package, version, arch, dirs):
    """Every file and folder that the package of a build whose install's
    folders are `dirs` holds, {name: mode}, named as the readers below name
    them: those of the row of packaging/contents.py that names the package,
    or None where no row does."""
    file_name = os.path.basename(package)
    row = CONTENTS["package_named"](file_name, version, arch, dirs)
    if row is None:
        return None
    top = re.sub(r"\.tar\.[a-z]+$", "/", file_name) if row.in_folder else ""
    held = {**row.files, **dict.fromkeys(row.folders, CONTENTS["FOLDER_MODE"])}
    return {top + path.removeprefix("/"): mode for path, mode in held.items()}


def need(tool):
    if not shutil.which(tool):
        print(f"skip: no {tool} here")
        sys.exit(SKIPPED)


class Failure(Exception):
    pass


def run(*command, env=None):
    """The standard output of `command`, run in the environment `env` (this
    one's where None); a failure says what failed and shows its standard
    error."""
    done = subprocess.run(command, capture_output=True, check=False, env=env)
    if done.returncode != 0:
        raise Failure(f"{shlex.join(command)}\nexited with {done.returncode}:"
                      f"\n{done.stderr.decode(errors='replace')}")
    return done.stdout


# How each kind is read: its fields, and its members as
# {name: (mode, owner, group)}, directories ending in "/".

def deb_field(package, field):
    return run("dpkg-deb", "-f", package, field).decode().strip()


def deb_members(package):
    with tarfile.open(fileobj=io.BytesIO(
            run("dpkg-deb", "--fsys-tarfile", package))) as tar:
        return {member.name.removeprefix("./")
                + ("/" if member.isdir() else ""):
                (member.mode, member.uid, member.gid)
                for member in tar.getmembers()
                if member.name not in (".", "./")}


def deb_needs(package):
    return [need.strip() for field in ("Depends", "Pre-Depends", "Recommends")
            for need in deb_field(package, field).split(",") if need.strip()]


def rpm_field(package, field):
    return run("rpm", "-qp", "--qf", f"%{{{field}}}", package).decode()


def rpm_needs(package):
    """What the .rpm requires, but for rpm's own features (rpmlib(...)),
    which are of rpm, not of the system."""
    return [need for need in run("rpm", "-qp", "--requires", package)
            .decode().splitlines() if not need.startswith("rpmlib(")]


def rpm_members(package):
    listing = run("rpm", "-qp", "--qf", "[%{FILENAMES}\t%{FILEMODES}\t"
                  "%{FILEUSERNAME}\t%{FILEGROUPNAME}\n]", package).decode()
    found = {}
    for line in listing.splitlines():
        path, mode, user, group = line.split("\t")
        mode = int(mode)
        name = path.removeprefix("/") + ("/" if stat.S_ISDIR(mode) else "")
        found[name] = (stat.S_IMODE(mode), 0 if user == "root" else user,
                       0 if group == "root" else group)
    return found


def unzip(package, root):
    with zipfile.ZipFile(package) as archive:
        archive.extractall(root)


def archive_members(package):
    if package.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            return {info.filename: (info.external_attr >> 16 & 0o7777, 0, 0)
                    for info in archive.infolist()}
    with tarfile.open(package) as archive:
        return {member.name + ("/" if member.isdir() else ""):
                (member.mode, member.uid, member.gid)
                for member in archive.getmembers()}


# What is in the root before an install, as a system has it: folders, one
# holding a file of another program. /usr/local has the folders of a new
# Debian whose /etc/staff-group-for-usr-local exists: base-files then makes
# them 2775 root:staff (lay_out gives them the group staff where this runs
# as root). Without that file they are 755 root:root. Where this does not
# run as root, the root is a user's own prefix instead: the user's folders,
# without the set-group-ID bit, which only root's tar keeps: GNU tar
# without --preserve-permissions, its default for any other user, sets a
# folder that is there back to its permission bits alone. The install must
# make share/man/man1 and share/doc, and the uninstall remove them again. A
# .deb is only unpacked, by dpkg-deb, which sets the modes of the folders
# it holds.
USR_LOCAL = {"usr/local/": 0o2775, "usr/local/bin/": 0o2775,
             "usr/local/bin/other": 0o755, "usr/local/share/": 0o2775,
             "usr/local/share/man/": 0o2775}
USR = {"usr/": 0o755, "usr/bin/": 0o755, "usr/bin/other": 0o755,
       "usr/share/": 0o755, "usr/share/man/": 0o755,
       "usr/share/man/man1/": 0o755, "usr/share/doc/": 0o755}


@dataclasses.dataclass(frozen=True)
class Kind:
    """How the tests take one kind of install."""
    tool: str                      # the tool it needs
    prefix: str = ""               # where `cmake --install` puts it
    name: str = ""                 # its package's file name, a pattern
    generator: str = ""            # the cpack generator that makes it
    layout: dict = dataclasses.field(default_factory=dict)  # the root
    field: object = None           # reads one field of its package
    fields: tuple = ()             # its fields for name, version and arch
    read_members: object = None    # reads its package's members
    needs: object = None           # reads what its package needs, a list
    c_library: str = ""            # the need of a dynamic program's
    #                                package that names the C library
    unneeded: tuple = ()           # sections its program must not hold
    #                                (packaging/staged.cmake removes them)


KINDS = {
    "cmake": Kind("cmake", "usr/local", layout=USR_LOCAL),
    # into a prefix that is not there yet, which the uninstall removes
    "cmake-new-prefix": Kind("cmake", "opt/a"),
    "tgz": Kind("cpack", "", r".+-linux-[^-]+\.tar\.gz", "TGZ", USR_LOCAL,
                read_members=archive_members),
    "zip": Kind("cpack", "", r".+\.zip", "ZIP", read_members=archive_members),
    "deb": Kind("dpkg-deb", "", r".+\.deb", "DEB", {}, deb_field,
                ("Package", "Version", "Architecture"), deb_members,
                deb_needs, r"libc6( |$)", (".comment",)),
    "rpm": Kind("rpm", "", r".+\.rpm", "RPM", USR, rpm_field,
                ("NAME", "VERSION", "ARCH"), rpm_members, rpm_needs,
                r"libc\.so\.6\b", (".comment",)),
    "source": Kind("git", "", r"[^-]+-[^-]+\.tar\.gz"),
}


def package_in(kind, work):
    """The one package of that kind in WORK."""
    [package] = [os.path.join(work, name) for name in os.listdir(work)
                 if re.fullmatch(KINDS[kind].name, name)]
    return package


# Where a user's `cmake --install` records what it wrote, in the build tree;
# the test's own install records elsewhere (install_cmake).
USER_RECORD = "install_manifest.txt"


def tree(root):
    """{path under root: (mode, owner, group)}, folders ending in "/"."""
    found = {}
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            name = os.path.relpath(path, root)
            name += "/" if stat.S_ISDIR(info.st_mode) else ""
            found[name] = (stat.S_IMODE(info.st_mode), info.st_uid,
                           info.st_gid)
    return found


def lay_out(root, layout):
    """The layout's folders and files under root: owned by root:staff where
    this runs as root, and otherwise the user's, without set-ID bits."""
    group = os.getgid()
    kept = 0o777  # of each mode
    if os.geteuid() == 0:
        kept = 0o7777
        try:
            group = grp.getgrnam("staff").gr_gid
        except KeyError:
            pass
    for name, mode in sorted(layout.items()):
        mode &= kept
        path = os.path.join(root, name)
        if name.endswith("/"):
            os.makedirs(path, exist_ok=True)
        else:
            with open(path, "w", encoding="utf-8") as file:
                file.write("another program's\n")
        os.chown(path, -1, group)
        os.chmod(path, mode)


def differences(before, after):
    """What differs between two trees, one line each."""
    lines = [f"left behind: {name}" for name in sorted(after.keys()
                                                        - before.keys())]
    lines += [f"gone, though it was there before: {name}"
              for name in sorted(before.keys() - after.keys())]
    lines += [f"changed: {name}: mode {before[name][0]:o} owner "
              f"{before[name][1]}:{before[name][2]} became mode "
              f"{after[name][0]:o} owner {after[name][1]}:{after[name][2]}"
              for name in sorted(before.keys() & after.keys())
              if before[name] != after[name]]
    return lines


def read_bytes(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def install_cmake(build_dir, config, work, prefix):
    """README's `cmake --install`, of the one component there is, under
    umask 077, whose folders would be for their owner alone: its record
    goes to install_manifest_Unspecified.txt, never to the user's, and is
    moved into WORK at once (the tests that pack write it too, so they hold
    the lock that this holds)."""
    umask = os.umask(0o077)
    try:
        run("cmake", "--install", build_dir, "--config", config,
            "--component", "Unspecified", "--prefix", prefix, "--strip")
    finally:
        os.umask(umask)
    shutil.move(os.path.join(build_dir, "install_manifest_Unspecified.txt"),
                os.path.join(work, "install_manifest.txt"))


def readme_tar_commands():
    """README's commands that install the .tar.gz under /usr/local and
    uninstall it, as lines: the sh block that unpacks into /usr/local, and
    the next, which removes what it put there."""
    with open(os.path.join(TOP, "README.md"), encoding="utf-8") as file:
        text = file.read()
    blocks = re.findall(r"^```sh\n(.*?)^```$", text, re.M | re.S)
    for index, block in enumerate(blocks[:-1]):
        if "-C /usr/local" in block:
            return (block + blocks[index + 1]).strip().splitlines()
    raise Failure("README.md has no sh block that unpacks into /usr/local, "
                  "and another after it")


def run_readme_tar(root, package, step, dirs, before=()):
    """README's tar commands of one step (install: the tar line; remove:
    the others), as root, on root/usr/local and this package, whose
    folders are `dirs` where README's are packaging/contents.py's DIRS.
    README's rmdir removes the folders that a new Debian lacks, of its
    folders; of others, it also removes those that were not in `before`,
    the root's tree before the install."""
    prefix = os.path.join(root, "usr", "local")
    program, doc, man = dirs
    # README's folders, those that hold others first.
    folders = {"/share/doc/A": doc, "/share/doc": os.path.dirname(doc),
               "/share/man": man, "/bin": program, "": ""}
    readme = (f"{man}/man1", os.path.dirname(doc))  # README's rmdir's
    lacked = set()
    for folder in (program, *readme):
        while folder:
            if f"usr/local/{folder}/" not in before and folder not in readme:
                lacked.add(folder)
            folder = os.path.dirname(folder)
    lacked = sorted(lacked, key=lambda folder: -folder.count("/"))
    for line in readme_tar_commands():
        if line.lstrip().startswith("sudo tar ") != (step == "install"):
            continue
        command = re.sub(r"(^|&&)\s*sudo ", r"\1 ", line)
        command = re.sub(
            r"/usr/local(/share/doc/A|/share/doc|/share/man|/bin|)(?![^/\s])",
            lambda found: shlex.quote(os.path.normpath(os.path.join(
                prefix, folders[found.group(1)]))), command)
        if command.lstrip().startswith("rmdir "):
            command += "".join(" " + shlex.quote(os.path.join(prefix, folder))
                               for folder in lacked)
        command = re.sub(r"A-\*-linux-.*?\.tar\.gz", shlex.quote(package),
                         command)
        run("bash", "-c", command)


def layout(work):
    """The install's folders of the build that WORK's install was of."""
    with open(os.path.join(work, "dirs.json"), encoding="utf-8") as file:
        return tuple(json.load(file))


def install(kind, build_dir, config, work, *dirs):
    need(KINDS[kind].tool)
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, "root")
    os.makedirs(root)
    with open(os.path.join(work, "dirs.json"), "w", encoding="utf-8") as file:
        json.dump(dirs, file)
    lay_out(root, KINDS[kind].layout)
    before = tree(root)
    with open(os.path.join(work, "before.json"), "w",
              encoding="utf-8") as file:
        json.dump(before, file)
    user_record = os.path.join(build_dir, USER_RECORD)
    recorded = read_bytes(user_record)

    if KINDS[kind].prefix:
        install_cmake(build_dir, config, work,
                      os.path.join(root, KINDS[kind].prefix))
    else:
        run("cpack", "-G", KINDS[kind].generator, "-C", config, "-B", work,
            "--config", os.path.join(build_dir, "CPackConfig.cmake"))
        package = package_in(kind, work)
        if kind == "zip":
            unzip(package, root)
        elif kind == "tgz":
            run_readme_tar(root, package, "install", dirs)
        elif kind == "deb":
            run("dpkg-deb", "-x", package, root)
        else:
            run("rpm", "--root", root, *RPM_DATABASE, "--initdb")
            # The package may be for another processor, run under an
            # emulator. A dynamic program's libraries are the system's,
            # which the root lacks: check says what it needs.
            nodeps = ["--nodeps"] if rpm_needs(package) else []
            run("rpm", "--root", root, *RPM_DATABASE, "-i", "--ignorearch",
                *nodeps, package)

    after = tree(root)
    wrong = [line for line in differences(before, after)
             if not line.startswith("left behind: ")]
    if KINDS[kind].prefix:
        # The files it installs, as packaging/contents.py says, and the
        # folders it creates, for every user, with the set-group-ID bit of
        # the folder each is in.
        prefix = KINDS[kind].prefix + "/"
        wrong += member_problems(
            CONTENTS["install"](dirs),
            {name.removeprefix(prefix): (entry[0], 0, 0)
             for name, entry in after.items() if name.startswith(prefix)
             and not name.endswith("/") and name not in before})
        for name in sorted(after.keys() - before.keys()):
            parent = os.path.dirname(name.rstrip("/")) + "/"
            wanted = CONTENTS["FOLDER_MODE"] | after.get(parent, (0,))[0] \
                & stat.S_ISGID
            if name.endswith("/") and after[name][0] != wanted:
                wrong.append(f"{name}: mode {after[name][0]:o}, expected "
                             f"{wanted:o}")
        wrong += page_and_program(os.path.join(root, KINDS[kind].prefix),
                                  None, ())
    if read_bytes(user_record) != recorded:
        wrong.append(f"{user_record}, the record of a user's install, "
                     "changed")
    print("\n".join(wrong) or f"installed into {root}; the folders there "
          "before are as they were")
    return 1 if wrong else 0


def remove(kind, work):
    need(KINDS[kind].tool)
    root = os.path.join(work, "root")
    with open(os.path.join(work, "before.json"), encoding="utf-8") as file:
        before = {name: tuple(entry) for name, entry in json.load(file).items()}
    if KINDS[kind].prefix:
        run("cmake", "-DMANIFEST=" + os.path.join(work, "install_manifest.txt"),
            "-P", os.path.join(TOP, "cmake", "uninstall.cmake"))
    elif kind == "tgz":
        run_readme_tar(root, package_in(kind, work), "remove", layout(work),
                       before)
    else:
        run("rpm", "--root", root, *RPM_DATABASE, "-e",
            rpm_field(package_in(kind, work), "NAME"))
    after = tree(root)
    # rpm's database is rpm's, not the package's.
    after = {name: entry for name, entry in after.items()
             if not name.startswith("var/")}
    wrong = differences(before, after)
    print("\n".join(wrong) or f"removed: {root} is as it was before the "
          "install")
    return 1 if wrong else 0


def member_problems(wanted, found):
    """What differs between the members wanted, {name: mode}, all root's,
    and those found, {name: (mode, owner, group)}: a line each."""
    wrong = [f"unexpected member {member}"
             for member in sorted(found.keys() - wanted.keys())]
    wrong += [f"missing member {member}"
              for member in sorted(wanted.keys() - found.keys())]
    for member in sorted(found.keys() & wanted.keys()):
        mode, user, group = found[member]
        if mode != wanted[member]:
            wrong.append(f"{member}: mode {mode:o}, expected "
                         f"{wanted[member]:o}")
        if (user, group) != (0, 0):
            wrong.append(f"{member}: owner {user}:{group}, expected root")
    return wrong


def page_and_program(root, version, unneeded):
    """What differs, a line each, between what the files under root are
    said to be and what they are. A manual page (under man/manSECTION/)
    is found by man by its folder and name, TITLE.SECTION, .gz where it is
    compressed: its .TH line must name the same title and section, and
    where version is given, that version of A in its footer. A program
    (an ELF file) is stripped, as README says of the install and as
    packing makes it, and holds none of the sections unneeded either
    (readelf -S lists them)."""
    wrong = []
    for top, _, files in os.walk(root):
        for name in files:
            path = os.path.join(top, name)
            shown = os.path.relpath(path, root)
            folder = os.path.basename(top)
            if os.path.basename(os.path.dirname(top)) == "man" and \
                    folder.startswith("man"):
                opener = gzip.open if name.endswith(".gz") else open
                try:
                    with opener(path, "rt", encoding="utf-8") as page:
                        heading = next((line for line in page
                                        if line.startswith(".TH ")), "")
                except (OSError, UnicodeError) as error:
                    wrong.append(f"{shown}: cannot be read: {error}")
                    continue
                fields = shlex.split(heading)[1:] + ["", "", "", ""]
                title, section, _, footer = fields[:4]
                if (folder, name.removesuffix(".gz")) != \
                        (f"man{section}", f"{title}.{section}"):
                    wrong.append(f"{shown}: its .TH line names page "
                                 f"{title!r} of section {section!r}, so "
                                 f"man looks for it as man{section}/"
                                 f"{title}.{section}: {heading.strip()!r}")
                if version and footer != f"A {version}":
                    wrong.append(f"{shown}: its .TH line says {footer!r}, "
                                 f"expected 'A {version}'")
            with open(path, "rb") as file:
                if file.read(4) != b"\x7fELF":
                    continue
            need("readelf")
            sections = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)",
                                  run("readelf", "-S", "-W", path).decode(),
                                  re.M)
            for section in sorted({".symtab", *unneeded} & set(sections)):
                wrong.append(f"{shown}: holds the section {section}: "
                             f"readelf -S -W {shlex.quote(path)}")
    return wrong


def check(kind, work, name, version, arch, linkage):
    kind_of = KINDS[kind]
    need(kind_of.tool)
    package = package_in(kind, work)
    wrong = []
    for label, expected in zip(kind_of.fields, (name, version, arch)):
        value = kind_of.field(package, label)
        if value != expected:
            wrong.append(f"field {label}: expected {expected!r}, "
                         f"got {value!r}")
    needs = kind_of.needs(package) if kind_of.needs else []
    if linkage != "dynamic" and needs:
        wrong.append(f"needs {', '.join(needs)}; expected nothing")
    elif linkage == "dynamic" and kind_of.needs and not any(
            re.match(kind_of.c_library, need) for need in needs):
        wrong.append(f"needs {', '.join(needs) or 'nothing'}; expected the "
                     "C library among them")
    wanted = members(package, version, arch, layout(work))
    if wanted is None:
        wrong.append(f"packaging/contents.py names no package "
                     f"{os.path.basename(package)}")
    else:
        wrong += member_problems(wanted, kind_of.read_members(package))
    wrong += page_and_program(os.path.join(work, "root"), version,
                              kind_of.unneeded)
    print("\n".join(wrong) or f"{package}: as packaging/contents.py says")
    return 1 if wrong else 0


def is_git_clone():
    """Whether this tree is the top of a git clone: in an unpacked source
    archive, git fails or finds another."""
    top = subprocess.run(["git", "-C", TOP, "rev-parse", "--show-toplevel"],
                         capture_output=True, text=True, check=False)
    return top.returncode == 0 and top.stdout.strip() == os.path.realpath(TOP)


def source(work):
    need("git")
    if not is_git_clone():
        print(f"skip: {TOP} is not a git clone, so packing made the source "
              "archive of these files, not of a commit")
        return SKIPPED
    if run("git", "-C", TOP, "status", "--porcelain", "--untracked-files=no"):
        print("skip: the work tree has changes that its commit lacks, so "
              "packing made no source archive")
        return SKIPPED
    made = [name for name in os.listdir(work)
            if re.fullmatch(KINDS["source"].name, name)]
    if not made and run("git", "-C", TOP, "ls-files", "--others",
                        "--exclude-standard"):
        print("skip: packing made no source archive, and git does not track "
              "some files of the work tree: packing said which of them the "
              "install ships")
        return SKIPPED
    package = package_in("source", work)
    top = os.path.basename(package).removesuffix(".tar.gz")
    version = top.split("-", 1)[1]
    wanted = {}
    for line in run("git", "-C", TOP, "ls-tree", "-r", "HEAD").decode() \
            .splitlines():
        mode, _, _, path = line.split(None, 3)
        wanted[f"{top}/{path}"] = 0o755 if mode == "100755" else 0o644
        # git archive holds each folder too.
        while "/" in path:
            path = path.rpartition("/")[0]
            wanted[f"{top}/{path}/"] = 0o755
    wanted[f"{top}/"] = 0o755
    wanted[f"{top}/SOURCE_DATE_EPOCH"] = 0o644
    found = archive_members(package)
    wrong = member_problems(wanted, found)
    epoch = run("git", "-C", TOP, "log", "-1", "--format=%ct", "HEAD") \
        .decode().strip()
    with tarfile.open(package) as tar:
        said = tar.extractfile(f"{top}/SOURCE_DATE_EPOCH").read().decode() \
            if f"{top}/SOURCE_DATE_EPOCH" in found else ""
    if epoch not in said.split("\n"):
        wrong.append(f"SOURCE_DATE_EPOCH does not hold the commit's time, "
                     f"{epoch}:\n{said}")
    if os.path.basename(package) != CONTENTS["file_name"](
            CONTENTS["SOURCE"], version, ""):
        wrong.append(f"{os.path.basename(package)} is not named as "
                     f"packaging/contents.py names A's source archive, "
                     f"{CONTENTS['SOURCE']}")
    print("\n".join(wrong) or f"{package}: the commit's files and time")
    return 1 if wrong else 0


# The fixture's steps in turn, each followed by a packing: (what the step
# does, its git command in the fixture, whether packing then makes a
# source archive, what packing's output then says).
ONLY_OF_A_COMMIT = (
    ("the install ships shipped.txt, which git does not track", None,
     False, "the install ships shipped.txt, which git does not track; "
     "commit it\n"),
    ("shipped.txt added, not committed", ["add", "shipped.txt"], False,
     "the work tree has changes that its commit lacks"),
    ("shipped.txt committed (scratch.txt, which the install does not ship, "
     "is still not tracked)", ["commit", "-q", "-m", "shipped.txt"], True,
     ""),
)


def only_of_a_commit(work, compiler):
    need("git")
    if not is_git_clone():
        print(f"skip: {TOP} is not a git clone, whose files the fixture "
              "takes")
        return SKIPPED
    shutil.rmtree(work, ignore_errors=True)
    clone = os.path.join(work, "clone")
    # Only those that git tracks, as the work tree has them: never what
    # it does not track, such as a build tree that other tests write into.
    for path in run("git", "-C", TOP, "ls-files", "-z", "--cached") \
            .decode().split("\0")[:-1]:
        if not os.path.lexists(os.path.join(TOP, path)):
            continue  # deleted in the work tree, so the fixture lacks it too
        try:
            os.makedirs(os.path.dirname(os.path.join(clone, path)),
                        exist_ok=True)
            shutil.copy2(os.path.join(TOP, path), os.path.join(clone, path),
                         follow_symlinks=False)
        except OSError as error:
            raise Failure(f"the fixture cannot copy {path}: {error}") \
                from error
    environment = {**os.environ, "GIT_CONFIG_GLOBAL": "/dev/null",
                   "GIT_CONFIG_NOSYSTEM": "1", "GIT_AUTHOR_NAME": "fixture",
                   "GIT_AUTHOR_EMAIL": "none", "GIT_COMMITTER_NAME": "fixture",
                   "GIT_COMMITTER_EMAIL": "none"}

    def git(*arguments):
        run("git", "-C", clone, *arguments, env=environment)

    git("init", "-q")
    with open(os.path.join(clone, "CMakeLists.txt"), "a",
              encoding="utf-8") as file:
        file.write("install(FILES shipped.txt DESTINATION ${doc_dir})\n")
    git("add", "-A")
    git("commit", "-q", "-m", "a commit whose install ships shipped.txt")
    for name in ("shipped.txt", "scratch.txt"):
        with open(os.path.join(clone, name), "w", encoding="utf-8") as file:
            file.write(f"{name}, which git does not track yet\n")
    # A build tree that .gitignore does not name, as Debian's dh makes
    # (obj-ARCH/): none of its files is one that git does not track.
    build = os.path.join(clone, "obj-build")
    run("cmake", "-S", clone, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
        "-DBUILD_TESTING=OFF", f"-DCMAKE_CXX_COMPILER={compiler}")
    run("cmake", "--build", build)
    packed = os.path.join(work, "packed")
    wrong = []
    for step, command, made, said in ONLY_OF_A_COMMIT:
        if command:
            git(*command)
        output = run("cpack", "-G", "TGZ", "-B", packed, "--config",
                     os.path.join(build, "CPackConfig.cmake")).decode()
        sources = [name for name in os.listdir(packed)
                   if re.fullmatch(KINDS["source"].name, name)]
        if bool(sources) != made or said not in output:
            wrong.append(f"{step}: packing made "
                         f"{' '.join(sources) or 'no source archive'}, "
                         f"expected {'one' if made else 'none'}"
                         + (f", saying {said!r}" if said else "")
                         + f"; it said:\n{output}")
        else:
            print(f"ok: {step}: {'a' if made else 'no'} source archive")
    print("\n".join(wrong))
    return 1 if wrong else 0


# Where each kind's package is in packaging/contents.py: the row whose name
# ends so.
ENDING = {"tgz": ".tar.gz", "zip": ".zip", "deb": ".deb", "rpm": ".rpm"}


def sums(folder, version, kinds):
    """What is wrong with the release in folder, a line each."""
    unlisted = {CONTENTS["file_name"](row[0], version, "")
                for row in CONTENTS["BESIDE"] if not row[2]}
    packages = []
    for pair in kinds.split(","):
        kind, _, arch = pair.partition(":")
        [row] = [package for package in CONTENTS["PACKAGES"]
                 if package.name.endswith(ENDING[kind])]
        packages.append(CONTENTS["file_name"](row.name, version, arch))
    may_list = {*packages, CONTENTS["file_name"](CONTENTS["SOURCE"],
                                                 version, "")}
    may_list |= {f"{name}.spdx.json" for name in may_list}
    wrong = []
    path = os.path.join(folder, "SHA256SUMS")
    if not os.path.exists(path):
        return f"no {path}"
    checked = subprocess.run(["sha256sum", "-c", "--strict", "SHA256SUMS"],
                             cwd=folder, capture_output=True, text=True,
                             check=False)
    if checked.returncode != 0:
        wrong.append(f"sha256sum -c SHA256SUMS in {folder} fails:\n"
                     + checked.stdout + checked.stderr)
    with open(path, encoding="utf-8") as file:
        listed = [line.rstrip("\n").split(None, 1)[-1].removeprefix("*")
                  for line in file]
    for name in listed:
        if name in unlisted:
            wrong.append(f"SHA256SUMS lists {name}, which "
                         "packaging/contents.py says stands beside it "
                         "unlisted")
        elif name not in may_list:
            wrong.append(f"SHA256SUMS lists {name}, which is no package, "
                         "bill or source archive of this release, as "
                         "packaging/contents.py names them")
    for name in packages:
        if name not in listed:
            wrong.append(f"SHA256SUMS does not list {name}, the package "
                         "that this build makes")
    with_version = re.compile(rf"[-_]{re.escape(version)}[-_.]")
    for name in sorted(os.listdir(folder)):
        if (name in may_list or with_version.search(name)) and \
                name not in listed and name not in unlisted and \
                os.path.isfile(os.path.join(folder, name)):
            wrong.append(f"{name} stands beside SHA256SUMS, which does not "
                         "list it, and packaging/contents.py does not say "
                         "it may stand there unlisted")
    return "\n".join(wrong)


def check_sums(folder, version, kinds):
    wrong = sums(folder, version, kinds)
    print(wrong or f"{folder}: SHA256SUMS lists every file of the release "
          "and checks")
    return 1 if wrong else 0


def release(build_dir, config, work, version, kinds):
    need("cpack")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    stale = sorted({CONTENTS["file_name"](row[0], version, "")
                    for row in CONTENTS["BESIDE"] if not row[2]}
                   - {"SHA256SUMS"})
    for name in stale:
        with open(os.path.join(work, name), "w", encoding="utf-8") as file:
            file.write("left by an earlier packing\n")
    run("cpack", "-C", config, "-B", work, "--config",
        os.path.join(build_dir, "CPackConfig.cmake"))
    wrong = [f"{name}, left by an earlier packing, is still there"
             for name in stale if os.path.exists(os.path.join(work, name))]
    found = sums(work, version, kinds)
    wrong += [found] if found else []
    print("\n".join(wrong) or f"{work}: the earlier signatures gone; "
          "SHA256SUMS lists every file of the release and checks")
    return 1 if wrong else 0


def without_git(work, packed, compiler):
    sources = [name for name in os.listdir(packed)
               if re.fullmatch(KINDS["source"].name, name)]
    if not sources:
        print(f"skip: packing made no source archive in {packed} "
              "(source.contents says why)")
        return SKIPPED
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run("tar", "-xzf", os.path.join(packed, sources[0]), "-C", work)
    top = os.path.join(work, sources[0].removesuffix(".tar.gz"))
    # Each program of PATH, the first of its name as PATH finds it, but git.
    path = os.path.join(work, "path")
    os.makedirs(path)
    for folder in os.environ["PATH"].split(os.pathsep):
        names = os.listdir(folder) if os.path.isdir(folder) else []
        for name in names:
            link = os.path.join(path, name)
            if name != "git" and not os.path.lexists(link):
                os.symlink(os.path.join(folder, name), link)
    environment = {**os.environ, "PATH": path}
    build = os.path.join(top, "build")
    cmake = shutil.which("cmake")
    run(cmake, "-S", top, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
        "-DBUILD_TESTING=OFF", f"-DCMAKE_CXX_COMPILER={compiler}",
        env=environment)
    run(cmake, "--build", build, env=environment)
    # As an earlier packing with git left it: it must not stand for one.
    shutil.copy(os.path.join(packed, sources[0]), build)
    output = run(shutil.which("cpack"), "-B", build, "--config",
                 os.path.join(build, "CPackConfig.cmake"),
                 env=environment).decode()
    made = [name for name in os.listdir(build)
            if re.fullmatch(r"[^-]+-.*\.(tar\.gz|deb|rpm)", name)]
    wrong = []
    if sources[0] in made:
        wrong.append(f"packing without git left {sources[0]} of an earlier "
                     "packing")
    said = f"No source archive: no git here to make {sources[0]}"
    if said not in output:
        wrong.append(f"packing did not say {said!r}; it said:\n{output}")
    for kind in ("tgz", "deb"):
        if not any(re.fullmatch(KINDS[kind].name, name) for name in made):
            wrong.append(f"packing made no {kind} package")
    [program_archive] = [name for name in made
                         if re.fullmatch(KINDS["tgz"].name, name)] or [None]
    if program_archive:
        with tarfile.open(os.path.join(build, program_archive)) as tar:
            [member] = [m for m in tar.getnames()
                        if m.endswith("/THIRD-PARTY-NOTICES")]
            text = " ".join(tar.extractfile(member).read().decode().split())
        where = (f"Its source is {sources[0]}, the source archive that this "
                 "package was built from.")
        if where not in text:
            wrong.append(f"{program_archive}'s notices do not say {where!r}")
    print("\n".join(wrong) or f"packed without git: {', '.join(sorted(made))}"
          f" (no {sources[0]}: {said})")
    return 1 if wrong else 0


def rpmlint_settings(work):
    """packaging/rpmlint.toml, with the licences that the License field may
    join: A's own and those of packaging/licences.txt, identifiers and
    exceptions, as SPDX expressions name them."""
    with open(os.path.join(TOP, "packaging", "rpmlint.toml"),
              encoding="utf-8") as file:
        settings = file.read()
    licences, exceptions = {"MIT"}, set()
    with open(os.path.join(TOP, "packaging", "licences.txt"),
              encoding="utf-8") as file:
        rows = [line.split(" | ") for line in file
                if " | " in line and not line.startswith("#")]
    for _, expression, _ in rows:
        words = re.split(r"[\s()]+", expression)
        for before, word in zip([""] + words, words):
            if before == "WITH":
                exceptions.add(word)
            elif word not in ("AND", "OR", "WITH"):
                licences.add(word)
    path = os.path.join(work, "rpmlint.toml")
    with open(path, "w", encoding="utf-8") as file:
        file.write(settings + f"ValidLicenses = {json.dumps(sorted(licences))}"
                   f"\nValidLicenseExceptions = "
                   f"{json.dumps(sorted(exceptions))}\n")
    return path


def lint(kind, work):
    package = package_in(kind, work)
    if kind == "deb":
        need("lintian")
        command = ["lintian", "--pedantic", "--fail-on",
                   "error,warning,info,pedantic", package]
    else:
        need("rpmlint")
        command = ["rpmlint", "-c", rpmlint_settings(work), package]
    done = subprocess.run(command, capture_output=True, text=True,
                          check=False)
    print(done.stdout + done.stderr)
    # rpmlint exits 0 after warnings: its summary tells.
    clean = kind == "deb" or " 0 errors, 0 warnings" in done.stdout
    return 0 if done.returncode == 0 and clean else 1


def linked_packages(linked_path):
    """{Debian package: (version, source, source version, architecture,
    licence)} of packaging/linked.cmake's list, but for its first line,
    the program's."""
    with open(linked_path, encoding="utf-8") as file:
        rows = [line.rstrip("\n").split("\t") for line in file][1:]
    return {name: (version, source, source_version, arch, licence)
            for name, version, arch, source, source_version, licence, _
            in rows}


def words(text):
    """The words of a text, however it is wrapped or indented, but for the
    lone "." that stands for an empty line in a .deb's copyright file."""
    return " ".join(word for word in text.split() if word != ".")


def notices(kind, work, linked_path):
    package = package_in(kind, work)
    root = os.path.join(work, "root")
    [notices_file] = (glob.glob(f"{root}/**/THIRD-PARTY-NOTICES",
                                recursive=True)
                      or glob.glob(f"{root}/usr/share/doc/*/copyright"))
    with open(notices_file, encoding="utf-8") as file:
        text = file.read()
    with open(package + ".spdx.json", encoding="utf-8") as file:
        sbom = json.load(file)
    with open(package, "rb") as file:
        digest = hashlib.sha256(file.read()).hexdigest()

    wrong = []
    linked = linked_packages(linked_path)
    contains = {(r["spdxElementId"], r["relatedSpdxElement"])
                for r in sbom["relationships"]
                if r["relationshipType"] == "CONTAINS"}
    [whole] = [e for e in sbom["packages"] if "packageFileName" in e]
    [program] = [e for e in sbom["packages"]
                 if e.get("primaryPackagePurpose") == "APPLICATION"]
    components = {e["name"]: e for e in sbom["packages"]
                  if e.get("primaryPackagePurpose") == "LIBRARY"}
    if sbom["spdxVersion"] != "SPDX-2.3":
        wrong.append(f"SBOM: {sbom['spdxVersion']}, expected SPDX-2.3")
    source_archive = f"A-{program['versionInfo']}.tar.gz"
    if source_archive not in " ".join(text.split()):
        wrong.append(f"notices: A's source archive, {source_archive}, is not "
                     "named")
    if whole["checksums"] != [{"algorithm": "SHA256",
                               "checksumValue": digest}]:
        wrong.append("SBOM: the package's checksum is not its SHA-256")
    if (whole["SPDXID"], program["SPDXID"]) not in contains:
        wrong.append("SBOM: the package does not contain the program")
    for name in sorted(components.keys() - linked.keys()):
        wrong.append(f"SBOM: {name} is listed, but the link used none of it")
    sources = set()
    for name, (version, source, source_version, arch, licence) in sorted(
            linked.items()):
        sources.add(f"{source} (= {source_version})")
        entry = components.get(name)
        if entry is None:
            wrong.append(f"SBOM: no {name}, which the link used")
            continue
        if (entry["versionInfo"], entry["licenseDeclared"]) != (version,
                                                                licence):
            wrong.append(f"SBOM: {name} {entry['versionInfo']} under "
                         f"{entry['licenseDeclared']}, expected version "
                         f"{version} under {licence}")
        if (program["SPDXID"], entry["SPDXID"]) not in contains:
            wrong.append(f"SBOM: the program does not contain {name}")
        block = (f"{name} {version} ({arch})\n  Debian source package: "
                 f"{source} {source_version}\n  Licence: {licence}\n")
        # The .deb's notices are the comment of a field: indented by one.
        if block not in text and block.replace("\n", "\n ") not in text:
            wrong.append(f"notices: no block\n{block}")
        if "LGPL" in licence and f"apt-get source {source}={source_version}" \
                not in " ".join(text.split()):
            wrong.append(f"notices: no source of the LGPL code of {name}")
        copyright_file = f"/usr/share/doc/{name}/copyright"
        with open(copyright_file, encoding="utf-8") as file:
            if words(file.read()) not in words(text):
                wrong.append(f"notices: {copyright_file} is not in them")
    if kind == "deb":
        built_using = deb_field(package, "Built-Using")
        if built_using != ", ".join(sorted(sources)):
            wrong.append(f"Built-Using: {built_using!r}, expected "
                         f"{', '.join(sorted(sources))!r}")
    if kind == "rpm" and rpm_field(package, "LICENSE") != \
            program["licenseConcluded"]:
        wrong.append(f"License: {rpm_field(package, 'LICENSE')!r}, expected "
                     f"the SBOM's {program['licenseConcluded']!r}")
    print("\n".join(wrong) or f"{package}: notices and SBOM name "
          + ", ".join(sorted(linked)))
    return 1 if wrong else 0


def main():
    actions = {"install": (install, 7), "check": (check, 6),
               "source": (source, 1),
               "only-of-a-commit": (only_of_a_commit, 2),
               "without-git": (without_git, 3),
               "lint": (lint, 2), "remove": (remove, 2),
               "notices": (notices, 3), "release": (release, 5),
               "sums": (check_sums, 3)}
    if len(sys.argv) < 3 or sys.argv[1] not in actions or \
            (sys.argv[1] not in ("source", "only-of-a-commit", "release",
                                 "sums", "without-git")
             and sys.argv[2] not in KINDS) or \
            len(sys.argv) - 2 != actions[sys.argv[1]][1]:
        sys.exit(__doc__.split("\n\n")[1])
    action, _ = actions[sys.argv[1]]
    try:
        status = action(*sys.argv[2:])
    except Failure as failure:
        print(failure, file=sys.stderr)
        status = 1
    if status == 1:
        print(f"rerun: {shlex.join([sys.executable, *sys.argv])}")
    return status


if __name__ == "__main__":
    sys.exit(main())
