#!/usr/bin/env bash
# What a watch costs. CPU: ROUNDS rounds of `tracert-location-cli --watch` on a 10-hop chain of
# namespaces beside `mtr -r -n -c ROUNDS` on the same chain, each with every process it starts
# counted (goal: at most 1.0 x mtr). Memory: the peak resident set of MEMORY_ROUNDS rounds at
# 0.1 s over loopback beside that of 100 rounds (goal: within 1 MB); the long run takes
# MEMORY_ROUNDS / 10 seconds (10,000: about 17 minutes) and runs while the CPU figures are taken.
# usage: watch_cost.sh PROGRAM RELAY [ROUNDS] [INTERVAL] [MEMORY_ROUNDS]   (needs root; ROUNDS
# defaults to 100, INTERVAL to 1 s, MEMORY_ROUNDS to 10000; both tools run as nobody at 1 s and
# up, mtr as root below, which it requires there)
set -u
program=${1:-} relay=${2:-} rounds=${3:-100} interval=${4:-1} memory_rounds=${5:-10000}
if [ ! -x "$program" ] || [ ! -x "$relay" ]; then
  echo "usage: $0 PROGRAM RELAY [ROUNDS] [INTERVAL] [MEMORY_ROUNDS]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../network/topology.sh"
topo_needs mtr /usr/bin/python3 /usr/bin/time

prefix="wco$$-$RANDOM"
loopback_ns="$prefix-lo"
work=$(mktemp -d)
memory_pids=()
cleanup() {
  local pid
  for pid in "${memory_pids[@]}"; do kill "$pid" 2>/dev/null; done
  topo_down "$prefix"
  # GNU time's child outlives time itself; a namespace with a live process outlives its name.
  for pid in $(ip netns pids "$loopback_ns" 2>/dev/null); do kill "$pid" 2>/dev/null; done
  ip netns del "$loopback_ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

chmod 755 "$work"
cp "$program" "$work/tracert-location-cli"
cp "$here/descendants_cpu.py" "$work/"
chmod 755 "$work/tracert-location-cli" "$work/descendants_cpu.py"
program=$work/tracert-location-cli

# The memory runs first, in a namespace of their own (only its loopback exists), in the
# background: "PEAK_KIB USER_S SYSTEM_S", the last line of each run's standard error.
ip netns add "$loopback_ns" && ip -n "$loopback_ns" link set lo up &&
  ip netns exec "$loopback_ns" sysctl -qw net.ipv4.icmp_ratelimit=0 >/dev/null ||
  { echo "cannot make a namespace" >&2; exit 1; }
memory_counts=("$memory_rounds")
[ "$memory_rounds" = 100 ] || memory_counts+=(100)
for n in "${memory_counts[@]}"; do
  topo_run "$loopback_ns" /usr/bin/time -f "%M %U %S" \
    "$program" --csv --watch --rounds "$n" --interval 0.1 127.0.0.1 >"$work/memory-$n.csv" \
    2>"$work/memory-$n" &
  memory_pids+=($!)
done

topo_up "$prefix" 9 "$relay" || { echo "could not build the chain" >&2; exit 1; }
hops=${#TOPO_HOPS[@]}
# mtr probes with ICMP echo; unprivileged it needs the ping sockets.
topo_ping_group "$TOPO_CLIENT" allow
interval_option=()
[ "$interval" = 1 ] || interval_option=(--interval "$interval")
mtr_as=(topo_run "$TOPO_CLIENT")
awk -v i="$interval" 'BEGIN { exit !(i < 1) }' && mtr_as=(ip netns exec "$TOPO_CLIENT")

ours=$(topo_run "$TOPO_CLIENT" /usr/bin/python3 "$work/descendants_cpu.py" "$program" --csv \
  --watch --rounds "$rounds" "${interval_option[@]}" "$TOPO_TARGET")
theirs=$("${mtr_as[@]}" /usr/bin/python3 "$work/descendants_cpu.py" mtr -r -n -c "$rounds" \
  -i "$interval" "$TOPO_TARGET")
# The hops each saw, from a short run of each (the figures above come from output thrown away).
seen_ours=$(topo_run "$TOPO_CLIENT" "$program" --csv --watch --rounds 2 \
  --interval "$interval" "$TOPO_TARGET" | awk -F, 'NR > 1 && $2 != "" { n++ } END { print n + 0 }')
seen_theirs=$("${mtr_as[@]}" mtr -r -n -c 2 -i "$interval" "$TOPO_TARGET" |
  awk '$1 ~ /\.\|--$/ && $2 != "???" { n++ } END { print n + 0 }')

if [ -z "$ours" ] || [ -z "$theirs" ]; then
  echo "a CPU run gave no figures" >&2
  exit 1
fi
# The CPU of a run that failed is no watch's: no figures, no verdict.
if [ "${ours##* }" != 0 ] || [ "${theirs##* }" != 0 ]; then
  echo "a CPU run failed (exit status: ours ${ours##* }, mtr's ${theirs##* }); no figures" >&2
  exit 1
fi
echo "CPU of $rounds rounds at $interval s over a chain of $hops hops (seconds, user + system," \
  "every process the tool started counted):"
read -r user system status <<<"$ours"
read -r mtr_user mtr_system mtr_status <<<"$theirs"
printf '  %-32s %7.3f s (user %.3f, system %.3f), exit %s, %s hops answered\n' \
  "tracert-location-cli --watch" "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" \
  "$user" "$system" "$status" "$seen_ours"
printf '  %-32s %7.3f s (user %.3f, system %.3f), exit %s, %s hops answered\n' \
  "mtr -r -n -c $rounds" "$(awk -v u="$mtr_user" -v s="$mtr_system" 'BEGIN { print u + s }')" \
  "$mtr_user" "$mtr_system" "$mtr_status" "$seen_theirs"
awk -v a="$user" -v b="$system" -v c="$mtr_user" -v d="$mtr_system" 'BEGIN {
  ratio = (c + d) ? (a + b) / (c + d) : 0
  printf "  ratio %.2f x mtr (goal <= 1.0: %s)\n", ratio, ratio <= 1.0 ? "met" : "missed" }'

echo "Memory over loopback at 0.1 s (waiting for the $memory_rounds-round run to end):"
for pid in "${memory_pids[@]}"; do wait "$pid"; done
memory_pids=()
for n in "${memory_counts[@]}"; do
  # GNU time still prints its figures after a command that failed, on the line after saying so.
  if ! tail -1 "$work/memory-$n" | grep -Eq '^[0-9]+ [0-9.]+ [0-9.]+$' ||
    grep -q '^Command exited with non-zero status' "$work/memory-$n"; then
    echo "  the $n-round run failed or left no figures:" && cat "$work/memory-$n"
    exit 1
  fi
  read -r peak user system < <(tail -1 "$work/memory-$n")
  printf '  %6d rounds: peak resident set %6d KiB, CPU %.2f s, %d rows written\n' "$n" "$peak" \
    "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" \
    "$(($(wc -l <"$work/memory-$n.csv") - 1))"
done
small=$(tail -1 "$work/memory-100" | cut -d' ' -f1)
large=$(tail -1 "$work/memory-$memory_rounds" | cut -d' ' -f1)
awk -v s="$small" -v l="$large" -v n="$memory_rounds" 'BEGIN {
  d = (l - s) / 1024
  printf "  %d rounds hold %+.2f MB against 100 (goal within 1 MB: %s)\n", n, d,
         (d <= 1 && d >= -1) ? "met" : "missed" }'
