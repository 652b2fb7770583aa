#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Black-box cases for A.

Each case starts the built program as a user would, feeds its standard input
and checks, byte for byte, all that the program writes to every stream it
can write to (standard output and standard error; at a terminal, the
screen, where both go), and how it ended.

    blackbox.py --list                  print the name of every case
    blackbox.py [--target T] [--env NAME=VALUE]... [--wine-session WINESERVER]
                CASE -- COMMAND...      run one case; COMMAND starts the program

--env sets a variable for the case (and for Wine); --wine-session starts a
Wine session for the case and ends it after, where none was started for a
whole run. Exit status: 0 passed, 1 failed, 77 skipped (see
tests/CMakeLists.txt), 2 a command line it cannot use. A failure report
begins with a command that runs the case again, just so, pasted into a
shell anywhere; the whole result follows it. A fault of the driver itself
(a row it cannot run, say) is such a report too, naming the line of the
driver where it arose.

There are two tables. ONE_SHOT: the program runs to its end on given streams;
a row says only how it differs from the defaults (input "word\\n" on a pipe,
the answer expected, nothing on standard error, status 0). CONVERSATIONS: the
program driven step by step, on pipes or at a terminal (the row's
`transport`). Where Windows behaves differently, the row itself says what it
expects there.
"""

import argparse
import contextlib
import dataclasses
import errno
import fcntl
import multiprocessing.connection
import os
import re
import selectors
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import traceback

ANSWER = b"World\n"
WRITE_FAILED = b"A: cannot write standard output"

# How long a process may take to do what it should: a bound on a hang, so
# generous that a loaded machine does not fail a case, never a timing
# check. Run natively, the slowest case (a long word) takes a small part
# of NATIVE, so a hang fails soon; run by a launcher (the command's words
# before the program: qemu, valgrind, Wine), much longer, so there it is
# LAUNCHED (bench/RESULTS.md has both). main() sets DEADLINE.
NATIVE_DEADLINE = 20.0
LAUNCHED_DEADLINE = 120.0
DEADLINE = NATIVE_DEADLINE
# How long to watch for output that must not come. A short watch cannot make
# a case fail on a slow machine; it can only miss a fault there.
QUIET = 0.5

SKIPPED = 77  # as tests/CMakeLists.txt tells CTest


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def expect(what, actual, expected):
    """Fail unless `actual` is `expected`; the whole result is reported
    below this one line, so it shows only the start of long values."""
    if actual != expected:
        if isinstance(actual, bytes):
            expected, actual = shown(expected, 100), shown(actual, 100)
        raise Failure(f"{what}: expected {expected}, got {actual}")


# ------------------------------------------------------------- the report


class Result:
    """All that a run of the program gave, for the failure report."""

    def __init__(self):
        self.argv = []
        self.input = None
        self.step = None
        self.stdout = self.stderr = b""
        self.status = None
        self.stopped_by = None  # the signal that had stopped it, if killed so
        self.typed = None  # at a terminal: the keys typed; stdout the screen

    def record(self, stdout, stderr, status):
        self.stdout, self.stderr, self.status = stdout or b"", stderr, status

    def report(self):
        if not self.argv:
            return "  the program was not started"
        lines = [f"  program's command: {shlex.join(self.argv)}"]
        if self.input is not None:
            lines.append(f"  input: {shown(self.input)}")
        if self.step:
            lines.append(f"  failed at {self.step}")
        lines.append(f"  ended: {ending(self.status, self.stopped_by)}")
        if self.typed is None:
            lines += [f"  standard output: {shown(self.stdout)}",
                      f"  standard error: {shown(self.stderr)}"]
        else:
            lines += [f"  typed: {shown(self.typed)}",
                      f"  screen as drawn: {shown(self.stdout)}",
                      f"  screen as shown: {shown(rendered(self.stdout))}"]
        server_log = os.environ.get("A_WINE_SERVER_LOG")
        if server_log and os.path.exists(server_log):
            with open(server_log, "rb") as log:
                lines.append(f"  Wine server's log: {shown(log.read())}")
        return "\n".join(lines)


def ending(status, stopped_by=None):
    """How a process ended, in words."""
    if status is None and stopped_by:
        return (f"stopped by {signal.Signals(stopped_by).name}, so killed by "
                "the driver")
    if status is None:
        return "still running, so killed by the driver"
    if status < 0:
        try:
            return f"killed by {signal.Signals(-status).name}"
        except ValueError:
            return f"killed by signal {-status}"
    return f"exit status {status}"


def shown(data, limit=2000):
    """`data` escaped, its middle cut out when it is longer than `limit`."""
    if len(data) <= limit:
        return repr(data)
    head, tail = data[:limit * 3 // 4], data[-limit // 4:]
    return (f"{head!r} ... [{len(data) - len(head) - len(tail)} bytes left "
            f"out] ... {tail!r} ({len(data)} bytes in all)")


def for_target(text, target):
    """What the program writes for `text` on `target`: the Windows C runtime
    turns each newline into CR LF on a text-mode stream."""
    if text is None or target != "windows":
        return text
    return text.replace(b"\n", b"\r\n")


# ---------------------------------------------------------------- one-shot


@dataclasses.dataclass(frozen=True)
class Run:
    """A run of the program to its end, and what it must give."""

    name: str
    input: bytes = b"word\n"
    # Where standard input comes from: "pipe" (carrying `input`), "file" (a
    # regular file holding `input`), "closed", "dev_null" or "directory".
    stdin: str = "pipe"
    # Where standard output goes: "pipe" (captured), "closed", "dev_full" or
    # "broken_pipe" (a pipe whose reader has gone).
    stdout: str = "pipe"
    args: tuple = ()
    env: dict = None  # None: the driver's own environment
    stdout_expected: bytes = ANSWER  # checked only when stdout is "pipe"
    stderr_expected: bytes = b""
    status: int = 0  # negative: killed by that signal
    # With stdin "file": what must be left in the file for the next reader.
    rest_expected: bytes = None
    skip: str = None  # why the case cannot run, if it cannot
    windows: dict = None  # the fields that differ on Windows


def write_failure(reason):
    """The expectation when the answer cannot be written, for `reason`."""
    return dict(stderr_expected=WRITE_FAILED + b": " + reason + b"\n",
                status=1)


# Under Wine, /dev/full and closed descriptors reach the Windows program as
# handles whose writes fail, with the same reasons as on Linux.
ONE_SHOT = [
    Run("input.one_word_with_line_end", input=b"hello\n"),
    Run("input.one_word_without_line_end", input=b"hello"),
    Run("input.word_with_crlf_line_end", input=b"hello\r\n"),
    Run("input.several_words_on_several_lines",
        input=b"first second\nthird fourth\n"),
    Run("input.leading_spaces_tabs_blank_lines",
        input=b"  \t \n\n\t\n  word\n"),
    Run("input.all_six_whitespace_characters", input=b" \t\n\v\f\rword\n"),
    Run("input.empty", input=b""),
    Run("input.whitespace_only", input=b" \t\n\v\f\r \n\n"),
    Run("input.control_bytes", input=b"\x00\x01\x07\x1b\x1c\x1f\x7f\n"),
    Run("input.bytes_0x80_to_0xff", input=bytes(range(0x80, 0x100)) + b"\n"),
    Run("input.utf8_word", input="Grüße,世界\n".encode()),
    Run("input.answer_as_input", input=ANSWER * 3),
    Run("arguments.help", args=("--help",)),
    Run("arguments.dash", args=("-",)),
    Run("arguments.odd_arguments",
        args=("-v", "--", "", "two words", "é", "--version")),
    Run("environment.empty", env={}),
    Run("environment.locale_and_odd_values",
        env={"LANG": "tr_TR.UTF-8", "LC_ALL": "C.UTF-8",
             "POSIXLY_CORRECT": "1", "A": "--help", "IFS": "x"}),
    # Read by glibc as the Linux program starts, before main: the baseline
    # routines in place of the processor's best (on x86-64), every block of
    # memory mapped on its own and filled with a pattern, one arena.
    Run("environment.c_library_tunables",
        env={"GLIBC_TUNABLES": "glibc.cpu.hwcaps=-AVX2,-AVX512F,-AVX512VL,"
             "-AVX512BW,-EVEX,-AVX:glibc.malloc.mmap_threshold=0:"
             "glibc.malloc.perturb=165",
             "MALLOC_ARENA_MAX": "1", "MALLOC_TOP_PAD_": "1048576"}),
    Run("stdin.closed", stdin="closed"),
    Run("stdin.dev_null", stdin="dev_null"),
    # Reading a directory fails with an error rather than end of input.
    Run("stdin.directory", stdin="directory"),
    # The standard library reads ahead, but at exit the C library puts a
    # seekable input's offset back to just after the word, so a script can
    # hand the rest of a file to the next command.
    Run("stdin.regular_file_rest_left", stdin="file",
        input=b"first second\nthird\n", rest_expected=b" second\nthird\n",
        windows=dict(skip="the Windows C runtime leaves the offset where "
                     "its read-ahead stopped")),
    Run("stdout.dev_full", stdout="dev_full",
        **write_failure(b"No space left on device")),
    Run("stdout.closed", stdout="closed",
        **write_failure(b"Bad file descriptor")),
    # Linux ends the program with SIGPIPE, as it ends any console tool, with
    # nothing on standard error. Windows has no such signal, so there the
    # write fails and says so; the C runtime (msvcrt, as Wine has it) gives
    # EINVAL for that failure.
    Run("stdout.broken_pipe", stdout="broken_pipe", status=-signal.SIGPIPE,
        windows=write_failure(b"Invalid argument")),
]


@contextlib.contextmanager
def standard_input(run):
    """Yield (what Popen takes as stdin, bytes to send, fds to close in the
    child, the file whose rest is checked)."""
    if run.stdin == "pipe":
        yield subprocess.PIPE, run.input, (), None
    elif run.stdin == "closed":
        yield None, None, (0,), None
    elif run.stdin == "dev_null":
        with open(os.devnull, "rb") as null:
            yield null, None, (), None
    elif run.stdin == "directory":
        fd = os.open(os.path.dirname(os.path.abspath(__file__)), os.O_RDONLY)
        try:
            yield fd, None, (), None
        finally:
            os.close(fd)
    elif run.stdin == "file":
        with tempfile.TemporaryFile() as file:
            file.write(run.input)
            file.seek(0)
            yield file, None, (), file
    else:
        raise ValueError(f"unknown stdin {run.stdin!r}")


@contextlib.contextmanager
def standard_output(run):
    """Yield (what Popen takes as stdout, fds to close in the child)."""
    if run.stdout == "pipe":
        yield subprocess.PIPE, ()
    elif run.stdout == "closed":
        yield None, (1,)
    elif run.stdout == "dev_full":
        if not os.path.exists("/dev/full"):
            raise Skip("this machine has no /dev/full")
        with open("/dev/full", "wb") as full:
            yield full, ()
    elif run.stdout == "broken_pipe":
        reader, writer = os.pipe()
        os.close(reader)
        try:
            yield writer, ()
        finally:
            os.close(writer)
    else:
        raise ValueError(f"unknown stdout {run.stdout!r}")


def run_once(run, command, target, result):
    env = run.env
    # Under Wine, a made-up environment keeps Wine's own variables, without
    # which the program cannot start.
    if env is not None and target == "windows":
        env = {**{name: value for name, value in os.environ.items()
                  if name.startswith("WINE") or name in ("HOME", "PATH")},
               **env}
    with standard_input(run) as (stdin, data, closed_in, file), \
            standard_output(run) as (stdout, closed_out):
        closed = closed_in + closed_out

        def close_in_child():
            for fd in closed:
                os.close(fd)

        result.argv = [*command, *run.args]
        result.input = run.input if run.stdin in ("pipe", "file") else None
        proc = subprocess.Popen(result.argv, stdin=stdin, stdout=stdout,
                                stderr=subprocess.PIPE, env=env,
                                preexec_fn=close_in_child if closed else None)
        try:
            out, err = proc.communicate(data, timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            proc.kill()
            result.record(*proc.communicate(timeout=DEADLINE), None)
            raise Failure(f"no exit within {DEADLINE:.0f} s") from None
        result.record(out, err, proc.returncode)
        rest = None if file is None else read_rest(file.fileno())

    if run.stdout == "pipe":
        expect("standard output", result.stdout, run.stdout_expected)
    expect("standard error", without_leftovers(result.stderr, command,
                                               proc.pid),
           run.stderr_expected)
    expect("how it ended", ending(result.status), ending(run.status))
    if run.rest_expected is not None:
        expect("input left for the next reader", rest, run.rest_expected)


def without_leftovers(data, command, pid):
    """`data` without valgrind's records of memory still reachable, which it
    writes, on standard error, when a signal ends the program (SIGPIPE,
    Ctrl-C's SIGINT): the memory is the C++ library's, still in use when the
    signal came, and the lines are valgrind's, not the program's. Any other
    line of valgrind's, such as an error it found, stays."""
    if os.path.basename(command[0]) != "valgrind":
        return data
    record = re.compile(rb"==%(pid)d== [0-9,]+ bytes in [0-9,]+ blocks are "
                        rb"still reachable in loss record .*\n"
                        rb"(?:==%(pid)d==  .*\n)*==%(pid)d== \r?\n"
                        % {b"pid": pid})
    return record.sub(b"", data)


def read_rest(fd):
    """Read what is left of a file from the offset the program left."""
    rest = b""
    while chunk := os.read(fd, 65536):
        rest += chunk
    return rest


# ----------------------------------------------------------- conversations


@dataclasses.dataclass(frozen=True)
class Conversation:
    """The program driven step by step."""

    name: str
    steps: list
    # "pipe": standard input, output and error are pipes, input held open;
    # "terminal": all three are one pseudo-terminal, the program's
    # controlling terminal, as at a console.
    transport: str = "pipe"
    skip: str = None  # why the case cannot run, if it cannot
    windows: dict = None  # the fields that differ on Windows


class Session:
    """A running program, driven step by step, and all that it has shown so
    far in `output` (and on pipes `stderr`). How it reads what the program
    writes is its transport's: `drain`. `expected` is what the steps so far
    have said the output must be (at a terminal, the screen); at the end,
    all that came must still be that."""

    proc = None
    output = b""
    stderr = b""
    expected = b""

    def drain(self, idle):
        """Read what the program writes until its end, or until nothing
        comes for `idle` seconds; return whether it ended."""
        raise NotImplementedError

    def settle(self):
        """How the program ended, None if the driver had to kill it. One
        that has closed its output has ended or is about to, however slow
        the machine: wait for it. One whose output stays open is running."""
        if self.drain(QUIET):
            with contextlib.suppress(subprocess.TimeoutExpired):
                return self.proc.wait(timeout=DEADLINE)
        status = self.proc.poll()
        if status is None:
            self.proc.kill()
            self.proc.wait()
            self.drain(QUIET)
        return status


class PipeSession(Session):
    """The program on pipes, its input held open until a step closes it."""

    def __init__(self, command, answer):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.answer = answer
        self.open = [self.proc.stdout, self.proc.stderr]
        self.sent = 0
        self.feeder = None
        self.to_send = None  # what the feeder sends in all, once started

    def read(self, seconds, idle=False, until=None):
        """Read standard output and error until both have ended (True), or
        until `seconds` have passed (False), or with `idle` until nothing
        has come for `seconds`; stop early once standard output holds
        `until` bytes. Never waits longer: a leftover grandchild may hold
        the streams open."""
        end = time.monotonic() + seconds
        with selectors.DefaultSelector() as selector:
            for stream in self.open:
                selector.register(stream, selectors.EVENT_READ)
            while self.open:
                if until is not None and len(self.output) >= until:
                    return False
                left = seconds if idle else end - time.monotonic()
                ready = selector.select(left) if left > 0 else []
                if not ready:
                    return False
                for key, _ in ready:
                    chunk = os.read(key.fd, 65536)
                    if not chunk:
                        selector.unregister(key.fileobj)
                        self.open.remove(key.fileobj)
                    elif key.fileobj is self.proc.stdout:
                        self.output += chunk
                    else:
                        self.stderr += chunk
        return True

    def read_for(self, seconds, until=None):
        self.read(seconds, until=until)

    def drain(self, idle):
        """Standard output and error both count: the end is when both end."""
        return self.read(idle, idle=True)

    def taken(self):
        """Wait until the program has read all that was sent, has written
        something or has ended: what it does next is what it made of this
        much input, however slow the machine, and the next piece sent
        reaches it in a read of its own."""
        came = len(self.output) + len(self.stderr)
        end = time.monotonic() + DEADLINE
        while unread(self.proc.stdin) and self.proc.poll() is None and \
                len(self.output) + len(self.stderr) == came:
            if time.monotonic() > end:
                raise Failure(f"what was sent stayed unread for "
                              f"{DEADLINE:.0f} s")
            if self.read(0.01):
                time.sleep(0.01)  # both streams have ended: it is ending

    def close(self, result):
        """Record all that the program gave and how it ended, ending it
        first if it still runs."""
        status = self.settle()
        if self.feeder:
            self.feeder.join()
        # Data that a program which has gone never read is dropped here.
        with contextlib.suppress(BrokenPipeError):
            self.proc.stdin.close()
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()
        result.record(self.output, self.stderr, status)


def unread(stream):
    """How many bytes written to the pipe `stream` its reader has not read."""
    count = fcntl.ioctl(stream.fileno(), termios.FIONREAD, bytes(4))
    return struct.unpack("i", count)[0]


class ForegroundJob:
    """The program started at a terminal as a shell starts a foreground job,
    and what a shell sees of it: Popen's pid, poll, wait and kill, and the
    job's stops. A forked copy of the driver acts as the shell: it leads the
    terminal's session, the terminal its controlling terminal, and starts
    the program in a process group of its own, which it makes the
    terminal's foreground group; so Ctrl-C and Ctrl-Z reach the program's
    group, as in bash. (Were the program the session's leader, the kernel
    would discard the stop signal of Ctrl-Z: no process in its session
    could resume it.) No standard part runs a job so: Python's pty.fork
    makes the program the session's leader. The shell reports to the
    driver, and takes its orders, over `channel`."""

    def __init__(self, command, terminal, tty):
        self.pid = self.returncode = self.stopped_by = None
        self.channel, shell_end = multiprocessing.connection.Pipe()
        self.shell = os.fork()
        if self.shell == 0:
            os.close(terminal)
            self.channel.close()
            job_control_shell(command, tty, shell_end)
        shell_end.close()
        kind, value = self.report(DEADLINE) or ("not started", None)
        if kind != "started":
            os.waitpid(self.shell, 0)
            raise value or RuntimeError(f"the shell did not start the "
                                        f"program within {DEADLINE:.0f} s")
        self.pid = value

    def report(self, seconds):
        """The shell's next report, ("stopped", signal) or ("ended",
        status) or another, or None if none comes within `seconds`."""
        if not self.channel.poll(seconds):
            return None
        try:
            kind, value = self.channel.recv()
        except EOFError:
            raise RuntimeError("the shell ended without a report") from None
        if kind == "stopped":
            self.stopped_by = value
        elif kind == "ended":
            self.returncode = value
            os.waitpid(self.shell, 0)
        return kind, value

    def poll(self):
        while self.returncode is None and self.report(0):
            pass
        return self.returncode

    def wait(self, timeout=None):
        end = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            left = None if end is None else max(0.0, end - time.monotonic())
            if not self.report(left):
                raise subprocess.TimeoutExpired(self.pid, timeout)
        return self.returncode

    def stop(self, timeout):
        """The signal that stops the job, once it is stopped (until it is
        resumed, even once it is killed); None if it ends instead, or is
        still running after `timeout` seconds."""
        end = time.monotonic() + timeout
        while self.stopped_by is None and self.returncode is None:
            if not self.report(max(0.0, end - time.monotonic())):
                break
        return self.stopped_by

    def order(self, what):
        with contextlib.suppress(BrokenPipeError, ConnectionResetError):
            self.channel.send(what)

    def resume(self):
        """As bash's `fg`: the terminal back to the job, then SIGCONT."""
        self.stopped_by = None
        self.order("fg")

    def kill(self):
        if self.returncode is None:
            with contextlib.suppress(ProcessLookupError):
                os.kill(self.pid, signal.SIGKILL)
            self.order("kill")  # a stopped job's shell waits for an order


def job_control_shell(command, tty, channel):
    """The shell of ForegroundJob, in the forked child: never returns."""
    try:
        os.setsid()
        fcntl.ioctl(tty, termios.TIOCSCTTY, 0)
        # A shell ignores SIGTTOU, which would stop it for setting the
        # terminal while its job has it; the job gets the disposition back.
        inherited = signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        modes = termios.tcgetattr(tty)

        def into_foreground():
            os.setpgid(0, 0)
            os.tcsetpgrp(0, os.getpid())
            signal.signal(signal.SIGTTOU, inherited)

        job = subprocess.Popen(command, stdin=tty, stdout=tty, stderr=tty,
                               preexec_fn=into_foreground)
    except BaseException as error:  # pylint: disable=broad-except
        channel.send(("error", error))
        os._exit(1)
    try:
        channel.send(("started", job.pid))
        while True:
            _, status = os.waitpid(job.pid, os.WUNTRACED)
            if not os.WIFSTOPPED(status):
                channel.send(("ended", os.waitstatus_to_exitcode(status)))
                break
            # As bash does: the terminal back to the shell, in the modes
            # it had before the job, until `fg`.
            os.tcsetpgrp(tty, os.getpgrp())
            termios.tcsetattr(tty, termios.TCSADRAIN, modes)
            channel.send(("stopped", os.WSTOPSIG(status)))
            if channel.recv() == "fg":
                os.tcsetpgrp(tty, job.pid)
                os.killpg(job.pid, signal.SIGCONT)
            else:
                os.kill(job.pid, signal.SIGKILL)
    finally:
        os._exit(0)


class TerminalSession(Session):
    """The program at a pseudo-terminal, as its foreground job
    (ForegroundJob). What it shows is `output`, the screen."""

    def __init__(self, command):
        self.command = command
        self.terminal, program_side = os.openpty()
        fcntl.ioctl(program_side, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 24, 80, 0, 0))
        try:
            self.proc = ForegroundJob(command, self.terminal, program_side)
        finally:
            os.close(program_side)
        self.typed = b""

    def type(self, keys):
        os.write(self.terminal, keys)
        self.typed += keys

    def screen(self):
        return rendered(without_leftovers(self.output, self.command,
                                          self.proc.pid))

    def drain(self, idle):
        """Once every process has closed the program's side, reading this
        side fails with EIO: that is the terminal's end."""
        with selectors.DefaultSelector() as selector:
            selector.register(self.terminal, selectors.EVENT_READ)
            while selector.select(idle):
                try:
                    chunk = os.read(self.terminal, 65536)
                except OSError as error:
                    if error.errno != errno.EIO:
                        raise
                    chunk = b""
                if not chunk:
                    return True
                self.output += chunk
        return False

    def close(self, result):
        status = self.settle()
        os.close(self.terminal)
        result.record(self.output, b"", status)
        result.stopped_by = self.proc.stopped_by
        result.typed = self.typed


