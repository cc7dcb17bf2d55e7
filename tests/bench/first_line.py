#!/usr/bin/env python3
# Runs a command with its standard output in a pipe and prints the time from its start to its
# first whole line ("-" without one) and to its end in milliseconds, its peak resident set in KiB (the most that it,
# or a child it waited for, held) and its exit status. GNU time takes the resident set: a child
# forked from this interpreter would count the interpreter's own memory as its peak.
# usage: first_line.py COMMAND [ARGUMENT...]
import os
import subprocess
import sys
import tempfile
import time

with tempfile.NamedTemporaryFile("r") as report:
    start = time.monotonic()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name] + sys.argv[1:],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    first = None
    for line in child.stdout:
        if first is None:
            first = time.monotonic()
    status = child.wait()
    end = time.monotonic()
    peak = report.read().strip().splitlines()[-1]
# A command that printed no line has no first-line figure ("-").
first_ms = "-" if first is None else "%d" % ((first - start) * 1000)
print("%s %d %s %d" % (first_ms, (end - start) * 1000, peak, status))
