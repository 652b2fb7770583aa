#!/usr/bin/env python3
"""Black-box cases for A.

Each case starts the built program as a user would, feeds its standard input
and checks its standard output byte for byte, its standard error and its exit
status.

    blackbox.py --list                  print the name of every case
    blackbox.py [--target windows] CASE -- COMMAND...
                                        run one case; COMMAND starts the program

The cases are the same for every target. Where the Windows C runtime really
behaves differently, the case says so and expects what Windows does.
"""

import argparse
import os
import selectors
import signal
import subprocess
import sys
import threading
import time

# The answer line; main() makes it end in CR LF for Windows, whose C runtime
# translates the newline on a text-mode standard output.
ANSWER = b"World\n"
WINDOWS = False

# How long a process may take to do what it should: generous, so that a
# loaded machine does not fail a case.
DEADLINE = 120.0
# How long to watch for output that must not come. A short watch cannot make
# a case fail on a slow machine; it can only miss a fault there.
QUIET = 0.5

LONG_WORD_BYTES = 32 * 1024 * 1024


class Failure(Exception):
    pass


def expect(what, actual, expected):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")


def run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        input_bytes=None, args=(), env=None, close_fds=()):
    """Run the program to its end; return (stdout, stderr, status)."""

    def close_in_child():
        for fd in close_fds:
            os.close(fd)

    done = subprocess.run(
        [*command, *args], input=input_bytes,
        stdin=None if input_bytes is not None else stdin, stdout=stdout,
        stderr=subprocess.PIPE, env=env, timeout=DEADLINE,
        preexec_fn=close_in_child if close_fds else None)
    return done.stdout, done.stderr, done.returncode


def expect_answer(result):
    stdout, stderr, status = result
    expect("standard output", stdout, ANSWER)
    expect("standard error", stderr, b"")
    expect("exit status", status, 0)


def expect_write_failure(result):
    _, stderr, status = result
    expect("exit status", status, 1)
    expect("lines on standard error", stderr.count(b"\n"), 1)
    if not stderr.startswith(b"A: ") or not stderr.endswith(b"\n"):
        raise Failure(f"standard error is not one message line: {stderr!r}")


# Inputs that must all get the answer, nothing on standard error and status 0.
ANSWERED_INPUTS = {
    "one_word_with_line_end": b"hello\n",
    "one_word_without_line_end": b"hello",
    "word_with_crlf_line_end": b"hello\r\n",
    "several_words_on_several_lines": b"first second\nthird fourth\n",
    "leading_spaces_tabs_blank_lines": b"  \t \n\n\t\n  word\n",
    "all_six_whitespace_characters": b" \t\n\v\f\rword\n",
    "empty": b"",
    "whitespace_only": b" \t\n\v\f\r \n\n",
    "control_bytes": b"\x00\x01\x07\x1b\x1c\x1f\x7f\n",
    "bytes_0x80_to_0xff": bytes(range(0x80, 0x100)) + b"\n",
    "utf8_word": "Grüße,世界\n".encode(),
    "answer_as_input": ANSWER * 3,
}

ARGUMENT_LISTS = {
    "help": ["--help"],
    "dash": ["-"],
    "odd_arguments": ["-v", "--", "", "two words", "é", "--version"],
}

# Under Wine, the variables that Wine itself needs are kept in every
# environment (see case_environment); the program sees them anyway.
ENVIRONMENTS = {
    "empty": {},
    "locale_and_odd_values": {
        "LANG": "tr_TR.UTF-8", "LC_ALL": "C.UTF-8", "POSIXLY_CORRECT": "1",
        "A": "--help", "IFS": "x",
    },
}


def case_answered(command, input_bytes):
    expect_answer(run(command, input_bytes=input_bytes))


def case_arguments(command, args):
    expect_answer(run(command, input_bytes=b"word\n", args=args))


def case_environment(command, env):
    if WINDOWS:
        env = {**{name: value for name, value in os.environ.items()
                  if name.startswith("WINE") or name in ("HOME", "PATH")},
               **env}
    expect_answer(run(command, input_bytes=b"word\n", env=env))


def case_stdin_closed(command):
    expect_answer(run(command, close_fds=(0,)))


def case_stdin_dev_null(command):
    with open(os.devnull, "rb") as null:
        expect_answer(run(command, stdin=null))


def case_stdin_directory(command):
    # Reading a directory fails with an error rather than end of input.
    fd = os.open(os.path.dirname(os.path.abspath(__file__)), os.O_RDONLY)
    try:
        expect_answer(run(command, stdin=fd))
    finally:
        os.close(fd)


# Under Wine, /dev/full and closed descriptors reach the Windows program as
# handles whose writes fail, so it reports them just as on Linux. (On Windows
# itself there is no /dev/full; these cases are for Linux and Wine.)
def case_stdout_full(command):
    with open("/dev/full", "wb") as full:
        expect_write_failure(run(command, input_bytes=b"word\n", stdout=full))


def case_stdout_closed(command):
    expect_write_failure(
        run(command, input_bytes=b"word\n", stdout=None, close_fds=(1,)))


def case_stdout_broken_pipe(command):
    """Standard output is a pipe whose reader has gone. On Linux the default
    SIGPIPE ends the program, as it ends any console tool; Windows has no
    such signal, so there the write fails and is reported."""
    reader, writer = os.pipe()
    os.close(reader)
    try:
        result = run(command, input_bytes=b"word\n", stdout=writer)
    finally:
        os.close(writer)
    if WINDOWS:
        expect_write_failure(result)
    else:
        expect("exit status", result[2], -signal.SIGPIPE)