# An escape or control sequence: CSI, OSC, or a two-character one.
ESCAPE = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]"
                    rb"|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)"
                    rb"|\x1b[@-Z\\-_]")
# A line of Wine's own diagnostics, such as "0184:err:winediag:...".
WINE_MESSAGE = re.compile(rb"[0-9a-f]{4}:(?:err|warn|fixme|trace):")


def rendered(drawn):
    """What a terminal shows for `drawn`: escape sequences carried out as
    nothing, a carriage return back to the line's start, a line feed to the
    next line. Wine's own diagnostic lines are left out."""
    lines, column = [bytearray()], 0
    for byte in ESCAPE.sub(b"", drawn):
        if byte == 0x0D:
            column = 0
        elif byte == 0x0A:
            lines.append(bytearray())
            column = 0
        else:
            lines[-1][column:column + 1] = bytes((byte,))
            column += 1
    return b"\n".join(bytes(line) for line in lines
                      if not WINE_MESSAGE.match(line))


class Step:
    """One step of a conversation, named as a failure report shows it; a
    step that only one transport can take names it."""

    def __init__(self, name, action, transport=None):
        self.name, self.action, self.transport = name, action, transport

    def __call__(self, session):
        self.action(session)


def send(data):
    def action(session):
        try:
            session.proc.stdin.write(data)
            session.proc.stdin.flush()
        except BrokenPipeError:
            raise Failure("the program has gone: its standard input is a "
                          "pipe with no reader") from None
        session.sent += len(data)
        session.taken()
    return Step(f"send {shown(data)}, and let the program read it", action,
                "pipe")


