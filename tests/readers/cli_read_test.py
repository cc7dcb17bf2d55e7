#!/usr/bin/env python3
"""tracert-location-cli --read FILE over the readers' fixtures: the list, the JSON and CSV documents
read back with real parsers, standard input, the round trip of our own JSON, the SVG of several
routes, and what a cut, a foreign and a missing file give.
usage: cli_read_test.py PROGRAM FIXTURES WORLD_MMDB"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from checks import check, finish

program, fixtures, world = sys.argv[1:4]


def run(*arguments, stdin=None):
    # The document's option, where given first, stays first.
    lead = list(arguments[:1]) if arguments[0] in ("--json", "--csv") else []
    done = subprocess.run([program, *lead, "--mmdb", world, *arguments[len(lead):]], input=stdin,
                          capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def fixture(name):
    return os.path.join(fixtures, name)


# Several Atlas results: one document of traces, each today's document and its source.
status, out, err = run("--read", fixture("atlas.json"), "--json")
check(status == 0, f"atlas --json: status {status}, {err}")
document = json.loads(out)
traces = document["traces"]
check(len(traces) == 2, f"atlas --json: {len(traces)} traces")
check(traces[0]["source"] == {"format": "atlas", "probe": 6001, "from": "198.51.100.20",
                              "measurement": 5001}, f"the source: {traces[0]['source']}")
check([hop["hop"] for hop in traces[0]["hops"]] == [1, 2, 3, 4, 5, 255],
      f"the hops: {[hop['hop'] for hop in traces[0]['hops']]}")
check(traces[0]["hops"][1]["address"] == "142.250.1.2", "the most frequent responder is the hop's")
check(traces[0]["hops"][2]["rtt_ms"] == [None, 21.5, None], "the late reply is left out")
check(traces[0]["hops"][1]["place"]["city"] == "Mountain View", "hops are placed")
check(traces[1]["hops"][0]["address"] == "2001:db8:1::1", "the IPv6 result")
check(traces[0]["hops"][3].get("note") == "sendto failed: Network is unreachable",
      f"a hop's error is its note: {traces[0]['hops'][3]}")
check(traces[0]["hops"][5].get("note") == "host unreachable (H)", "a reply's error is its note")
check("note" not in traces[0]["hops"][0], "a hop without an error has no note")

# Our own JSON read back gives the same document, whatever it was read from first.
with tempfile.TemporaryDirectory() as work:
    for name in sorted(os.listdir(fixtures)):
        status, first, err = run("--read", fixture(name), "--json")
        saved = os.path.join(work, f"saved {name}.json")
        with open(saved, "w", encoding="utf-8") as f:
            f.write(first)
        status, again, err = run(f'--read="{saved}"', "--json")
        check(status == 0 and again == first, f"the round trip of {name} differs: {status} {err}")

# CSV: the first column names the trace by its probe.
status, out, err = run("--csv", "--read", fixture("atlas.json"))
rows = list(csv.reader(io.StringIO(out, newline="")))
check(rows[0][:3] == ["trace", "hop", "address"], f"the CSV header: {rows[0][:3]}")
check([row[0] for row in rows[1:]] == ["6001"] * 6 + ["6002"] * 2,
      f"the trace column: {[row[0] for row in rows[1:]]}")
check(all(len(row) == len(rows[0]) for row in rows), "every row has every column")

# One trace: today's document with its source; an mtr report names its format alone.
status, out, err = run("--read", fixture("mtr_old.json"), "--json")
single = json.loads(out)
check(status == 0 and "traces" not in single, "one trace is one document")
check(single.get("source") == {"format": "mtr-json"}, f"the mtr source: {single.get('source')}")
check(single["hops"][1]["address"] is None, "mtr's ??? is a hop without an answer")

# Standard input, text, the list as the window shows it: one list per trace, each headed.
with open(fixture("traceroute.txt"), "rb") as f:
    status, out, err = run("--read", "-", stdin=f.read())
lines = out.splitlines()
check(status == 0, f"stdin: status {status}, {err}")
check(lines[0].startswith("Tracing route to dns.example [8.8.8.8]"), f"the header: {lines[0]!r}")
check(lines[1].startswith("  1    <1 ms    <1 ms    <1 ms  192.168.1.1"), f"hop 1: {lines[1]!r}")
check(any(line.startswith("Trace complete.  8.8.8.8  Mountain View") for line in lines),
      "the completion line with the destination's place")
check("[trace 2]" in lines, "the second trace is headed")

# What PowerShell's redirection writes, piped in: UTF-16 with its byte order mark, German.
german = ("Routenverfolgung zu 8.8.8.8 über maximal 30 Hops\r\n\r\n"
          "  1    12 ms    11 ms    13 ms  8.8.8.8 \r\n\r\nAblaufverfolgung beendet.\r\n")
status, out, err = run("--read", "-", stdin=b"\xff\xfe" + german.encode("utf-16-le"))
check(status == 0 and out.splitlines()[-1].startswith("Trace complete.  8.8.8.8  Mountain View"),
      f"UTF-16 on standard input: {status} {out!r} {err!r}")

# The map of several routes: each its own path, the marker of a place both reach shared.
SVG = "{http://www.w3.org/2000/svg}"


def result(probe, hops):
    return json.dumps({"prb_id": probe, "msm_id": 77, "type": "traceroute", "dst_addr": "8.8.8.8",
                       "from": "", "result": [{"hop": n + 1, "result": [{"from": a, "rtt": t}]}
                                              for n, (a, t) in enumerate(hops)]})


with tempfile.TemporaryDirectory() as work:
    results = os.path.join(work, "two.json")
    with open(results, "w", encoding="utf-8") as f:
        f.write(result(1, [("61.148.143.1", 4), ("8.8.8.8", 160)]) + "\n")
        f.write(result(2, [("219.158.97.30", 30), ("8.8.8.8", 170)]) + "\n")
    svg = os.path.join(work, "map.svg")
    status, out, err = run("--read", results, "--svg", svg)
    check(status == 0 and os.path.exists(svg), f"--svg: status {status}, {err}")
    if os.path.exists(svg):
        root = ET.parse(svg).getroot()
        paths = {p.get("data-route") for p in root.iter(SVG + "path")
                 if "route" in (p.get("class") or "").split()}
        check(paths == {"1", "2"}, f"one path per route: {paths}")
        shared = [g for g in root.iter(SVG + "g") if g.get("class") == "marker" and
                  {c.get("data-route") for c in g.iter(SVG + "circle")} == {"1", "2"}]
        check(len(shared) == 1, f"the place both routes reach has one marker: {len(shared)}")
    status, out, err = run("--read", fixture("traceroute.txt"), "--svg",
                           os.path.join(work, "missing", "m.svg"))
    check(status == 1 and "Cannot write the map" in err, f"an unwritable map: {status} {err}")

# On a terminal the doubts follow each trace's list on standard error, as after a trace of our own.
with tempfile.TemporaryDirectory() as work:
    doubted = os.path.join(work, "doubted.json")
    with open(doubted, "w", encoding="utf-8") as f:
        f.write(result(5, [("61.148.143.1", 4), ("61.148.143.2", 5), ("8.8.8.8", 6)]) + "\n")
    leader, follower = os.openpty()
    done = subprocess.run([program, "--mmdb", world, "--read", doubted], stdout=follower,
                          stderr=subprocess.PIPE, timeout=120)
    os.close(follower)
    shown = b""
    try:
        while chunk := os.read(leader, 65536):
            shown += chunk
    except OSError:  # the terminal's other end is gone: everything was read
        pass
    os.close(leader)
    err = done.stderr.decode("utf-8")
    check(done.returncode == 0 and b"Trace complete." in shown, f"on a terminal: {shown!r}")
    check(err.startswith("Hop 3 doubted: Mountain View is "), f"the doubts: {err!r}")
    # Into a pipe the list goes alone.
    status, out, err = run("--read", doubted)
    check(status == 0 and err == "" and "Trace complete." in out, f"into a pipe: {err!r}")

# A cut file: the complete traces before the cut, and where it stopped; status 1.
with tempfile.TemporaryDirectory() as work:
    with open(fixture("atlas.json"), encoding="utf-8") as f:
        whole = f.read()
    cut = os.path.join(work, "cut.json")
    with open(cut, "w", encoding="utf-8") as f:
        f.write(whole[: whole.index('{"af": 6') + 50])
    status, out, err = run("--read", cut, "--json")
    check(status == 1, f"a cut file: status {status}")
    check(json.loads(out)["source"]["probe"] == 6001, "the trace before the cut is printed whole")
    check("the input ends inside the record begun at line 10" in err and "1 traces read" in err,
          f"a cut file says where: {err!r}")

    foreign = os.path.join(work, "page.html")
    with open(foreign, "w", encoding="utf-8") as f:
        f.write("<html><body>no trace</body></html>\n")
    status, out, err = run("--read", foreign)
    check(status == 1 and out == "" and "it looks like HTML or XML" in err,
          f"a foreign file: {status} {out!r} {err!r}")

status, out, err = run("--read", os.path.join(fixtures, "no-such-file.json"))
check(status == 1 and "Cannot open" in err, f"a missing file: {status} {err!r}")
status, out, err = run("--read", fixture("atlas.json"), "example.org")
check(status == 2 and "Usage:" in err, f"a host beside the file: {status} {err!r}")

finish()
