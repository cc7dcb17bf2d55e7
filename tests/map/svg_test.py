#!/usr/bin/env python3
"""The route map's SVG read back with a real XML parser: one circle per located hop, at its place
(west to east left to right, north to south top to bottom), doubted hops marked, the route's
stretches between trusted hops, the areas where doubted hops can be and where the trace started,
the legend, several routes in one picture, written whole."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from checks import check, finish
from svg_read import SVG, inside, paths, subpaths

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
# Where hops 5 and 6 can be: near Montreal and not too far from Amsterdam; where the trace
# started: within 500 km of Amsterdam.
AREA = "45.5048/-73.6132/1500,52.374/4.8897/7000"
START = "start=500:52.374/4.8897/500,45.5048/-73.6132/6000"


with tempfile.TemporaryDirectory() as folder:
    out = os.path.join(folder, "route.svg")
    args = [f"{hop}:-" if at is None else f"{hop}:{at[0]}:{at[1]}" +
            (":doubted:" + AREA if at[2] else "") for hop, at in route.items()] + [START]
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
    # The route through the trusted hops 1, 2, 4 and 7: solid where they follow one another,
    # dashed across hop 3 (no place) and across the doubted 5 and 6, one path per stretch.
    stretches = sorted((p.get("data-hops"), "dashed" in p.get("class").split())
                       for p in paths(root, "route"))
    check(stretches == [("1 2", False), ("2 4", True), ("4 7", True)], f"stretches {stretches}")
    for p in paths(root, "route"):
        check(len(subpaths(p.get("d"))) >= 1 and p.get("d").count("L") > 2,
              f"stretch {p.get('data-hops')} drawn as {p.get('d')[:40]}")
    # Each doubted hop's area, around Montreal, and not around Mountain View where the data
    # puts the hop; the start's around Amsterdam, named in a label.
    areas = {p.get("data-hop"): p.get("d") for p in paths(root, "area")}
    check(sorted(areas) == ["5", "6"], f"areas for hops {sorted(areas)}")
    spot = {hop: (float(by_hop[hop].get("cx")), float(by_hop[hop].get("cy"))) for hop in by_hop}
    for hop, d in areas.items():
        check(inside(d, *spot[2]), f"hop {hop}'s area leaves out Montreal")
        check(not inside(d, *spot[5]), f"hop {hop}'s area holds Mountain View")
        check(not inside(d, *spot[1]), f"hop {hop}'s area holds Amsterdam")
    starts = paths(root, "start-area")
    check(len(starts) == 1 and inside(starts[0].get("d"), *spot[1]) and
          not inside(starts[0].get("d"), *spot[2]), "the start's area is not Amsterdam's")
    check("Start" in [t.text for t in root.iter(SVG + "text")], "no Start label")
    # The legend names what is drawn, and nothing else.
    legend = [g for g in root.iter(SVG + "g") if g.get("class") == "panel legend"]
    items = sorted(t.text for t in legend[0].iter(SVG + "text")) if legend else []
    check(items == sorted(["Hop at its place", "Doubted: too far for its time", "Path between hops",
                           "Across unplaced or doubted hops", "Where a doubted hop can be",
                           "Where the trace started"]), f"legend {items}")
    # A sound route draws no area and its legend says nothing of doubts or areas.
    plain = os.path.join(folder, "plain.svg")
    subprocess.run([writer, plain, "1:52.374:4.8897", "2:45.5048:-73.6132"], check=True)
    root = ET.parse(plain).getroot()
    legend = [g for g in root.iter(SVG + "g") if g.get("class") == "panel legend"]
    items = sorted(t.text for t in legend[0].iter(SVG + "text")) if legend else []
    check(items == ["Hop at its place", "Path between hops"], f"a sound route's legend {items}")
    check(not paths(root, "area") and not paths(root, "start-area"), "areas on a sound route")
    os.remove(plain)

    # Two routes in one picture, meeting at Montreal: each its own stretches, the place's marker
    # shared, and every element telling its route.
    both = os.path.join(folder, "both.svg")
    subprocess.run([writer, both, "1:52.374:4.8897", "2:45.5048:-73.6132", "--next",
                    "1:-23.5611:-46.6876", "2:45.5048:-73.6132", "3:64.1466:-21.9426"], check=True)
    root = ET.parse(both).getroot()
    stretches = sorted((p.get("data-route"), p.get("data-hops")) for p in paths(root, "route"))
    check(stretches == [("1", "1 2"), ("2", "1 2"), ("2", "2 3")], f"two routes: {stretches}")
    markers = [g for g in root.iter(SVG + "g") if g.get("class") == "marker"]
    check(len(markers) == 4, f"two routes: {len(markers)} markers for four places")
    shared = [sorted((c.get("data-route"), c.get("data-hop")) for c in g.iter(SVG + "circle"))
              for g in markers]
    check([("1", "2"), ("2", "2")] in shared, f"Montreal's marker not shared: {shared}")
    caption = root.find(SVG + "title")
    check(caption is not None and caption.text == "2 routes to 192.0.2.1", "two routes' caption")
    os.remove(both)

    # Nothing left beside it, and a file that cannot be written leaves none.
    check(os.listdir(folder) == ["route.svg"], f"left behind: {os.listdir(folder)}")
    missing = os.path.join(folder, "no-such-folder", "route.svg")
    status = subprocess.run([writer, missing, "1:10:10"]).returncode
    check(status != 0 and not os.path.exists(os.path.dirname(missing)), "an unwritable file")

finish()