def send_word_in_background(length):
    """Start writing a word of `length` bytes and a line end from another
    thread, so that the answer can be awaited while it is still being
    written. A program that stopped reading early makes the writer meet a
    broken pipe and stop short."""
    def feed(session):
        view = memoryview(b"w" * length + b"\n")
        try:
            while session.sent < len(view):
                session.sent += os.write(session.proc.stdin.fileno(),
                                         view[session.sent:])
        except BrokenPipeError:
            pass

    def action(session):
        session.to_send = length + 1
        session.feeder = threading.Thread(target=feed, args=(session,),
                                          daemon=True)
        session.feeder.start()
    return Step(f"start sending a {length}-byte word and a line end", action,
                "pipe")


def expect_all_sent(session):
    session.feeder.join(DEADLINE)
    expect("bytes the program accepted", session.sent, session.to_send)


EXPECT_ALL_SENT = Step("expect every byte accepted", expect_all_sent, "pipe")


def quiet(session):
    """Nothing shown yet, and the program still waiting. Whatever it wrote
    since it started is still there to see, so one watch at the last
    moment sees all that came of the input before it."""
    session.drain(QUIET)
    expect("output so far", session.output, b"")
    expect("standard error so far", session.stderr, b"")
    if session.proc.poll() is not None:
        raise Failure("the program ended while it should still wait")


