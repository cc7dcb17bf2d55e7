#!/usr/bin/env python3
"""The terminal program's watch over loopback, where the host answers as the target at the first
hop: the table redrawn on a terminal and left there by Ctrl-C, the final table into a pipe, the
JSON and CSV documents read back by their parsers, and the options it refuses."""
import csv
import io
import json
import os
import pty
import signal
import subprocess
import sys
import unittest

PROGRAM = None
# Short rounds; main() adds the world fixture, which names the special-purpose ranges whatever
# lies beside the program.
COMMON = ["--interval", "0.1"]


def run(*arguments):
    return subprocess.run([PROGRAM, *arguments], capture_output=True, text=True, check=False)


def sockets_of(pid):
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            count += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
        except OSError:
            pass
    return count


def processes_in_session(session):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:  # the session id, after state, ppid and pgrp
            found.append(int(entry))
    return found


class Pipe(unittest.TestCase):
    def test_rounds_print_the_final_table_once(self):
        for host in ["127.0.0.1", "::1"]:
            with self.subTest(host=host):
                done = run("--rounds", "3", *COMMON, host)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertNotIn("\x1b", done.stdout)
                lines = done.stdout.splitlines()
                self.assertEqual(lines[0], f"{host}: 3 rounds, times in ms")
                self.assertEqual(lines[1].split(), ["Hop", "Address", "Location", "Loss", "%",
                                                    "Sent", "Last", "Avg", "Best", "Worst",
                                                    "StDev", "Jitter"])
                self.assertEqual(len(lines), 3, done.stdout)
                row = lines[2].split()
                self.assertEqual(row[:2], ["1", host])
                self.assertIn("Loopback", lines[2])
                # Loss %, Sent, then six times.
                self.assertEqual(row[-8:-6], ["0.0%", "3"])
                best, worst = float(row[-4]), float(row[-3])
                self.assertLessEqual(best, worst)

    def test_json_carries_the_figures_beside_todays_keys(self):
        done = run("--json", "--rounds", "2", *COMMON, "::1")
        self.assertEqual(done.returncode, 0, done.stderr)
        document = json.loads(done.stdout)
        self.assertEqual(document["target"], "::1")
        self.assertIs(document["completed"], True)
        self.assertIs(document["stopped"], False)
        self.assertEqual(document["rounds"], 2)
        self.assertEqual(document["interval_s"], 0.1)
        [hop] = document["hops"]
        for key in ["hop", "address", "rtt_ms", "location", "place", "as", "doubt"]:
            self.assertIn(key, hop)
        self.assertEqual(hop["address"], "::1")
        stats = hop["stats"]
        self.assertEqual(set(stats), {"sent", "received", "loss_pct", "last_ms", "avg_ms",
                                      "best_ms", "worst_ms", "stdev_ms", "jitter_ms"})
        self.assertEqual((stats["sent"], stats["received"], stats["loss_pct"]), (2, 2, 0))
        self.assertLessEqual(stats["best_ms"], stats["avg_ms"])
        self.assertLessEqual(stats["avg_ms"], stats["worst_ms"])
        self.assertEqual(hop["addresses"], [{"address": "::1", "count": 2,
                                             "location": hop["location"]}])

    def test_csv_has_the_watchs_columns(self):
        done = run("--csv", "--rounds", "2", *COMMON, "127.0.0.1")
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = list(csv.DictReader(io.StringIO(done.stdout, newline="")))
        self.assertEqual(list(rows[0]), ["hop", "address", "location", "country_code",
                                         "as_number", "sent", "received", "loss_pct", "last_ms",
                                         "avg_ms", "best_ms", "worst_ms", "stdev_ms",
                                         "jitter_ms", "doubt"])
        self.assertEqual(len(rows), 1)
        row = rows[0]
        self.assertEqual((row["hop"], row["address"], row["sent"], row["received"],
                          row["loss_pct"]), ("1", "127.0.0.1", "2", "2", "0"))
        self.assertLessEqual(float(row["best_ms"]), float(row["worst_ms"]))
        self.assertIn("Loopback", row["location"])

    def test_values_out_of_range_are_refused(self):
        for arguments, said in [(["--interval", "0.05", "h"], "--interval"),
                                (["--rounds", "0", "h"], "--rounds"),
                                (["--rounds", "x", "h"], "--rounds")]:
            with self.subTest(arguments=arguments):
                done = run(*arguments)
                self.assertEqual(done.returncode, 2)
                self.assertIn(said, done.stderr)
                self.assertEqual(done.stdout, "")


class Terminal(unittest.TestCase):
    def test_the_table_is_redrawn_in_place_and_ctrl_c_leaves_the_last_one(self):
        pid, master = pty.fork()
        if pid == 0:
            os.execv(PROGRAM, [PROGRAM, "--watch", *COMMON, "127.0.0.1"])
        seen = b""
        try:
            while b"3 rounds" not in seen:
                chunk = os.read(master, 4096)
                self.assertTrue(chunk, seen)
                seen += chunk
            # While it runs: the main thread and the session's, and one probe socket.
            self.assertEqual(len(os.listdir(f"/proc/{pid}/task")), 2)
            self.assertEqual(sockets_of(pid), 1)
            os.write(master, b"\x03")  # Ctrl-C, through the terminal's line discipline
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the terminal closed with the program
                    break
                if not chunk:
                    break
                seen += chunk
        finally:
            _, status = os.waitpid(pid, 0)
        self.assertTrue(os.WIFEXITED(status), status)
        self.assertEqual(os.WEXITSTATUS(status), 0)
        self.assertEqual(processes_in_session(pid), [])
        text = seen.decode("utf-8", "replace")
        # Every table after the first goes back up over the one before (heading, titles, row).
        self.assertIn("\x1b[3F\x1b[J127.0.0.1: 2 rounds", text)
        self.assertIn("\x1b[3F\x1b[J127.0.0.1: 3 rounds", text)
        last = text.rsplit("\x1b[J", 1)[1]
        self.assertRegex(last, r"^127\.0\.0\.1: \d+ rounds?, times in ms\r\nHop  Address")
        self.assertIn("  1  127.0.0.1  ", last)
        self.assertNotIn("^C", last)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    COMMON += ["--mmdb", os.path.join(sys.argv.pop(1), "route.mmdb")]
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    unittest.main(verbosity=2)
