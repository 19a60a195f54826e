#!/usr/bin/env python3
"""Runs a command as the reaper of everything it leaves behind.

    reap.py LOG COMMAND [ARG...]

A program that a launcher starts and leaves (the player that `gio open`
or a desktop entry starts) ends as a child of this process, which waits
for it and writes a line to LOG for each: "NAME PID STATUS", STATUS as a
shell gives it (128 + N for signal N). Exits with COMMAND's status once
COMMAND has ended and every process left behind has ended too.
"""
import os
import sys

PR_SET_CHILD_SUBREAPER = 36


def set_subreaper():
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit(f"reap.py: prctl: {os.strerror(ctypes.get_errno())}")


def shell_status(status):
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


def note(log, line):
    # Only while LOG is there: once the test has ended and removed it, a
    # late line is not worth a file nobody removes.
    try:
        fd = os.open(log, os.O_WRONLY | os.O_APPEND)
    except FileNotFoundError:
        return
    with os.fdopen(fd, "w") as f:
        f.write(line)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    log, command = sys.argv[1], sys.argv[2:]
    set_subreaper()
    main_pid = os.fork()
    if main_pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    main_status = 1
    while True:
        try:
            # Seen before reaped: a zombie still has its name.
            info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOWAIT)
        except ChildProcessError:
            break
        if info is None:
            continue
        pid = info.si_pid
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            name = "?"
        _, status = os.waitpid(pid, 0)
        if pid == main_pid:
            main_status = shell_status(status)
        else:
            note(log, f"{name} {pid} {shell_status(status)}\n")
    return main_status


if __name__ == "__main__":
    sys.exit(main())
