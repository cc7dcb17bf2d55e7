#!/usr/bin/env bash
# The watch's figures against the truth: on a three-namespace chain whose far link (the lossy
# relay) drops 20 % of the probes and delays them 30 +- 5 ms, ROUNDS rounds of
# `tracert-location-cli --json --watch --rounds ROUNDS` and then `mtr -r -n -c ROUNDS` on the same
# link; for each, the target hop's Loss % beside the relay's count of that tool's dropped probes
# (goal: within 1 point) and its Avg beside the relay's mean delay of the probes it passed both
# ways (goal: within 1 ms), and the other figures beside mtr's.
# usage: watch_truth.sh PROGRAM RELAY [DATABASE] [ROUNDS] [INTERVAL]   (needs root; ROUNDS
# defaults to 100, INTERVAL to the program's default of 1 s; mtr runs as root, which it needs for
# intervals under a second)
set -u
program=${1:-} relay=${2:-} database=${3:-} rounds=${4:-100} interval=${5:-1}
if [ ! -x "$program" ] || [ ! -x "$relay" ]; then
  echo "usage: $0 PROGRAM RELAY [DATABASE] [ROUNDS] [INTERVAL]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../network/topology.sh"
topo_needs mtr python3

prefix="wtr$$-$RANDOM"
work=$(mktemp -d)
cleanup() {
  topo_down "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

chmod 755 "$work"
cp "$program" "$work/tracert-location-cli"
chmod 755 "$work/tracert-location-cli"
if [ -n "$database" ]; then
  cp "$database" "$work/qqwry.dat"
  chmod 644 "$work/qqwry.dat"
fi
seed=${WATCH_TRUTH_SEED:-$$}
topo_up "$prefix" 1 "$relay" --seed "$seed" --loss-out 20 --delay-out 30 --jitter-out 5 ||
  { echo "could not build the chain" >&2; exit 1; }
hop=2  # the target, beyond the one router

interval_option=()
[ "$interval" = 1 ] || interval_option=(--interval "$interval")
topo_run "$TOPO_CLIENT" env -i PATH=/usr/bin:/bin "$work/tracert-location-cli" --json --watch \
  --rounds "$rounds" "${interval_option[@]}" "$TOPO_TARGET" >"$work/watch.json" \
  2>"$work/watch.err"
status=$?
topo_relay_snapshot "$work/watch.truth" || { echo "the relay gave no summary" >&2; exit 1; }
ip netns exec "$TOPO_CLIENT" mtr -r -n -c "$rounds" -i "$interval" "$TOPO_TARGET" \
  >"$work/mtr.txt" 2>&1
topo_relay_truth || { echo "the relay gave no summary" >&2; exit 1; }

if [ "$status" != 0 ] || ! python3 "$here/../network/watch_hops.py" "$work/watch.json" \
    >"$work/watch.hops" 2>"$work/parse.err"; then
  echo "the watch failed (status $status):" >&2
  cat "$work/watch.err" "$work/parse.err" >&2
  head -c 2000 "$work/watch.json" >&2
  exit 1
fi

# The relay's line for a tool's probes: "loss_pct sent - mean min max stdev", its loss counting
# the probes it dropped either way and the answers it never saw (none on this link). The watch
# runs unprivileged where ICMP echo sockets are refused, so its probes are the UDP ones.
truth() {  # PROTOCOL SUMMARY
  topo_relay_probes 4 "$1" "$hop" "$2" |
    awk '{ print $1 ? 100 * ($1 - $4) / $1 : 0, $1, "-", $6, $7, $8, $9 }'
}
# "loss sent last avg best worst stdev" of the target hop, from each tool's own report.
ours=$(awk -v hop="$hop" '$1 == hop { print $5, $3, $6, $7, $8, $9, $10 }' "$work/watch.hops")
theirs=$(awk -v hop="$hop" '$1 == hop ".|--" { sub(/%/, "", $3); print $3, $4, $5, $6, $7, $8, $9 }
  ' "$work/mtr.txt")
ours_truth=$(truth udp "$work/watch.truth")
mtr_truth=$(truth icmp "$TOPO_SUMMARY")
if [ -z "$ours" ] || [ -z "$theirs" ]; then
  echo "a report lacks hop $hop:" >&2
  cat "$work/watch.hops" "$work/mtr.txt" >&2
  exit 1
fi

row() {  # NAME LOSS SENT LAST AVG BEST WORST STDEV ("-" for none)
  awk -v name="$1" -v f="${*:2}" 'BEGIN {
    n = split(f, v, " ")
    printf "%-30s %6.1f %5d", name, v[1], v[2]
    for (i = 3; i <= n; i++) printf(v[i] == "-" ? " %7s" : " %7.2f", v[i])
    print "" }'
}
echo "chain: client - router - target, far link 20 % loss out, 30 +- 5 ms out (seed $seed);" \
  "$rounds rounds at ${interval} s; hop $hop is the target; times in ms"
printf '%-30s %6s %5s %7s %7s %7s %7s %7s\n' "" "Loss%" "Snt" "Last" "Avg" "Best" "Wrst" "StDev"
row "tracert-location-cli --watch" $ours
row "relay, its UDP probes" $ours_truth
row "mtr -r -n -c $rounds" $theirs
row "relay, its ICMP probes" $mtr_truth
verdict() {  # NAME REPORT TRUTH
  awk -v name="$1" -v r="$2" -v t="$3" 'BEGIN {
    split(r, a, " "); split(t, b, " ")
    dl = a[1] - b[1]; da = a[4] - b[4]
    printf "%s: Loss %.1f %% against the relay'"'"'s %.1f %% (%+.1f points, goal within 1: %s);",
           name, a[1], b[1], dl, (dl <= 1 && dl >= -1) ? "met" : "missed"
    printf " Avg %.2f ms against %.2f ms (%+.2f ms, goal within 1: %s)\n",
           a[4], b[4], da, (da <= 1 && da >= -1) ? "met" : "missed" }'
}
verdict "tracert-location-cli" "$ours" "$ours_truth"
verdict "mtr" "$theirs" "$mtr_truth"
echo
echo "--- hops of the watch (hop address sent received loss last avg best worst stdev jitter):"
cat "$work/watch.hops"
echo "--- mtr:"
cat "$work/mtr.txt"