def answer(session):
    session.expected = session.answer
    session.read_for(DEADLINE, until=len(session.answer))
    expect("standard output", session.output, session.answer)
    try:
        status = session.proc.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        raise Failure("no exit after the answer while input stays open") \
            from None
    expect("how it ended", ending(status), ending(0))


def end_input(session):
    with contextlib.suppress(BrokenPipeError):
        session.proc.stdin.close()


def type_keys(keys):
    return Step(f"type {shown(keys)}", lambda session: session.type(keys),
                "terminal")


def await_console(session):
    """Wine gives the program a Windows console of its own, which reads the
    terminal raw once it is up; it does not take an Enter typed before that
    for Enter. Wait, bounded, for it to take the terminal out of canonical
    mode."""
    end = time.monotonic() + DEADLINE
    while termios.tcgetattr(session.terminal)[3] & termios.ICANON:
        if session.drain(0.05) or time.monotonic() > end:
            raise Failure("Wine's console never took the terminal")


AWAIT_CONSOLE = Step("wait for Wine's console", await_console, "terminal")


def console_takes_ctrl_z(session):
    """Skip where Wine's console leaves the terminal's isig on, as Wine 8's
    does: there Ctrl-Z never reaches the program as a key (Wine 10's
    console turns isig off)."""
    if termios.tcgetattr(session.terminal)[3] & termios.ISIG:
        raise Skip(WINE_STOPS_AT_CTRL_Z)


