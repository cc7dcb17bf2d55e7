#!/usr/bin/env bash
# The route map's figures. First the window's paints (bench_map_window: the first paint of a
# 30-hop route at 1280 x 800 with the 1:50 m outline, goal <= 100 ms; a redraw after a new hop,
# goal <= 16 ms; the first paint with three doubted hops' areas shaded, goal <= 100 ms; the
# redraw after a hover shades or unshades them, goal <= 16 ms). Then two copies of the program
# side by side on one private X server, each tracing the same 35-hop route (a hop every half
# second, every hop at a place of the world file), one with its map open: the on-CPU time of all
# their threads from both shown to the trace's end (goal: with the map at most 1.5x without),
# and their resident memory at the end (goal: at most 30 MB more).
# Usage: map_window.sh [BUILD_DIR]   (BUILD_DIR: a linux preset build, by default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
. "$top/tests/support/xvfb.sh"
. "$top/tests/bench/window_bench.sh"

require_tools Xvfb xdotool perl
cmake --build "$build" --target tracert-location bench_map_window >/dev/null
"$build/tests/bin/bench_map_window" 2>/dev/null

bench_start map-window
for copy in plain map; do
  mkdir -p "$work/$copy"
  cp "$build/bin/tracert-location" "$work/$copy/tracert-location"
  cp "$top/tests/map/fake_route_tracert.sh" "$work/$copy/tracert"
  perl "$top/tests/map/write_map_mmdb.pl" "$work/$copy/tracert-location-world.mmdb"
done
# 35 hops through the places of the world file, from Beijing across the Pacific to Santiago.
mkdir -p "$work/routes" "$work/gates-plain" "$work/gates-map"
addresses=(61.148.143.1 123.126.0.1 219.158.3.1 219.158.97.1 203.208.60.1 210.130.0.1
           72.14.215.1 108.170.241.1 142.251.64.1 8.8.8.8 154.54.0.1 132.207.0.1 200.160.0.1
           190.216.0.1)
for n in $(seq 35); do
  printf '%3d    %2d ms    %2d ms    %2d ms  %s \n' "$n" "$n" "$n" "$n" \
    "${addresses[$(( (n - 1) * ${#addresses[@]} / 35 ))]}"
done >"$work/routes/bench.test.route"

export QT_QPA_PLATFORM=xcb HOME=$work XDG_RUNTIME_DIR=$work FAKE_ROUTE_DIR=$work/routes
FAKE_ROUTE_GATES=$work/gates-plain "$work/plain/tracert-location" bench.test 2>"$work/plain.log" &
plain_pid=$!
FAKE_ROUTE_GATES=$work/gates-map "$work/map/tracert-location" bench.test 2>"$work/map.log" &
map_pid=$!
BENCH_PIDS+=("$plain_pid" "$map_pid")

windows_of() { xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1; }
for _ in $(seq 100); do
  [[ -n $(windows_of "$plain_pid" '^Tracert$') && -n $(windows_of "$map_pid" '^Tracert$') ]] && break
  sleep 0.1
done
map_form=$(windows_of "$map_pid" '^Tracert$')
[[ -n $map_form ]] || { echo "the windows did not appear" >&2; exit 1; }
xdotool windowfocus --sync "$map_form" key ctrl+m
for _ in $(seq 100); do
  [[ -n $(windows_of "$map_pid" '^Route map$') ]] && break
  sleep 0.1
done
[[ -n $(windows_of "$map_pid" '^Route map$') ]] || { echo "the map did not open" >&2; exit 1; }

usage() {
  local ns=0 task
  for task in /proc/"$1"/task/*; do ns=$((ns + $(cut -d' ' -f1 "$task/schedstat"))); done
  echo "$ns"
}
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
plain_start=$(usage "$plain_pid")
map_start=$(usage "$map_pid")

# Both traces hop by hop together, a hop every half second.
for n in $(seq 35); do
  touch "$work/gates-plain/hop-$n" "$work/gates-map/hop-$n"
  sleep 0.5
done
for _ in $(seq 100); do
  pgrep -P "$plain_pid" >/dev/null || pgrep -P "$map_pid" >/dev/null || break
  sleep 0.1
done
sleep 1.5
plain_end=$(usage "$plain_pid")
map_end=$(usage "$map_pid")
plain_rss=$(rss_kb "$plain_pid")
map_rss=$(rss_kb "$map_pid")

awk -v pc="$((plain_end - plain_start))" -v mc="$((map_end - map_start))" \
    -v pr="$plain_rss" -v mr="$map_rss" 'BEGIN {
  printf "35-hop trace, a hop every 0.5 s, two copies of the program side by side\n"
  printf "%-22s %12s %12s\n", "", "on-CPU ms", "RSS MB"
  printf "%-22s %12.1f %12.1f\n", "without the map", pc / 1e6, pr / 1024
  printf "%-22s %12.1f %12.1f\n", "with the map open", mc / 1e6, mr / 1024
  printf "CPU ratio %.2fx (goal <= 1.5x); memory %+.1f MB (goal <= 30 MB)\n", mc / pc, (mr - pr) / 1024
}'
