#!/usr/bin/env python3
"""Every relative link in README.md, CONTRIBUTING.md and docs/*.md reaches a file, and every
#anchor a heading of the file it names (GitHub's heading anchors).
Usage: links_test.py SOURCE_DIR      checks the documentation of the tree
       links_test.py --self-test     checks that the checker finds each kind of broken link"""
import pathlib
import re
import sys
import tempfile

LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^\s{0,3}#{1,6}\s+(.*?)\s*#*\s*$")


def prose_lines(text, keep_inline_code=False):
    """Each line, empty inside fenced code blocks and (unless kept) with inline code taken out:
    what is shown as code links nowhere."""
    in_fence = False
    for line in text.splitlines():
        if FENCE.match(line):
            in_fence = not in_fence
            yield ""
        else:
            yield "" if in_fence else line if keep_inline_code else re.sub(r"`[^`]*`", "``", line)


def anchors(path):
    """The anchors GitHub gives the headings of a Markdown file: lower case, punctuation gone,
    spaces turned into hyphens, repeats numbered."""
    seen = {}
    result = set()
    for line in prose_lines(path.read_text(encoding="utf-8"), keep_inline_code=True):
        match = HEADING.match(line)
        if not match:
            continue
        slug = re.sub(r"[^\w\- ]", "", match.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def broken_links(path):
    """(line number, target, why) for each link of the file that does not resolve."""
    problems = []
    for number, line in enumerate(prose_lines(path.read_text(encoding="utf-8")), 1):
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue  # http:, https:, mailto: ... are not checked here
            file_part, _, anchor = target.partition("#")
            linked = (path.parent / file_part).resolve() if file_part else path
            if not linked.exists():
                problems.append((number, target, "no such file"))
            elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                problems.append((number, target, f"no heading #{anchor} in {linked.name}"))
    return problems


def documents(root):
    return [p for p in [root / "README.md", root / "CONTRIBUTING.md"] if p.exists()] + sorted(
        (root / "docs").glob("*.md"))


def check(root):
    files = documents(root)
    if not any(p.name == "README.md" for p in files):
        print(f"FAILED: no README.md in {root}")
        return 1
    failures = 0
    links = 0
    for path in files:
        for number, target, why in broken_links(path):
            print(f"{path.relative_to(root)}:{number}: {target}: {why}")
            failures += 1
        text = path.read_text(encoding="utf-8")
        links += sum(len(LINK.findall(line)) for line in prose_lines(text))
    if failures:
        print(f"FAILED: {failures} broken link(s)")
        return 1
    print(f"ok: {links} links in {len(files)} files resolve")
    return 0


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "docs").mkdir()
        (root / "docs" / "a.md").write_text(
            "# Where it is\n## The `FLAG` setting\n## Twice\n## Twice\n", encoding="utf-8")
        (root / "docs" / "pic.png").write_bytes(b"")
        (root / "README.md").write_text(
            "good: [a](docs/a.md) ![p](docs/pic.png) [h](docs/a.md#where-it-is)\n"
            "good: [f](docs/a.md#the-flag-setting) [t](docs/a.md#twice-1) [web](https://x.test/y)\n"
            "good: [self](#top) and `[code](missing.md)`\n"
            "```\n[fenced](missing.md)\n```\n"
            "# Top\n"
            "bad: [gone](docs/gone.md)\n"
            "bad: [anchor](docs/a.md#nowhere) [self](#nowhere) ![img](docs/none.png)\n",
            encoding="utf-8")
        found = {(n, t) for n, t, _ in broken_links(root / "README.md")}
        expected = {(8, "docs/gone.md"), (9, "docs/a.md#nowhere"), (9, "#nowhere"),
                    (9, "docs/none.png")}
        if found != expected:
            print(f"FAILED: the checker found {sorted(found)}, expected {sorted(expected)}")
            return 1
        if check(root) != 1:
            print("FAILED: a tree with broken links passed")
            return 1
    print("ok: the checker finds missing files and headings, and passes code and web links")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(check(pathlib.Path(sys.argv[1]).resolve()))