WINE_STOPS_AT_CTRL_Z = (
    "Wine's console leaves the terminal's isig on (Wine 8's does), so "
    "Ctrl-Z stops Wine and the program with it, as a shell's job; after "
    "fg, the shell has put the terminal back in canonical mode, where "
    "Enter reaches Wine's console as Ctrl-J (^J), and the program never "
    "answers")
CONSOLE_TAKES_CTRL_Z = Step("skip unless Wine's console takes Ctrl-Z as a "
                            "key", console_takes_ctrl_z, "terminal")


def shows(screen):
    """The screen comes to show `screen`, and stays so for a moment. While
    it shows the start of `screen`, the rest may yet come, however slowly;
    a screen that has gone astray can only come right by being drawn over,
    so it gets a moment of quiet to do so, not the deadline."""
    def action(session):
        session.expected = screen
        end = time.monotonic() + DEADLINE
        while (now := session.screen()) != screen and \
                time.monotonic() < end:
            if screen.startswith(now):
                if session.drain(0.05):
                    break  # the terminal has ended: nothing more will come
            elif session.drain(QUIET) or session.screen() == now:
                break
        session.drain(QUIET)
        expect("screen", session.screen(), screen)
    return Step(f"expect the screen to show {shown(screen)}", action,
                "terminal")


