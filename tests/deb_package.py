#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Debian package, as a user's machine would take it.

    deb_package.py unpack BUILD_DIR CONFIG WORK
        pack it with cpack into WORK and unpack it into WORK/root
    deb_package.py check DEB PACKAGE VERSION ARCH LINKAGE
        its files, modes and fields, for a program whose LINKAGE is
        static-pie, static or dynamic
    deb_package.py lintian DEB
        lintian --pedantic finds nothing

Exit status: 0 passed, 1 failed, 77 skipped because this machine lacks
dpkg-deb or lintian.
"""

import glob
import io
import os
import shlex
import shutil
import subprocess
import sys
import tarfile

SKIPPED = 77


def members(package, static):
    """Every member of the package, with its mode; all are root's."""
    found = {
        "./usr/": 0o755,
        "./usr/bin/": 0o755,
        "./usr/bin/A": 0o755,
        "./usr/share/": 0o755,
        "./usr/share/doc/": 0o755,
        f"./usr/share/doc/{package}/": 0o755,
        f"./usr/share/doc/{package}/README.md": 0o644,
        f"./usr/share/doc/{package}/changelog.gz": 0o644,
        f"./usr/share/doc/{package}/copyright": 0o644,
        "./usr/share/man/": 0o755,
        "./usr/share/man/man1/": 0o755,
        "./usr/share/man/man1/A.1.gz": 0o644,
    }
    if static:  # with lintian's override
        found.update({
            "./usr/share/lintian/": 0o755,
            "./usr/share/lintian/overrides/": 0o755,
            f"./usr/share/lintian/overrides/{package}": 0o644,
        })
    return found


# A static program needs nothing installed beside it.
STATIC_NO_FIELDS = ("Depends", "Pre-Depends", "Recommends")


def need(tool):
    if not shutil.which(tool):
        print(f"skip: no {tool} here")
        sys.exit(SKIPPED)


class Failure(Exception):
    pass


def run(*command):
    """The standard output of `command`; a failure says what failed and
    shows its standard error."""
    done = subprocess.run(command, capture_output=True, check=False)
    if done.returncode != 0:
        raise Failure(f"{shlex.join(command)}\nexited with {done.returncode}:"
                      f"\n{done.stderr.decode(errors='replace')}")
    return done.stdout


def unpack(build_dir, config, work):
    need("dpkg-deb")
    shutil.rmtree(work, ignore_errors=True)
    run("cpack", "-G", "DEB", "-C", config, "-B", work, "--config",
        os.path.join(build_dir, "CPackConfig.cmake"))
    [deb] = glob.glob(os.path.join(work, "*.deb"))
    run("dpkg-deb", "-x", deb, os.path.join(work, "root"))
    return 0


def check(deb, package, version, arch, linkage):
    need("dpkg-deb")
    wrong = []
    static = linkage != "dynamic"
    wanted = members(package, static)
    fields = {"Package": package, "Version": version, "Architecture": arch}
    for field, expected in fields.items():
        value = run("dpkg-deb", "-f", deb, field).decode().strip()
        if value != expected:
            wrong.append(f"field {field}: expected {expected!r}, "
                         f"got {value!r}")
    for field in STATIC_NO_FIELDS if static else ():
        if value := run("dpkg-deb", "-f", deb, field).decode().strip():
            wrong.append(f"field {field}: expected none, got {value!r}")
    with tarfile.open(fileobj=io.BytesIO(run("dpkg-deb", "--fsys-tarfile",
                                             deb))) as tar:
        found = {member.name + ("/" if member.isdir() else ""): member
                   for member in tar.getmembers()}
    for name in sorted(found.keys() - wanted.keys()):
        wrong.append(f"unexpected member {name}")
    for name in sorted(wanted.keys() - found.keys()):
        wrong.append(f"missing member {name}")
    for name in sorted(found.keys() & wanted.keys()):
        member = found[name]
        if member.mode != wanted[name]:
            wrong.append(f"{name}: mode {member.mode:o}, expected "
                         f"{wanted[name]:o}")
        if (member.uid, member.gid) != (0, 0):
            wrong.append(f"{name}: owner {member.uid}:{member.gid}, "
                         "expected 0:0")
    print("\n".join(wrong) or f"{deb}: as expected")
    return 1 if wrong else 0


def lintian(deb):
    need("lintian")
    done = subprocess.run(["lintian", "--pedantic", "--fail-on",
                           "error,warning,info,pedantic", deb],
                          capture_output=True, text=True, check=False)
    print(done.stdout + done.stderr)
    return 0 if done.returncode == 0 else 1


def main():
    actions = {"unpack": (unpack, 3), "check": (check, 5),
               "lintian": (lintian, 1)}
    if len(sys.argv) < 2 or sys.argv[1] not in actions or \
            len(sys.argv) - 2 != actions[sys.argv[1]][1]:
        sys.exit(__doc__.split("\n\n")[1])
    action, _ = actions[sys.argv[1]]
    try:
        return action(*sys.argv[2:])
    except Failure as failure:
        print(failure, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
