#!/bin/bash
# Wall time of tracert beside `traceroute -n` and `tracepath -n` on paths built in network
# namespaces: a clean path, one silent router, a silent target (stopped at 8 hops), and a silent
# target traced to the full 30 hops (every router answers, the target and all behind it stay
# silent). Each tool runs unprivileged in the client namespace with its own default waits; the
# runs alternate, and the median and the fastest of each are shown in milliseconds. The 30-hop
# row leaves out tracepath (3 s per silent hop, over 80 s) and is judged against its goals: at
# most twice tracert's one-wait limit (2 x 4000 ms) and at most a third of traceroute's time.
# Usage: bench.sh TRACERT [ROUNDS]   (needs root; ROUNDS defaults to 11, the silent targets
# always take one round since their waits run to seconds)
set -u
tracert=${1:-} rounds=${2:-11}
if [ ! -x "$tracert" ]; then
  echo "usage: $0 TRACERT [ROUNDS]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/topology.sh"
if ! why=$(topo_available); then
  echo "cannot run: $why" >&2
  exit 77
fi

prefix="trb$$-$RANDOM"
work=$(mktemp -d)
chown 65534:65534 "$work"
current=""
cleanup() {
  [ -n "$current" ] && topo_down "$current"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs inside the namespace as nobody: ROUNDS rounds of the three tools in turn, each run timed
# on its own (entering the namespace is not counted). Prints "TOOL MILLISECONDS" per run and
# keeps the last output of each tool in DIR/TOOL.
timed_rounds='
rounds=$1 dir=$2 tracert=$3 hops=$4 target=$5 tools=$6
for ((i = 0; i < rounds; i++)); do
  for tool in $tools; do
    case $tool in
      tracert) command=("$tracert" -d ${hops:+-h "$hops"}) ;;
      traceroute) command=(traceroute -n ${hops:+-m "$hops"}) ;;
      tracepath) command=(tracepath -n ${hops:+-m "$hops"}) ;;
    esac
    start=$EPOCHREALTIME
    "${command[@]}" "$target" > "$dir/$tool" 2>&1
    end=$EPOCHREALTIME
    echo "$tool $(( (${end/./} - ${start/./}) / 1000 ))"
  done
done'

# "median/fastest" of the figures given for TOOL ("-" when it did not run).
figures() {
  awk -v tool="$1" '$1 == tool { print $2 }' "$work/times" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR) printf "%d/%d", v[int((NR + 1) / 2)], v[1]; else printf "-" }'
}

printf '%-14s %14s %14s %14s  %s\n' "ms median/min" tracert "traceroute -n" "tracepath -n" \
  "hops as traceroute -n"
goals=""
for variant in clean silent-router silent-target silent-30; do
  current="$prefix-${variant:0:3}${variant:7:2}"
  topo_up "$current" || { echo "cannot build the namespaces" >&2; exit 1; }
  hops="" n=$rounds tools="tracert traceroute tracepath"
  case $variant in
    silent-router) topo_silence "${TOPO_ROUTERS[1]}" ;;
    silent-target) topo_silence "$TOPO_TARGET_NS"; hops=8 n=1 ;;
    silent-30) topo_silence "$TOPO_TARGET_NS"; n=1 tools="tracert traceroute" ;;
  esac
  topo_run "$TOPO_CLIENT" bash -c "$timed_rounds" timed "$n" "$work" "$tracert" "$hops" \
    "$TOPO_TARGET" "$tools" > "$work/times"
  same=no
  if diff <(topo_hops_tracert "$work/tracert") <(topo_hops_traceroute "$work/traceroute") >/dev/null
  then
    same="identical ($(topo_hops_tracert "$work/tracert" | wc -l) hops)"
  fi
  printf '%-14s %14s %14s %14s  %s\n' "$variant" "$(figures tracert)" "$(figures traceroute)" \
    "$(figures tracepath)" "$same"
  if [ "$variant" = silent-30 ]; then
    goals=$(awk '$1 == "tracert" { t = $2 } $1 == "traceroute" { r = $2 } END {
      printf "30-hop silent target: tracert %d ms, traceroute -n %d ms; ", t, r
      printf "%.2f x the one-wait limit of 4000 ms (goal <= 2), ", t / 4000
      printf "%.2f x traceroute -n (goal <= 0.33)", t / r }' "$work/times")
    goals+="; hops ${same%% *}"
  fi
  topo_down "$current"
  current=""
done
echo "$goals"