def waits_showing(screen):
    def action(session):
        shows(screen)(session)
        if session.proc.poll() is not None:
            raise Failure("the program ended while it should still wait")
    return Step(f"expect {shown(screen)} on the screen, and the program "
                "still waiting", action, "terminal")


def ends(status=None):
    """The program ends: with `status`, unless that is None."""
    def action(session):
        try:
            ended = session.proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end") from None
        if status is not None:
            expect("how it ended", ending(ended), ending(status))
    return Step(f"expect {'the end' if status is None else ending(status)}",
                action)


def stopped_by_ctrl_z(session):
    stopped_by = session.proc.stop(DEADLINE)
    if stopped_by is None:
        raise Failure("the program did not stop")
    expect("stopped by", signal.Signals(stopped_by).name, "SIGTSTP")


# A shell reports a job stopped by SIGTSTP with status 128 + 20, 148.
STOPPED_STEP = Step("expect the program stopped by SIGTSTP (status 148 in a "
                    "shell)", stopped_by_ctrl_z, "terminal")
FG_STEP = Step("resume it, as the shell's fg does",
               lambda session: session.proc.resume(), "terminal")


def skip_under(launcher, reason):
    def action(session):
        if os.path.basename(session.command[0]) == launcher:
            raise Skip(reason)
    return Step(f"skip under {launcher}", action, "terminal")


QUIET_STEP = Step("expect no output yet", quiet)
ANSWER_STEP = Step("expect the answer, then exit status 0", answer, "pipe")
END_INPUT = Step("close standard input", end_input, "pipe")

LONG_WORD = 32 * 1024 * 1024

