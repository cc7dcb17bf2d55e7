"""The checks of a test script: every failure gathered, then all told at its end."""
import sys

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def finish():
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)