class Session:
    """The program on pipes, its standard input held open between steps."""

    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.proc.stdout, selectors.EVENT_READ)
        self.output = b""

    def read_for(self, seconds, until=None):
        """Collect output for up to `seconds`, stopping early at `until`
        bytes or at end of output."""
        end = time.monotonic() + seconds
        while until is None or len(self.output) < until:
            left = end - time.monotonic()
            if left <= 0 or not self.selector.select(left):
                break
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                break
            self.output += chunk

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def expect_quiet(self):
        self.read_for(QUIET)
        expect("output so far", self.output, b"")
        expect("exit status so far", self.proc.poll(), None)

    def expect_answer(self):
        self.read_for(DEADLINE, until=len(ANSWER))
        expect("standard output", self.output, ANSWER)
        try:
            status = self.proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("no exit after the answer while input stays open")
        expect("exit status", status, 0)
        expect("standard error", self.proc.stderr.read(), b"")

    def close(self):
        self.proc.kill()
        self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            stream.close()


def case_long_word(command):
    """A word far longer than any buffer is read whole before the answer.

    Had the program stopped reading early, it would exit while the writer is
    still writing, and the rest of the word would meet a broken pipe.
    """
    word_and_end = b"w" * LONG_WORD_BYTES + b"\n"
    written = 0
    session = Session(command)

    def feed():
        nonlocal written
        view = memoryview(word_and_end)
        try:
            while written < len(view):
                written += os.write(session.proc.stdin.fileno(), view[written:])
        except BrokenPipeError:
            pass

    writer = threading.Thread(target=feed, daemon=True)
    writer.start()
    try:
        # Standard input stays open: the line end alone must end the word.
        session.expect_answer()
    finally:
        session.close()
        writer.join()
    expect("bytes of the word accepted", written, len(word_and_end))


def send(data):
    return lambda session: session.send(data)


def end_input(session):
    session.proc.stdin.close()


QUIET_STEP, ANSWER_STEP = Session.expect_quiet, Session.expect_answer

# Conversations over a pipe: what is sent, and what must (not) come back.
TIMED_CONVERSATIONS = {
    "waits_through_whitespace_and_partial_word": [
        QUIET_STEP, send(b" \t\n\n\v\f\r"), QUIET_STEP, send(b"wo"),
        QUIET_STEP, send(b"rd"), QUIET_STEP, send(b"\n"), ANSWER_STEP],
    "answers_at_word_end_with_more_to_come": [
        send(b"first second"), ANSWER_STEP],
    "end_of_input_ends_the_word": [
        send(b"word"), QUIET_STEP, end_input, ANSWER_STEP],
    "nul_is_a_word": [send(b"\x00\n"), ANSWER_STEP],
    "byte_0x1c_is_a_word": [send(b"\x1c\n"), ANSWER_STEP],
    "byte_0x85_is_a_word": [send(b"\x85\n"), ANSWER_STEP],
    "byte_0xa0_is_a_word": [send(b"\xa0\n"), ANSWER_STEP],
    # Ctrl-Z is a word character on Linux; the Windows C runtime takes it as
    # the end of text-mode input, which ends the wait at once.
    "ctrl_z": {
        "linux": [send(b"\x1a"), QUIET_STEP, send(b"\n"), ANSWER_STEP],
        "windows": [send(b"\x1a"), ANSWER_STEP],
    },
}


def case_timed(command, steps):
    if isinstance(steps, dict):
        steps = steps["windows" if WINDOWS else "linux"]
    session = Session(command)
    try:
        for step in steps:
            step(session)
    finally:
        session.close()


def all_cases():
    cases = {}
    for name, data in ANSWERED_INPUTS.items():
        cases[f"input.{name}"] = lambda c, d=data: case_answered(c, d)
    for name, args in ARGUMENT_LISTS.items():
        cases[f"arguments.{name}"] = lambda c, a=args: case_arguments(c, a)
    for name, env in ENVIRONMENTS.items():
        cases[f"environment.{name}"] = lambda c, e=env: case_environment(c, e)
    for name, steps in TIMED_CONVERSATIONS.items():
        cases[f"timing.{name}"] = lambda c, s=steps: case_timed(c, s)
    cases.update({
        "input.long_word": case_long_word,
        "stdin.closed": case_stdin_closed,
        "stdin.dev_null": case_stdin_dev_null,
        "stdin.directory": case_stdin_directory,
        "stdout.dev_full": case_stdout_full,
        "stdout.closed": case_stdout_closed,
        "stdout.broken_pipe": case_stdout_broken_pipe,
    })
    return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--list", action="store_true", help="list the cases")
    parser.add_argument("--target", choices=("linux", "windows"),
                        default="linux", help="the system the program is for")
    parser.add_argument("case", nargs="?")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    global ANSWER, WINDOWS
    WINDOWS = options.target == "windows"
    if WINDOWS:
        ANSWER = ANSWER.replace(b"\n", b"\r\n")
    cases = all_cases()
    if options.list:
        print("\n".join(cases))
        return 0
    command = options.command[1:] if options.command[:1] == ["--"] \
        else options.command
    if options.case not in cases or not command:
        parser.error("need a known CASE, then -- and the program's command")
    try:
        cases[options.case](command)
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAIL {options.case}: {failure}", file=sys.stderr)
        return 1
    print(f"ok {options.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