CONVERSATIONS = [
    # Each piece is sent once the program has read the one before, so that
    # it reads them one by one; the one watch at the end sees whatever it
    # made of any of them.
    Conversation("timing.waits_through_whitespace_and_partial_word", [
        send(b" \t\n\n\v\f\r"), send(b"wo"), send(b"rd"), QUIET_STEP,
        send(b"\n"), ANSWER_STEP]),
    Conversation("timing.answers_at_word_end_with_more_to_come", [
        send(b"first second"), ANSWER_STEP]),
    Conversation("timing.end_of_input_ends_the_word", [
        send(b"word"), QUIET_STEP, END_INPUT, ANSWER_STEP]),
    Conversation("timing.nul_is_a_word", [send(b"\x00\n"), ANSWER_STEP]),
    Conversation("timing.byte_0x1c_is_a_word", [send(b"\x1c\n"), ANSWER_STEP]),
    Conversation("timing.byte_0x85_is_a_word", [send(b"\x85\n"), ANSWER_STEP]),
    Conversation("timing.byte_0xa0_is_a_word", [send(b"\xa0\n"), ANSWER_STEP]),
    # Ctrl-Z is a word character on Linux; the Windows C runtime takes it as
    # the end of text-mode input, which ends the wait at once.
    Conversation("timing.ctrl_z",
                 [send(b"\x1a"), QUIET_STEP, send(b"\n"), ANSWER_STEP],
                 windows=dict(steps=[send(b"\x1a"), ANSWER_STEP])),
    # A word far longer than any buffer is read whole before the answer,
    # with standard input still open: the line end alone ends it.
    Conversation("input.long_word", [
        send_word_in_background(LONG_WORD), ANSWER_STEP, EXPECT_ALL_SENT]),
    # At a terminal, typed keys are echoed and Enter is a carriage return,
    # which the terminal hands on as a line feed; Linux draws the line feeds
    # that the program writes as CR LF. The screen is compared as shown.
    Conversation("terminal.word_and_enter", [
        type_keys(b"hello\r"), shows(b"hello\n" + ANSWER), ends(0)],
        transport="terminal"),
    Conversation("terminal.blank_lines_then_word", [
        type_keys(b"\r\r"), waits_showing(b"\n\n"),
        type_keys("Grüße\r".encode()), shows("\n\nGrüße\n".encode() + ANSWER),
        ends(0)], transport="terminal"),
    Conversation("terminal.partial_word_waits", [
        type_keys(b"hel"), waits_showing(b"hel"), type_keys(b"lo\r"),
        shows(b"hello\n" + ANSWER), ends(0)], transport="terminal"),
    # Ctrl-D after part of a word hands that part over without a line end;
    # the word may go on, so A waits, until a second Ctrl-D ends the input.
    # The Windows console takes Ctrl-D for a character of the word.
    Conversation("terminal.ctrl_d_after_part_of_a_word", [
        type_keys(b"hel\x04"), waits_showing(b"hel"), type_keys(b"\x04"),
        shows(b"hel" + ANSWER), ends(0)],
        transport="terminal",
        windows=dict(steps=[
            type_keys(b"hel\x04"), waits_showing(b"hel^D"),
            type_keys(b"\r"), shows(b"hel^D\n" + ANSWER), ends(0)])),
    Conversation("terminal.end_of_input_at_empty_line", [
        type_keys(b"\x04"), shows(ANSWER), ends(0)],  # Ctrl-D
        transport="terminal",
        # On Windows, Ctrl-Z then Enter ends console input.
        windows=dict(steps=[
            CONSOLE_TAKES_CTRL_Z, type_keys(b"\x1a"), waits_showing(b"^Z"),
            type_keys(b"\r"), shows(b"^Z\n" + ANSWER), ends(0)])),
    # Ctrl-Z stops the program, as it stops any job of a shell, here while
    # it waits for its word (as far as a moment's watch shows); once
    # resumed, it still waits for it.
    Conversation("terminal.ctrl_z_stops_and_fg_resumes", [
        skip_under("valgrind", "valgrind takes SIGTSTP itself: the program "
                   "does not stop, and A answers at once"),
        QUIET_STEP, type_keys(b"\x1a"), STOPPED_STEP, FG_STEP,
        waits_showing(b"^Z"), type_keys(b"hello\r"),
        shows(b"^Zhello\n" + ANSWER), ends(0)],
        transport="terminal",
        windows=dict(skip="Windows has no stop signal: Ctrl-Z is a key of "
                     "its console (terminal.end_of_input_at_empty_line)")),
    # Linux sends SIGINT, which ends the program; under Wine the console's
    # Ctrl-C ends it too, without an answer, so only that is checked there:
    # the status is Wine's, 0 under Wine 8 and under Wine 10 58, the low
    # byte of the STATUS_CONTROL_C_EXIT that Windows documents. On Linux,
    # Ctrl-C also throws away what the terminal has not yet shown: the
    # watch first sees what the program wrote before it.
    Conversation("terminal.ctrl_c_ends_the_wait", [
        QUIET_STEP, type_keys(b"\x03"), shows(b"^C"), ends(-signal.SIGINT)],
        transport="terminal",
        windows=dict(steps=[type_keys(b"\x03"), ends(), shows(b"")])),
]


