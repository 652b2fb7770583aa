#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Pack a directory into a .tar.gz or .zip that depends only on its contents.

    archive.py OUTPUT DIRECTORY MTIME [TOP]
    archive.py --deb-modes PACKAGE.deb

With TOP, the members are put in a top directory of that name. Members are
sorted by name; each has the time MTIME (seconds since the epoch; in a zip,
not before 1980), owner and group 0, and mode 755 or 644 (directories and
executable files 755). A .tar.gz records no name and no time of its own in
its gzip header.

With --deb-modes, the members of a Debian package's own ar archive get mode
644: CPack's DEB generator gives them the modes its files got from the umask.
"""

import gzip
import os
import sys
import tarfile
import time
import zipfile


def members(directory, top):
    """(archive name, path) of everything under directory, sorted."""
    found = [(top, directory)] if top else []
    for root, dirs, files in os.walk(directory):
        for name in dirs + files:
            path = os.path.join(root, name)
            found.append((os.path.join(top, os.path.relpath(path, directory)),
                          path))
    return sorted(found)


def mode_of(path):
    return 0o755 if os.path.isdir(path) or os.access(path, os.X_OK) else 0o644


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
            if info.isfile():
                with open(path, "rb") as data:
                    tar.addfile(info, data)
            else:
                tar.addfile(info)


# A zip holds times from 1980 on only (MS-DOS dates): an earlier
# SOURCE_DATE_EPOCH, such as 0, is taken as the start of 1980.
ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC


def write_zip(output, directory, mtime, top):
    stamp = time.gmtime(max(mtime, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, path in members(directory, top):
            is_dir = os.path.isdir(path)
            info = zipfile.ZipInfo(name + "/" if is_dir else name, stamp)
            info.create_system = 3  # Unix, so that the mode below is kept
            info.external_attr = ((0o040000 if is_dir else 0o100000)
                                  | mode_of(path)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            if is_dir:
                archive.writestr(info, b"")
            else:
                with open(path, "rb") as data:
                    archive.writestr(info, data.read())


def set_deb_modes(path):
    """Write mode 644 into the header of every member of the ar archive at
    path: after the 8-byte magic, each member has a 60-byte header, the mode
    in octal at bytes 40 to 48, then its data, padded to an even length."""
    with open(path, "r+b") as deb:
        offset = 8
        while True:
            deb.seek(offset)
            header = deb.read(60)
            if len(header) < 60:
                return
            deb.seek(offset + 40)
            deb.write(b"100644".ljust(8))
            size = int(header[48:58])
            offset += 60 + size + size % 2


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--deb-modes":
        set_deb_modes(sys.argv[2])
        return
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__.split("\n\n")[1])
    output, directory, mtime = sys.argv[1], sys.argv[2], int(sys.argv[3])
    top = sys.argv[4] if len(sys.argv) == 5 else ""
    write = write_zip if output.endswith(".zip") else write_tar_gz
    write(output, directory, mtime, top)


if __name__ == "__main__":
    main()
