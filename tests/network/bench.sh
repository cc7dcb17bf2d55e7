#!/bin/bash
# Wall time of tracert beside `traceroute -n` and `tracepath -n` on paths built in network
# namespaces: a clean path, one silent router, a silent target (stopped at 8 hops), and a silent
# target traced to the full 30 hops (every router answers, the target and all behind it stay
# silent). Each tool runs unprivileged in the client namespace with its own default waits; the
# runs alternate, and the median and the fastest of each are shown in milliseconds. The 30-hop
# row leaves out tracepath (3 s per silent hop, over 80 s) and is judged against its goals: at
# most twice tracert's one-wait limit (2 x 4000 ms) and at most a third of traceroute's time.
# The same paths carry IPv6 as well: a second table sets `tracert -6` beside `traceroute -6 -n`
# and its time beside tracert's over IPv4 (goal: at most 1.05 times on each path; the silent
# 30-hop tail within 1.1 times the one-wait limit). Last, how many of the three answering hops
# before a silent target the first write holds (goal: all three, on each of 5 runs).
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
. "$here/../support/test_lib.sh"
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
# What runs as nobody runs from a copy that nobody can reach.
copy_for_nobody "$work/bin" "$tracert" tracert
tracert=$work/bin/tracert

# Runs inside the namespace as nobody: ROUNDS rounds of the three tools in turn, each run timed
# on its own (entering the namespace is not counted). Prints "TOOL MILLISECONDS MICROSECONDS
# STATUS" per run and
# keeps the last output of each tool in DIR/TOOL.
timed_rounds='
rounds=$1 dir=$2 tracert=$3 hops=$4 target=$5 tools=$6 target6=$7
for ((i = 0; i < rounds; i++)); do
  for tool in $tools; do
    to=$target
    case $tool in
      tracert) command=("$tracert" -d ${hops:+-h "$hops"}) ;;
      traceroute) command=(traceroute -n ${hops:+-m "$hops"}) ;;
      tracepath) command=(tracepath -n ${hops:+-m "$hops"}) ;;
      tracert6) command=("$tracert" -6 -d ${hops:+-h "$hops"}) to=$target6 ;;
      traceroute6) command=(traceroute -6 -n ${hops:+-m "$hops"}) to=$target6 ;;
    esac
    start=$EPOCHREALTIME
    "${command[@]}" "$to" > "$dir/$tool" 2>&1
    status=$?
    end=$EPOCHREALTIME
    echo "$tool $(( (${end/./} - ${start/./}) / 1000 )) $(( ${end/./} - ${start/./} )) $status"
  done
done'

# "median/fastest" of the figures given for TOOL ("-" when it did not run).
figures() {
  awk -v tool="$1" '$1 == tool { print $2 }' "$work/times" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR) printf "%d/%d", v[int((NR + 1) / 2)], v[1]; else printf "-" }'
}
# "median/fastest" of TOOL's runs over those of OTHER, from microseconds (whole milliseconds
# are too coarse for a ratio of millisecond traces). On a busy machine the medians of the short
# paths are mostly waits for a processor; the fastest runs show the traces themselves.
ratios() {
  local tool
  for tool in "$1" "$2"; do
    awk -v tool="$tool" '$1 == tool { print $3 }' "$work/times" | sort -n |
      awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)], v[1]; else print 0, 0 }'
  done | awk 'NR == 1 { m = $1; f = $2 } NR == 2 { printf "%.2f/%.2f", $1 ? m / $1 : 0, $2 ? f / $2 : 0 }'
}
# "identical (N hops)" when OURS and REFERENCE show the same hops, else "no".
same_hops() {
  if diff <(topo_hops_tracert "$1") <(topo_hops_traceroute "$2") >/dev/null; then
    echo "identical ($(topo_hops_tracert "$1" | wc -l) hops)"
  else
    echo no
  fi
}

printf '%-14s %14s %14s %14s  %s\n' "ms median/min" tracert "traceroute -n" "tracepath -n" \
  "hops as traceroute -n"
