#!/usr/bin/env python3
"""Writes COUNT RIPE Atlas traceroute results, one object per line, to standard output: public
addresses of many ranges, 3 probes a hop, 4 to 6 hops a result (about 15 replies a result), now
and then a silent probe, a late reply, two responders at one hop and hop 255.
usage: make_atlas_results.py COUNT [SEED]"""
import json
import random
import sys

count = int(sys.argv[1])
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)


def public():
    while True:
        first = rng.randint(1, 223)
        if first not in (10, 100, 127, 169, 172, 192, 198, 203):
            return f"{first}.{rng.randint(0, 255)}.{rng.randint(0, 255)}.{rng.randint(1, 254)}"


out = sys.stdout
for n in range(count):
    hops = []
    rtt = rng.uniform(0.3, 3)
    hop_count = rng.randint(4, 6)
    for hop in range(1, hop_count + 1):
        addresses = [public(), public()] if rng.random() < 0.1 else [public()]
        replies = []
        for probe in range(3):
            if rng.random() < 0.05:
                replies.append({"x": "*"})
            elif rng.random() < 0.02:
                replies.append({"from": public(), "late": 1, "size": 28, "ttl": 60})
            else:
                replies.append({"from": addresses[probe % len(addresses)],
                                "rtt": round(rtt + rng.uniform(0, 2), 3), "size": 28, "ttl": 60})
        number = 255 if hop == hop_count and rng.random() < 0.05 else hop
        hops.append({"hop": number, "result": replies})
        rtt += rng.uniform(1, 30)
    out.write(json.dumps({"af": 4, "dst_addr": hops[-1]["result"][0].get("from", public()),
                          "dst_name": "target.example", "from": public(), "fw": 5080,
                          "msm_id": 5001, "prb_id": 10000 + n, "proto": "ICMP",
                          "src_addr": "192.168.1.2", "timestamp": 1767225600 + n,
                          "type": "traceroute", "result": hops}) + "\n")
