#!/usr/bin/env python3
"""Reads the JSON document of a watch and prints one line per hop, fields split by spaces:
HOP ADDRESS SENT RECEIVED LOSS_PCT LAST_MS AVG_MS BEST_MS WORST_MS STDEV_MS JITTER_MS ("-" for a
null), then a last line "rounds ROUNDS". Fails, naming what is missing, when the document lacks a
key of the watch's statistics, so a test never compares against a figure that was not there."""
import json
import sys

FIELDS = ("sent", "received", "loss_pct", "last_ms", "avg_ms", "best_ms", "worst_ms",
          "stdev_ms", "jitter_ms")


def text(value):
    return "-" if value is None else str(value)


def main(path):
    with open(path, encoding="utf-8") as source:
        document = json.load(source)
    for hop in document["hops"]:
        stats = hop.get("stats")
        if not isinstance(stats, dict):
            sys.exit(f"hop {hop.get('hop')} has no stats")
        missing = [field for field in FIELDS if field not in stats]
        if missing:
            sys.exit(f"hop {hop.get('hop')} lacks {', '.join(missing)}")
        print(hop["hop"], text(hop["address"]), *(text(stats[field]) for field in FIELDS))
    print("rounds", document["rounds"])


if __name__ == "__main__":
    main(sys.argv[1])
