#!/usr/bin/env bash
# Builds the bench preset's terminal program and reads generated RIPE Atlas results with
# --read FILE --json: 10,000 results (about 150,000 replies) read, placed in the bundled world
# file and checked (goals: at most 2 s and 200 MB peak), and 1,000 to show that memory stays flat
# in the number of results; then 100 MB of hostile input (overlong lines full of control
# characters after a traceroute header, and one JSON record that never ends), which must neither
# hang nor grow memory with the input. The world file is the linux preset's (or WORLD_MMDB), put beside a
# copy of the program as an installed one lies. usage: read_traces.sh [COUNT...]
set -euo pipefail
cd "$(dirname "$0")/../.."
# GCC 12 at -O3 takes some of the texts' operator+ for overlapping copies (-Wrestrict), which
# -Werror would turn into a failed build; the warnings stay warnings here.
cmake --preset bench -DWARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build build-bench --target tracert-location-cli -j4 >/dev/null
world=${WORLD_MMDB:-build/bin/tracert-location-world.mmdb}
[[ -f $world ]] || { echo "no world file at $world: build the linux preset first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/read-traces-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp build-bench/bin/tracert-location-cli "$work/"
ln -s "$(realpath "$world")" "$work/tracert-location-world.mmdb"
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(1000 10000)
for count in "${counts[@]}"; do
  python3 tests/bench/make_atlas_results.py "$count" >"$work/results-$count.json"
done
python3 - "$work/lines.txt" "$work/record.json" <<'PY'
import sys
junk = (b"\x1b[2J\x07\r" + b"a" * 80) * 110  # about 9 KB a line, escape sequences among text
with open(sys.argv[1], "wb") as f:
    f.write(b"traceroute to x (8.8.8.8), 30 hops max\n")
    while f.tell() < 100_000_000:
        f.write(b" 1  " + junk + b"\n 2  8.8.8.8  9.0 ms  9.1 ms  9.2 ms\n")
with open(sys.argv[2], "wb") as f:
    f.write(b'[{"prb_id": 1, "result": "')
    while f.tell() < 100_000_000:
        f.write(b"x" * 1_000_000)
PY
python3 - "$work" "$work/tracert-location-cli" "${counts[@]}" <<'PY'
import json, os, subprocess, sys, time
work, program, counts = sys.argv[1], sys.argv[2], [int(c) for c in sys.argv[3:]]


# Seconds, exit status, the peak resident set in MB of this run's own process (the children's
# account would give the largest of every run so far) and its standard error.
def run(command):
    start = time.monotonic()
    with open(os.devnull, "wb") as sink:
        child = subprocess.Popen(command, stdout=sink, stderr=subprocess.PIPE)
        err = child.stderr.read()
        _, wait_status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(wait_status)
    return time.monotonic() - start, child.returncode, usage.ru_maxrss / 1024, err


for count in counts:
    path = os.path.join(work, f"results-{count}.json")
    replies = 0
    with open(path, encoding="utf-8") as f:
        for line in f:
            replies += sum(1 for hop in json.loads(line)["result"] for r in hop["result"]
                           if "rtt" in r)
    seconds, status, peak_mb, err = run([program, "--read", path, "--json"])
    if status != 0:
        # A read that failed measured no read: no figure for it, and the run stops.
        sys.exit(f"--read {count} Atlas results failed with status {status}: {err[:200]!r}; "
                 "no figures")
    print(f"--read {count} Atlas results ({replies} replies, {os.path.getsize(path) / 1e6:.1f} MB)"
          f" --json: {seconds:.2f} s, peak {peak_mb:.0f} MB (goals <= 2 s, <= 200 MB)")
for name, what in (("lines.txt", "overlong lines of control characters"),
                   ("record.json", "a JSON record that never ends")):
    path = os.path.join(work, name)
    seconds, status, peak_mb, err = run([program, "--read", path, "--csv"])
    print(f"--read {os.path.getsize(path) / 1e6:.0f} MB of {what}: {seconds:.2f} s, status "
          f"{status}, peak {peak_mb:.0f} MB; {err.decode()[:120].strip()}")
PY
