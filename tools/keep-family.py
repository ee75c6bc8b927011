#!/usr/bin/env python3
"""Runs a program and stays until it and everything it started have ended.

    keep-family.py <program> [argument ...]

The program's family is what it starts and what those start, in a session of
their own or not: Veltora hands over to the updater, which starts the new
Veltora and ends. This process takes every orphan of the family as its own
child (the kernel's child subreaper), so the family has ended exactly when
this process has no child left; no one is looked for by name or mark.

When the program ends and others of the family still run, it says so once.
Told to end (SIGTERM, SIGINT, SIGHUP), it tells each one of the family to
end, once, those born meanwhile too, and kills what still runs ten seconds
later. It ends with the program's status, or 130 (SIGINT) or 143 (SIGTERM,
SIGHUP) when told to end.
"""
import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
ENDING = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
KILL_AFTER_S = 10.0
GIVE_UP_AFTER_S = 20.0


def say(text, stream=sys.stdout):
    print("run: " + text, file=stream, flush=True)


def identity(pid):
    """(pid, start) of a running process, None once it has ended."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            fields = f.read().rsplit(b")", 1)[1].split()
    except (OSError, IndexError):
        return None
    # After the name: the state first, the start twentieth.
    if len(fields) < 20 or fields[0] in (b"Z", b"X", b"x"):
        return None
    return (pid, fields[19])


def family(root):
    """The running processes below root, by their parents."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(name))
        except (OSError, IndexError, ValueError):
            continue  # ended meanwhile
    found, todo = [], [root]
    while todo:
        for pid in children.get(todo.pop(), ()):
            found.append(pid)
            todo.append(pid)
    return found


def reap(program, status):
    """Reaps every ended child. Returns (children left, the program's status)."""
    while True:
        try:
            pid, wait_status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return False, status
        if pid == 0:
            return True, status
        if pid == program:
            status = os.waitstatus_to_exitcode(wait_status)
            if status < 0:
                status = 128 - status


def main(argv):
    if len(argv) < 2:
        print("usage: keep-family.py <program> [argument ...]", file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("keep-family: cannot keep the program's family: %s" % os.strerror(ctypes.get_errno()), file=sys.stderr)
        return 2
    # Signals are taken in turn by the loop below, never in a handler.
    waited = set(ENDING) | {signal.SIGCHLD}
    signal.pthread_sigmask(signal.SIG_BLOCK, waited)
    try:
        program = os.posix_spawnp(argv[1], argv[1:], os.environ, setsigmask=(),
                                  setsigdef=(signal.SIGPIPE, signal.SIGXFSZ))
    except OSError as e:
        print("keep-family: cannot start %s: %s" % (argv[1], e), file=sys.stderr)
        return 127
    me = os.getpid()
    status = None
    told_stay = False
    ending = None  # (status, since) once told to end
    told = set()
    while True:
        left, status = reap(program, status)
        if not left:
            break
        if status is not None and not told_stay and ending is None:
            told_stay = True
            say("Veltora has ended; the services stay up for what it started (pid %s)"
                % " ".join(str(p) for p in family(me)))
        if ending is not None:
            waited_s = time.monotonic() - ending[1]
            if waited_s > GIVE_UP_AFTER_S:
                say("what Veltora started did not end (pid %s)" % " ".join(str(p) for p in family(me)), sys.stderr)
                break
            for pid in family(me):
                who = identity(pid)
                try:
                    if waited_s > KILL_AFTER_S:
                        os.kill(pid, signal.SIGKILL)
                    elif who is not None and who not in told:
                        told.add(who)
                        os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        got = signal.sigtimedwait(waited, 0.1 if ending is not None else 1.0)
        if got is not None and got.si_signo in ENDING and ending is None:
            ending = (130 if got.si_signo == signal.SIGINT else 143, time.monotonic())
    if ending is not None:
        return ending[0]
    return status if status is not None else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
