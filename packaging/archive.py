#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Pack a directory into a .tar.gz or .zip that depends only on its contents.

    archive.py OUTPUT DIRECTORY MTIME [TOP]
    archive.py --deb-finish PACKAGE.deb [FIELD...]

With TOP, the members are put in a top directory of that name. The members
are the files only, sorted by name; each has the time MTIME (seconds since
the epoch; in a zip, not before 1980), owner and group 0, and mode 755 or
644 (executable files 755). A .tar.gz records no name and no time of its
own in its gzip header.

No directory is a member, so that unpacking over folders that are there
already, as into /usr/local, leaves their mode, owner and group as they
were; tar and unzip make those that are missing as they make any folder.

With --deb-finish, the members of a Debian package's own ar archive get mode
644 (CPack's DEB generator gives them the modes its files got from the
umask), and each FIELD ("Name: value") is added to its control file: CPack
writes no field of its own for some, such as Built-Using.
"""

import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def members(directory, top):
    """(archive name, path) of every file under directory, sorted."""
    found = []
    for root, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(root, name)
            found.append((os.path.join(top, os.path.relpath(path, directory)),
                          path))
    return sorted(found)


def mode_of(path):
    return 0o755 if os.access(path, os.X_OK) else 0o644


def write_tar_gz(output, directory, mtime, top):
    with open(output, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw,
                          mtime=mtime) as compressed, \
            tarfile.open(fileobj=compressed, mode="w",
                         format=tarfile.GNU_FORMAT) as tar:
        for name, path in members(directory, top):
            info = tar.gettarinfo(path, arcname=name)
            info.mtime, info.mode = mtime, mode_of(path)
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            with open(path, "rb") as data:
                tar.addfile(info, data)


# A zip holds times from 1980 on only (MS-DOS dates): an earlier
# SOURCE_DATE_EPOCH, such as 0, is taken as the start of 1980.
ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC


def write_zip(output, directory, mtime, top):
    stamp = time.gmtime(max(mtime, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, path in members(directory, top):
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so that the mode below is kept
            info.external_attr = (0o100000 | mode_of(path)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data:
                archive.writestr(info, data.read())


def finish_deb(path, fields):
    """Rewrite the Debian package at path, an ar archive: every member gets
    mode 644, and the control file inside control.tar.gz gets the fields
    (lines "Name: value") added at its end. After the 8-byte magic, each
    member has a 60-byte header (its name, time, owner, group, mode in
    octal at bytes 40 to 48, and size), then its data, padded to an even
    length."""
    with open(path, "rb") as deb:
        content = deb.read()
    magic, offset, members = content[:8], 8, []
    while offset + 60 <= len(content):
        header = content[offset:offset + 60]
        size = int(header[48:58])
        data = content[offset + 60:offset + 60 + size]
        if header.startswith(b"control.tar.gz") and fields:
            data = add_control_fields(data, fields)
        members.append((header[:40], data))
        offset += 60 + size + size % 2
    with open(path, "wb") as deb:
        deb.write(magic)
        for start, data in members:
            deb.write(start + b"100644".ljust(8) + str(len(data)).encode()
                      .ljust(10) + b"`\n" + data + b"\n" * (len(data) % 2))


def add_control_fields(control_tar_gz, fields):
    """control.tar.gz with the fields added to its control file; every
    other member, and each member's time, owner and mode, kept as they
    were."""
    inner = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(control_tar_gz)) as old, \
            tarfile.open(fileobj=inner, mode="w",
                         format=tarfile.GNU_FORMAT) as new:
        for info in old.getmembers():
            data = old.extractfile(info).read() if info.isfile() else None
            if info.name in ("control", "./control"):
                data = data.rstrip(b"\n") + b"\n" + "".join(
                    f"{field}\n" for field in fields).encode()
                info.size = len(data)
            new.addfile(info, io.BytesIO(data) if data is not None else None)
    return gzip.compress(inner.getvalue(), compresslevel=9, mtime=0)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--deb-finish":
        finish_deb(sys.argv[2], sys.argv[3:])
        return
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__.split("\n\n")[1])
    output, directory, mtime = sys.argv[1], sys.argv[2], int(sys.argv[3])
    top = sys.argv[4] if len(sys.argv) == 5 else ""
    write = write_zip if output.endswith(".zip") else write_tar_gz
    write(output, directory, mtime, top)


if __name__ == "__main__":
    main()
