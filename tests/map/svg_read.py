"""The route map's SVG as the tests read it: path data as points, even-odd insideness, elements by
class."""
import re

SVG = "{http://www.w3.org/2000/svg}"


def subpaths(d):
    """The path data's subpaths as lists of (x, y); the writer writes M, L and Z only."""
    found = []
    for command, x, y in re.findall(r"([MLZ])(?:(-?[\d.]+),(-?[\d.]+))?", d):
        if command == "M":
            found.append([])
        if command in "ML":
            found[-1].append((float(x), float(y)))
    return found


def inside(d, x, y):
    """Even-odd, as the areas are filled."""
    result = False
    for ring in subpaths(d):
        for (x1, y1), (x2, y2) in zip(ring, ring[1:] + ring[:1]):
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                result = not result
    return result


def paths(root, css_class):
    return [p for p in root.iter(SVG + "path") if css_class in p.get("class", "").split()]


def hop_circles(root):
    return {int(c.get("data-hop")): c for c in root.iter(SVG + "circle")
            if "hop" in c.get("class", "").split()}


def spot(circle):
    return float(circle.get("cx")), float(circle.get("cy"))
