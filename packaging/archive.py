#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Pack a directory into a .tar.gz or .zip that depends only on its contents.

    archive.py OUTPUT DIRECTORY MTIME [TOP]

With TOP, the members are put in a top directory of that name. The members
are the files only, sorted by name; each has the time MTIME (seconds since
the epoch; in a zip, not before 1980), owner and group 0, and mode 755 or
644 (executable files 755). A .tar.gz's gzip header records no file name,
and MTIME as its time.

No directory is a member, so that unpacking over folders that are there
already, as into /usr/local, leaves their mode, owner and group as they
were; tar and unzip make those that are missing as they make any folder.
"""

import gzip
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


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__.split("\n\n")[1])
    output, directory, mtime = sys.argv[1], sys.argv[2], int(sys.argv[3])
    top = sys.argv[4] if len(sys.argv) == 5 else ""
    write = write_zip if output.endswith(".zip") else write_tar_gz
    write(output, directory, mtime, top)


if __name__ == "__main__":
    main()
