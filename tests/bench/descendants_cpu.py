#!/usr/bin/env python3
# Runs a command and prints the CPU seconds, user and system, that it and every process it started
# used, whether it waited for them or not (mtr leaves its probing helper to end by itself), then
# its exit status: this process is their subreaper, so every orphan is reaped and counted here.
# usage: descendants_cpu.py COMMAND [ARGUMENT...]   (the command's output goes to /dev/null)
import ctypes
import os
import resource
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("cannot become a subreaper: " + os.strerror(ctypes.get_errno()))
# subprocess starts it with vfork, so that the child does not begin as a copy of this interpreter
# whose page faults would count as the command's.
# What this interpreter's own start left in the children's account stays out of the figure.
before = resource.getrusage(resource.RUSAGE_CHILDREN)
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
status = child.wait()
while True:
    try:
        os.wait()
    except ChildProcessError:
        break
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.3f %d" % (usage.ru_utime - before.ru_utime, usage.ru_stime - before.ru_stime, status))
