#!/usr/bin/env python3
"""tracert-location-cli --svg FILE HOST on a fake trace of public addresses over a world file of
known places: the list printed as usual, and the SVG read back with a real XML parser: a circle per
located hop, west to east left to right and north to south top to bottom, the hops whose places
their times rule out marked doubted, the file written whole or not at all.
usage: cli_svg_test.py PROGRAM WRITE_MAP_MMDB FAKE_TRACERT"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from checks import check, finish

SVG = "{http://www.w3.org/2000/svg}"
program, write_mmdb, fake = sys.argv[1:4]


ROUTES = {
    # Montreal, New York, Sao Paulo, Santiago: times that allow every place.
    "americas.test": ["  1     2 ms     2 ms     3 ms  132.207.0.1 ",
                      "  2     9 ms     9 ms     9 ms  154.54.0.5 ",
                      "  3     *        *        *     Request timed out.",
                      "  4   120 ms   121 ms   120 ms  200.160.0.8 ",
                      "  5   150 ms   151 ms   150 ms  190.216.0.7 "],
    # Beijing to Mountain View in 45 ms: hops 6 to 8 cannot be where the data puts them.
    "8.8.8.8": ["  1     4 ms     4 ms     5 ms  61.148.143.1 ",
                "  2     5 ms     5 ms     6 ms  123.126.0.133 ",
                "  3    36 ms    36 ms    37 ms  219.158.3.133 ",
                "  4    38 ms    37 ms    38 ms  219.158.97.30 ",
                "  5     *        *        *     Request timed out.",
                "  6    45 ms    44 ms    46 ms  72.14.215.85 ",
                "  7    44 ms    44 ms    45 ms  108.170.241.1 ",
                "  8    45 ms    44 ms    44 ms  8.8.8.8 "],
}
PLACES = {"132.207.0.1": (45.5048, -73.6132), "154.54.0.5": (40.7128, -74.0060),
          "200.160.0.8": (-23.5611, -46.6876), "190.216.0.7": (-33.4489, -70.6693)}

with tempfile.TemporaryDirectory() as work:
    shutil.copy(program, os.path.join(work, "tracert-location-cli"))
    shutil.copy(fake, os.path.join(work, "tracert"))
    os.chmod(os.path.join(work, "tracert"), 0o755)
    subprocess.run(["perl", write_mmdb, os.path.join(work, "tracert-location-world.mmdb")],
                   check=True)
    routes = os.path.join(work, "routes")
    os.mkdir(routes)
    for target, lines in ROUTES.items():
        with open(os.path.join(routes, target + ".route"), "w") as f:
            f.write("\n".join(lines) + "\n")
    env = dict(os.environ, FAKE_TRACERT_ROUTES=routes, FAKE_TRACERT_PAUSE_MS="0")

    def run(*args):
        return subprocess.run([os.path.join(work, "tracert-location-cli"), *args], env=env,
                              capture_output=True, text=True, cwd=work)

    def circles(path):
        root = ET.parse(path).getroot()
        return {int(c.get("data-hop")): c for c in root.iter(SVG + "circle")
                if "hop" in c.get("class", "").split()}

    out = os.path.join(work, "americas.svg")
    done = run("--svg", out, "americas.test")
    check(done.returncode == 0, f"status {done.returncode}: {done.stderr}")
    check("Santiago" in done.stdout and "Trace complete." in done.stdout,
          "the list is not printed as usual")
    check("<svg" not in done.stdout, "the SVG went to standard output")
    hops = circles(out)
    check(sorted(hops) == [1, 2, 4, 5], f"circles for hops {sorted(hops)}")
    by_address = {1: "132.207.0.1", 2: "154.54.0.5", 4: "200.160.0.8", 5: "190.216.0.7"}
    located = [(PLACES[a], hops[h]) for h, a in by_address.items() if h in hops]
    west_to_east = [float(c.get("cx")) for _, c in sorted(located, key=lambda p: p[0][1])]
    check(west_to_east == sorted(west_to_east), f"cx not west to east: {west_to_east}")
    north_to_south = [float(c.get("cy")) for _, c in sorted(located, key=lambda p: -p[0][0])]
    check(north_to_south == sorted(north_to_south), f"cy not north to south: {north_to_south}")
    for hop, circle in hops.items():
        check("doubted" not in circle.get("class").split(), f"hop {hop} doubted on a sound route")
        title = circle.find(SVG + "title")
        check(title is not None and by_address[hop] in title.text, f"hop {hop}: no title")

    # The options in either order; the route whose last hops are doubted.
    out = os.path.join(work, "google.svg")
    done = run("--mmdb", os.path.join(work, "tracert-location-world.mmdb"), "--svg", out, "8.8.8.8")
    check(done.returncode == 0, f"status {done.returncode}: {done.stderr}")
    hops = circles(out)
    doubted = sorted(h for h, c in hops.items() if "doubted" in c.get("class").split())
    check(sorted(hops) == [1, 2, 3, 4, 6, 7, 8], f"circles for hops {sorted(hops)}")
    check(doubted == [6, 7, 8], f"doubted hops {doubted}")
    title = hops[6].find(SVG + "title").text if 6 in hops else ""
    check("Doubted:" in title and "km" in title, f"no reason in hop 6's title: {title!r}")

    # Nowhere to write: the list still printed, status 1, the old file left as it was.
    blocked = os.path.join(work, "blocked.svg")
    with open(blocked, "w") as f:
        f.write("old")
    os.chmod(work, 0o500)
    try:
        done = run("--svg", blocked, "americas.test")
    finally:
        os.chmod(work, 0o700)
    if os.geteuid() != 0:  # root writes into any folder
        check(done.returncode == 1, f"unwritable: status {done.returncode}")
        check("Cannot write the map" in done.stderr, f"unwritable: {done.stderr!r}")
        check(open(blocked).read() == "old", "a file that could not be replaced was changed")
    check("Trace complete." in done.stdout, "no list when the map cannot be written")
    missing = run("--svg", os.path.join(work, "no", "such", "folder.svg"), "americas.test")
    check(missing.returncode == 1 and "Cannot write the map" in missing.stderr,
          f"a missing folder: status {missing.returncode}, {missing.stderr!r}")
    check(run("--svg").returncode == 2, "--svg without a file is not a usage error")
    check(run("--svg", os.path.join(work, "x.svg"), "--mmdb").returncode == 2,
          "--mmdb without a file after --svg is not a usage error")
    # --svg first, then a location file's option: both taken, the host after them.
    late = os.path.join(work, "late.svg")
    done = run("--svg", late, "--mmdb", os.path.join(work, "tracert-location-world.mmdb"),
               "americas.test")
    check(done.returncode == 0 and "Santiago" in done.stdout and len(circles(late)) == 4,
          f"--svg before --mmdb: status {done.returncode}, {done.stderr!r}")
    leftovers = [n for n in os.listdir(work) if "partial" in n]
    check(not leftovers, f"left behind: {leftovers}")

finish()
