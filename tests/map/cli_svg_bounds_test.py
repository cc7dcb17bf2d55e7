#!/usr/bin/env python3
"""tracert-location-cli --svg on the fake trace from Johannesburg to 1.1.1.1, whose hops 3 and 7
the data puts in Sydney: the distance check's bounds drawn in the SVG, read back with a real XML
parser: the path through the trusted hops, each doubted hop's area round Johannesburg and the
start's, and the reasons with their bounds in the titles.
usage: cli_svg_bounds_test.py PROGRAM FAKE_TRACERT WORLD_WRITER"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from checks import check, finish
from svg_read import SVG, hop_circles, inside, paths, spot

program, fake, writer = sys.argv[1:4]


with tempfile.TemporaryDirectory() as work:
    shutil.copy(program, os.path.join(work, "tracert-location-cli"))
    shutil.copy(fake, os.path.join(work, "tracert"))
    subprocess.run(["perl", writer, os.path.join(work, "tracert-location-world.mmdb")], check=True)
    out = os.path.join(work, "johannesburg.svg")
    done = subprocess.run([os.path.join(work, "tracert-location-cli"), "--svg", out,
                           "johannesburg.test"], capture_output=True, text=True, cwd=work)
    check(done.returncode == 0, f"status {done.returncode}: {done.stderr}")
    root = ET.parse(out).getroot()
    hops = hop_circles(root)
    check(sorted(hops) == [2, 3, 5, 6, 7], f"circles for hops {sorted(hops)}")
    doubted = sorted(h for h, c in hops.items() if "doubted" in c.get("class").split())
    check(doubted == [3, 7], f"doubted hops {doubted}")
    stretches = sorted((p.get("data-hops"), "dashed" in p.get("class").split())
                       for p in paths(root, "route"))
    check(stretches == [("2 5", True), ("5 6", False)], f"stretches {stretches}")
    areas = {int(p.get("data-hop")): p.get("d") for p in paths(root, "area")}
    check(sorted(areas) == [3, 7], f"areas for hops {sorted(areas)}")
    if 2 in hops and 3 in hops:
        johannesburg, sydney = spot(hops[2]), spot(hops[3])
        for hop, d in areas.items():
            check(inside(d, *johannesburg), f"hop {hop}'s area leaves out Johannesburg")
            check(not inside(d, *sydney), f"hop {hop}'s area holds Sydney")
        starts = paths(root, "start-area")
        check(len(starts) == 1 and inside(starts[0].get("d"), *johannesburg),
              "no start area round Johannesburg")
    for hop, km in ((3, "1,900"), (7, "2,100")):
        title = hops[hop].find(SVG + "title").text if hop in hops else ""
        check(f"It can be within {km} km of hop 2 (Johannesburg)." in title,
              f"hop {hop}'s title: {title!r}")

finish()
