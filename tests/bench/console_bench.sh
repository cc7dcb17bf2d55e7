#!/usr/bin/env bash
# The terminal program on the clean namespace path beside `traceroute -n` and `mtr -r -n -c 1`:
# the time from the start to the first line printed into a pipe, the total time, and the peak
# resident set, each tool run unprivileged in the client namespace; medians of ROUNDS runs, in
# turn. Goals: the first line within 150 ms; the total within 1.05 x traceroute's plus the
# runner's one-second pace; the peak resident set within 2 x traceroute's.
# usage: console_bench.sh PROGRAM TRACERT DATABASE [ROUNDS]   (needs root; ROUNDS defaults to 9)
set -u
program=${1:-} tracert=${2:-} database=${3:-} rounds=${4:-9}
if [ ! -x "$program" ] || [ ! -x "$tracert" ] || [ ! -f "$database" ]; then
  echo "usage: $0 PROGRAM TRACERT DATABASE [ROUNDS]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../network/topology.sh"
if ! why=$(topo_available); then
  echo "cannot run: $why" >&2
  exit 77
fi
for tool in traceroute mtr python3; do
  command -v "$tool" >/dev/null || { echo "cannot run: $tool is missing" >&2; exit 77; }
done

prefix="tcb$$"
work=$(mktemp -d)
cleanup() {
  topo_down "$prefix" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

chmod 755 "$work"
cp "$program" "$work/tracert-location-cli"
cp "$tracert" "$work/tracert"
cp "$database" "$work/qqwry.dat"
cp "$here/first_line.py" "$work/"
chmod 755 "$work/tracert-location-cli" "$work/tracert" "$work/first_line.py"
chmod 644 "$work/qqwry.dat"
topo_up "$prefix" || { echo "could not build the test path" >&2; exit 1; }
# mtr probes with ICMP echo, which unprivileged needs the ping sockets.
topo_ping_group "$TOPO_CLIENT" allow

: >"$work/figures"
for ((i = 0; i < rounds; i++)); do
  for tool in console traceroute mtr; do
    case $tool in
      console) command=("$work/tracert-location-cli" "$TOPO_TARGET") ;;
      traceroute) command=(traceroute -n "$TOPO_TARGET") ;;
      mtr) command=(mtr -r -n -c 1 "$TOPO_TARGET") ;;
    esac
    echo "$tool $(topo_run "$TOPO_CLIENT" env -i PATH=/usr/bin:/bin /usr/bin/python3 \
      "$work/first_line.py" "${command[@]}")" >>"$work/figures"
  done
done

# median FIELD TOOL: the median of one figure of a tool's runs.
median() {
  awk -v f="$1" -v t="$2" '$1 == t { print $f }' "$work/figures" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "-") }'
}
# A run that failed or printed nothing would pull the medians and the verdicts its way.
failed=$(awk 'NF != 5 || $5 != 0 || $2 == "-"' "$work/figures")
if [ -n "$failed" ]; then
  echo "console_bench.sh: runs that failed or printed no line (tool, first line ms, total ms," \
    "peak KiB, status):" >&2
  echo "$failed" >&2
  echo "no figures" >&2
  exit 1
fi
printf '%-30s %12s %12s %14s\n' "median of $rounds runs" "first line" "total" "peak RSS"
for tool in console traceroute mtr; do
  case $tool in
    console) name="tracert-location-cli" ;;
    traceroute) name="traceroute -n" ;;
    mtr) name="mtr -r -n -c 1" ;;
  esac
  printf '%-30s %9s ms %9s ms %10s KiB\n' "$name" "$(median 2 $tool)" "$(median 3 $tool)" \
    "$(median 4 $tool)"
done
first=$(median 2 console) total=$(median 3 console) rss=$(median 4 console)
tr_total=$(median 3 traceroute) tr_rss=$(median 4 traceroute)
awk -v first="$first" -v total="$total" -v rss="$rss" -v trt="$tr_total" -v trr="$tr_rss" 'BEGIN {
  printf "first line %d ms (goal <= 150)\n", first
  printf "total %d ms against %d ms = 1.05 x traceroute + 1000 ms: %s\n", total,
         1.05 * trt + 1000, total <= 1.05 * trt + 1000 ? "met" : "missed"
  printf "peak RSS %.2f x traceroute (goal <= 2)\n", rss / trr }'