def converse(conversation, command, target, result):
    transport = conversation.transport
    steps = conversation.steps
    if transport == "terminal" and target == "windows":
        steps = [AWAIT_CONSOLE, *steps]
    for number, step in enumerate(steps, 1):
        if step.transport not in (None, transport):
            raise ValueError(f"step {number} ({step.name}) is a step on a "
                             f"{step.transport}; the row's transport is "
                             f"{transport!r}")
    if transport == "terminal":
        session = TerminalSession(command)
    elif transport == "pipe":
        session = PipeSession(command, for_target(ANSWER, target))
    else:
        raise ValueError(f"no transport {transport!r}: pipe or terminal")
    result.argv = command
    try:
        for number, step in enumerate(steps, 1):
            result.step = f"step {number} of {len(steps)}: {step.name}"
            step(session)
        result.step = None
    finally:
        session.close(result)
    # Nothing more may have come after the steps looked.
    if transport == "pipe":
        expect("all of standard output", result.stdout, session.expected)
        expect("all of standard error", result.stderr, b"")
    else:
        expect("the screen at the end", session.screen(), session.expected)


# ------------------------------------------------------------- the cases


def all_cases():
    """{name: (row, how to run it)}; no two rows may share a name."""
    cases = {}
    for rows, runner in ((ONE_SHOT, run_once), (CONVERSATIONS, converse)):
        for row in rows:
            if row.name in cases:
                raise ValueError(f"two cases are named {row.name}")
            cases[row.name] = (row, runner)
    return cases


def on_target(row, target):
    """The row as it stands on `target`, its expected output included."""
    if target == "windows" and row.windows:
        row = dataclasses.replace(row, **row.windows)
    if isinstance(row, Run):
        row = dataclasses.replace(
            row, stdout_expected=for_target(row.stdout_expected, target),
            stderr_expected=for_target(row.stderr_expected, target))
    return row


def rerun_command(options, command):
    """The command that runs this case again as it ran now, with the same
    program, launcher and environment, from any directory. Under Wine it
    starts a Wine session of its own, as none may be running then."""
    argv = [sys.executable, os.path.abspath(__file__),
            "--target", options.target]
    for assignment in options.env:
        argv += ["--env", assignment]
    wineserver = options.wine_session
    if options.target == "windows" and "WINEPREFIX" in os.environ:
        wineserver = wineserver or shutil.which("wineserver")
    if wineserver:
        argv += ["--wine-session", wineserver]
    return shlex.join([*argv, options.case, "--", *map(absolute, command)])


def absolute(argument):
    """A path that exists here, made absolute; any other argument as it is."""
    if os.sep in argument and os.path.exists(argument):
        return os.path.abspath(argument)
    return argument


@contextlib.contextmanager
def wine_session(wineserver, launcher):
    """A Wine session for one case, as the CTest fixture starts one for a
    whole run (see wine-session)."""
    if not wineserver:
        yield
        return
    session = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           "wine-session")
    subprocess.run([session, "start", wineserver, *launcher], check=True)
    try:
        yield
    finally:
        subprocess.run([session, "stop", wineserver], check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--list", action="store_true", help="list the cases")
    parser.add_argument("--target", choices=("linux", "windows"),
                        default="linux", help="the system the program is for")
    parser.add_argument("--env", action="append", default=[],
                        metavar="NAME=VALUE", help="set for the case")
    parser.add_argument("--wine-session", metavar="WINESERVER",
                        help="start a Wine session for the case")
    parser.add_argument("case", nargs="?")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    cases = all_cases()
    if options.list:
        # Cut short (`--list | head`), it ends quietly, as console tools do.
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        print("\n".join(cases))
        return 0
    command = options.command[1:] if options.command[:1] == ["--"] \
        else options.command
    if options.case not in cases or not command:
        parser.error("need a known CASE, then -- and the program's command")
    for assignment in options.env:
        name, _, value = assignment.partition("=")
        os.environ[name] = value
    global DEADLINE  # pylint: disable=global-statement
    DEADLINE = LAUNCHED_DEADLINE if command[:-1] else NATIVE_DEADLINE

    row, runner = cases[options.case]
    row = on_target(row, options.target)
    result = Result()
    try:
        if getattr(row, "skip", None):
            raise Skip(row.skip)
        with wine_session(options.wine_session, command[:-1]):
            runner(row, command, options.target, result)
    except Skip as skip:
        print(f"skip {options.case}: {skip}")
        return SKIPPED
    except Failure as failure:
        print(f"rerun: {rerun_command(options, command)}\n"
              f"FAIL {options.case}: {failure}\n{result.report()}",
              file=sys.stderr)
        return 1
    except Exception as fault:  # pylint: disable=broad-except
        where = traceback.extract_tb(fault.__traceback__)[-1]
        print(f"rerun: {rerun_command(options, command)}\n"
              f"FAIL {options.case}: the driver's own fault, "
              f"{type(fault).__name__}: {fault}\n"
              f"  at {where.filename}:{where.lineno}, in {where.name}\n"
              f"{result.report()}", file=sys.stderr)
        return 1
    print(f"ok {options.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