goals=""
verdicts_failed=0
ipv6_rows=()
for variant in clean silent-router silent-target silent-30; do
  current="$prefix-${variant:0:3}${variant:7:2}"
  topo_up "$current" || { echo "cannot build the namespaces" >&2; exit 1; }
  hops="" n=$rounds tools="tracert tracert6 traceroute traceroute6 tracepath"
  case $variant in
    silent-router) topo_silence "${TOPO_ROUTERS[1]}" ;;
    silent-target) topo_silence "$TOPO_TARGET_NS"; hops=8 n=1 ;;
    silent-30) topo_silence "$TOPO_TARGET_NS"; n=1 tools="tracert tracert6 traceroute traceroute6" ;;
  esac
  topo_run "$TOPO_CLIENT" bash -c "$timed_rounds" timed "$n" "$work" "$tracert" "$hops" \
    "$TOPO_TARGET" "$tools" "$TOPO_TARGET6" > "$work/times"
  # The time of a run that failed is no trace's time.
  failed=$(awk 'NF != 4 || $4 != 0 { print $1 " (status " $4 ")" }' "$work/times" | sort -u |
    paste -sd' ')
  if [ ! -s "$work/times" ] || [ -n "$failed" ]; then
    echo "bench.sh: on the $variant path, runs failed: ${failed:-none ran}; no figures" >&2
    exit 1
  fi
  same=$(same_hops "$work/tracert" "$work/traceroute")
  printf '%-14s %14s %14s %14s  %s\n' "$variant" "$(figures tracert)" "$(figures traceroute)" \
    "$(figures tracepath)" "$same"
  ratio=$(ratios tracert6 tracert)
  ipv6_rows+=("$(printf '%-14s %14s %18s %14s  %s' "$variant" "$(figures tracert6)" \
    "$(figures traceroute6)" "$ratio" "$(same_hops "$work/tracert6" "$work/traceroute6")")")
  if [ "$variant" = silent-30 ]; then
    goals=$(awk '$1 == "tracert" { t = $2 } $1 == "traceroute" { r = $2 } END {
      printf "30-hop silent target: tracert %d ms, traceroute -n %d ms; ", t, r
      printf "%.2f x the one-wait limit of 4000 ms (goal <= 2), ", t / 4000
      printf "%.2f x traceroute -n (goal <= 0.33)", t / r }' "$work/times")
    goals+="; hops ${same%% *}"
    # A verdict on a trace whose hops are not traceroute's would judge another trace.
    if [ "${same%% *}" != identical ]; then
      goals="30-hop silent target: no verdict, tracert's hops are not traceroute -n's"
      verdicts_failed=1
    fi
    goals6=$(awk '$1 == "tracert6" { t = $2 } $1 == "traceroute6" { r = $2 } END {
      printf "30-hop silent target over IPv6: tracert -6 %d ms, traceroute -6 -n %d ms; ", t, r
      printf "%.2f x the one-wait limit of 4000 ms (goal <= 1.1)", t / 4000 }' "$work/times")
    same6=$(same_hops "$work/tracert6" "$work/traceroute6")
    if [ "${same6%% *}" != identical ]; then
      goals6="30-hop silent target over IPv6: no verdict, tracert -6's hops are not traceroute -6 -n's"
      verdicts_failed=1
    fi
  fi
  topo_down "$current"
  current=""
done
echo "$goals"
echo
printf '%-14s %14s %18s %14s  %s\n' "ms median/min" "tracert -6" "traceroute -6 -n" \
  "-6 / IPv4" "hops as traceroute -6 -n"
printf '%s\n' "${ipv6_rows[@]}"
echo "$goals6"
echo "(-6 / IPv4: tracert's time over IPv6 over its time over IPv4, median/fastest; goal <= 1.05)"

# The first write before a silent target: the header and hops 1 to 3, whose answers come in
# well within the 100 ms that the output is held back, on an idle machine.
if command -v strace >/dev/null; then
  current="$prefix-first"
  topo_up "$current" || { echo "cannot build the namespaces" >&2; exit 1; }
  topo_silence "$TOPO_TARGET_NS"
  held=()
  for ((i = 0; i < 5; i++)); do
    for target in "$TOPO_TARGET" "$TOPO_TARGET6"; do
      topo_run "$TOPO_CLIENT" strace -e trace=write -s 65536 "$tracert" -d -h 6 -w 500 \
        "$target" 2>&1 >/dev/null | sed -n '/^write(1, "/ { s/\\r\\n/\n/g; p; q }' > "$work/first"
      held+=("$(grep -Ec '^ +[0-9]+ .* ms +[0-9a-f.:]+ $' "$work/first")")
    done
  done
  echo
  echo "first write before a silent target, 5 runs over IPv4 and IPv6 each: hops held" \
    "${held[*]} (goal: 3 on each)"
  topo_down "$current"
  current=""
fi
exit "$verdicts_failed"
