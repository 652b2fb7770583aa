#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Rewrite a Debian package that CPack made, in place.

    deb-rewrite.py PACKAGE.deb [FIELD...]

Every member of the package's own ar archive gets mode 644 (CPack's DEB
generator gives them the modes its files got from the umask, so two builds
under different umasks would differ), and each FIELD ("Name: value") is
added to the control file: CPack writes no field of its own for some, such
as Built-Using.
"""

import gzip
import io
import sys
import tarfile


def rewrite(path, fields):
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
    if len(sys.argv) < 2:
        sys.exit(__doc__.split("\n\n")[1])
    rewrite(sys.argv[1], sys.argv[2:])


if __name__ == "__main__":
    main()
