#!/usr/bin/python3
# Runs a desktop's key daemon as a subreaper, so that the test can see how a
# program the daemon started ended. Most daemons start a key's command the
# way GLib's g_spawn_async or Qt's startDetached do, through a child that
# exits at once: the command is then an orphan, and the nearest subreaper
# (this program) reaps it instead of init. Each reaped process is logged as a
# line "PID NAME exited STATUS" or "PID NAME killed SIGNAL" to LOG. A command
# the daemon reaps itself is never seen here.
#
# Usage: reaper.py LOG COMMAND [ARGUMENT...]
# Exit status: COMMAND's; it stays until every child it adopted has ended.
import ctypes
import os
import sys

PR_SET_CHILD_SUBREAPER = 36

log_path, command = sys.argv[1], sys.argv[2:]
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("reaper.py: prctl: " + os.strerror(ctypes.get_errno()))
main = os.fork()
if main == 0:
    try:
        os.execvp(command[0], command)
    finally:
        os._exit(127)

status = 0
with open(log_path, "a", buffering=1) as log:
    while True:
        try:
            # The process's name is read before it is reaped: a zombie keeps it.
            info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOWAIT)
        except ChildProcessError:
            break
        try:
            with open("/proc/%d/comm" % info.si_pid) as comm:
                name = comm.read().strip()
        except OSError:
            name = "?"
        os.waitpid(info.si_pid, 0)
        how = "exited" if info.si_code == os.CLD_EXITED else "killed"
        log.write("%d %s %s %d\n" % (info.si_pid, name, how, info.si_status))
        if info.si_pid == main:
            status = info.si_status if how == "exited" else 128 + info.si_status
sys.exit(status)
