#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Write A's source archive, from a git clone or from an unpacked source
archive, the same bytes from either.

    source-archive.py OUTPUT SOURCE_DIR TOP MTIME

OUTPUT, a .tar.gz written as archive.py writes one, holds in the folder TOP
every file of SOURCE_DIR's commit, as git has it (not as the work tree
has it), and the file SOURCE_DATE_EPOCH: that commit's time, which a build
of the unpacked archive takes in place of git's (cmake/source-date-epoch.cmake).

Where the clone's tracked files have changes that its commit lacks, the
programs would not be built from the archive's source: it writes nothing,
and says so.

Where SOURCE_DIR is not a git clone's top but an unpacked source archive
(it has SOURCE_DATE_EPOCH), the archive holds its files again, but for what
.gitignore names at the top, such as the build trees.
"""

import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import archive  # noqa: E402  (beside this file)

EPOCH_FILE = "SOURCE_DATE_EPOCH"
# The file's licence tags, split in two here so that REUSE does not read
# them as this file's own.
EPOCH_TEXT = """# SPDX{}-FileCopyrightText: The A authors
# SPDX{}-License-Identifier: MIT
# The time of the commit that this source archive holds, in seconds since
# the epoch: a build of it takes this in place of git's, as the time that
# its packages say they were made at.
{}
"""


def git(source, *arguments):
    done = subprocess.run(["git", "-C", source, *arguments],
                          capture_output=True, check=False)
    return done.stdout if done.returncode == 0 else None


def from_git(source, staged):
    """The commit's files into staged; its time."""
    files = git(source, "archive", "--format=tar", "HEAD")
    if files is None:
        sys.exit(f"source-archive: git archive failed in {source}")
    with tarfile.open(fileobj=io.BytesIO(files)) as tar:
        # Python 3.12 on warns unless told how far to trust an archive;
        # git's own archive of the commit is trusted as it is.
        if hasattr(tarfile, "fully_trusted_filter"):
            tar.extractall(staged, filter="fully_trusted")
        else:
            tar.extractall(staged)
    return int(git(source, "log", "-1", "--format=%ct", "HEAD"))


def from_unpacked(source, staged):
    """The unpacked archive's files into staged, but for what .gitignore
    names at the top; its time, from its SOURCE_DATE_EPOCH."""
    with open(os.path.join(source, EPOCH_FILE), encoding="utf-8") as file:
        epoch = int([line for line in file
                     if line.strip() and not line.startswith("#")][0])
    left_out = {EPOCH_FILE, ".git"}
    with open(os.path.join(source, ".gitignore"), encoding="utf-8") as file:
        left_out.update(line.strip().strip("/") for line in file
                        if line.startswith("/"))
    for name in os.listdir(source):
        if name in left_out:
            continue
        path = os.path.join(source, name)
        if os.path.isdir(path):
            shutil.copytree(path, os.path.join(staged, name), symlinks=True)
        else:
            shutil.copy2(path, staged)
    return epoch


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.split("\n\n")[1])
    output, source, top, mtime = sys.argv[1:]
    source = os.path.realpath(source)
    in_git = (git(source, "rev-parse", "--show-toplevel") or b"").decode() \
        .strip() == source
    if not in_git and not os.path.exists(os.path.join(source, EPOCH_FILE)):
        sys.exit(f"source-archive: {source} is neither a git clone's top "
                 f"nor an unpacked source archive (no {EPOCH_FILE})")
    if in_git and git(source, "status", "--porcelain",
                      "--untracked-files=no"):
        print(f"source-archive: {os.path.basename(output)} not made: the "
              "work tree has changes that its commit lacks; commit them")
        return
    with tempfile.TemporaryDirectory() as staged:
        epoch = (from_git if in_git else from_unpacked)(source, staged)
        with open(os.path.join(staged, EPOCH_FILE), "w",
                  encoding="utf-8") as file:
            file.write(EPOCH_TEXT.format("", "", epoch))
        archive.write_tar_gz(output, staged, int(mtime), top)


if __name__ == "__main__":
    main()
