#!/usr/bin/env python3
"""The route map's SVG read back with a real XML parser: one circle per located hop, at its place
(west to east left to right, north to south top to bottom), doubted hops marked, written whole."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
writer = sys.argv[1]
# hop: (latitude, longitude, doubted); None for a hop without a place.
route = {
    1: (52.374, 4.8897, False),      # Amsterdam
    2: (45.5048, -73.6132, False),   # Montreal
    3: None,
    4: (-23.5611, -46.6876, False),  # Sao Paulo
    5: (37.4225, -122.085, True),    # Mountain View, doubted
    6: (37.4225, -122.085, True),
    7: (64.1466, -21.9426, False),   # Reykjavik
}
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


with tempfile.TemporaryDirectory() as folder:
    out = os.path.join(folder, "route.svg")
    args = [f"{hop}:-" if at is None else f"{hop}:{at[0]}:{at[1]}" + (":doubted" if at[2] else "")
            for hop, at in route.items()]
    subprocess.run([writer, out] + args, check=True)
    root = ET.parse(out).getroot()
    check(root.tag == SVG + "svg", "the document is not SVG")
    circles = [c for c in root.iter(SVG + "circle") if "hop" in c.get("class", "").split()]
    by_hop = {int(c.get("data-hop")): c for c in circles}
    located = {hop: at for hop, at in route.items() if at is not None}
    check(sorted(by_hop) == sorted(located), f"circles for hops {sorted(by_hop)}")
    check(len(circles) == len(located), "one circle per located hop")
    for hop, (lat, lon, doubted) in located.items():
        circle = by_hop.get(hop)
        if circle is None:
            continue
        classes = circle.get("class").split()
        check(("doubted" in classes) == doubted, f"hop {hop} classes {classes}")
        title = circle.find(SVG + "title")
        check(title is not None and f"198.51.100.{hop}" in title.text, f"hop {hop} title")
        check(title is not None and f"City <{hop}> & Co, Country" in title.text,
              f"hop {hop}: location text in the title")
        if doubted:
            check("Doubted: too far from hop 1" in title.text, f"hop {hop}: the reason")
    # Places west to east lie left to right, north to south top to bottom.
    places = sorted({(lon, lat) for lat, lon, _ in located.values()})
    for (lon1, lat1), (lon2, lat2) in zip(places, places[1:]):
        x1 = [float(by_hop[h].get("cx")) for h, at in located.items() if at[1] == lon1]
        x2 = [float(by_hop[h].get("cx")) for h, at in located.items() if at[1] == lon2]
        check(max(x1) < min(x2), f"longitude {lon1} not left of {lon2}")
    for (lat1, lon1), (lat2, lon2) in zip(sorted({(-at[0], at[1]) for at in located.values()}),
                                          sorted({(-at[0], at[1]) for at in located.values()})[1:]):
        y1 = [float(by_hop[h].get("cy")) for h, at in located.items() if -at[0] == lat1]
        y2 = [float(by_hop[h].get("cy")) for h, at in located.items() if -at[0] == lat2]
        check(max(y1) < min(y2), f"latitude {-lat1} not above {-lat2}")
    # Hops 5 and 6 share one place, so one spot and one marker "5-6".
    check(by_hop[5].get("cx") == by_hop[6].get("cx"), "hops at one place on one spot")
    markers = [g.get("data-hops") for g in root.iter(SVG + "g") if g.get("class") == "marker"]
    check("5-6" in markers, f"markers {markers}")
    texts = "".join(t.text or "" for t in root.iter(SVG + "text"))
    check("Natural Earth" in texts, "the map's credit")
    check("IP Geolocation by DB-IP" in texts, "the location data's credit")
    arcs = [p.get("class").split() for p in root.iter(SVG + "path")
            if "arc" in p.get("class", "").split() and p.get("d", "").count("L") > 2]
    check(any("dashed" in a for a in arcs), "a dashed arc across hop 3")
    check(any("doubted" in a for a in arcs), "a doubted arc to hop 5")
    # Nothing left beside it, and a file that cannot be written leaves none.
    check(os.listdir(folder) == ["route.svg"], f"left behind: {os.listdir(folder)}")
    missing = os.path.join(folder, "no-such-folder", "route.svg")
    status = subprocess.run([writer, missing, "1:10:10"]).returncode
    check(status != 0 and not os.path.exists(os.path.dirname(missing)), "an unwritable file")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
