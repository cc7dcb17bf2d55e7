#!/usr/bin/env bash
# The route map's figures. First the window's paints (bench_map_window: the first paint of a
# 30-hop route at 1280 x 800 with the 1:50 m outline, goal <= 100 ms; a redraw after a new hop,
# goal <= 16 ms; the first paint with three doubted hops' areas shaded, goal <= 100 ms; the
# redraw after a hover shades or unshades them, goal <= 16 ms). Then two copies of the program
# side by side on one private X server, each tracing the same 35-hop route (a hop every half
# second, every hop at a place of the world file), one with its map open: the on-CPU time of all
# their threads from both shown to the trace's end (goal: with the map at most 1.5x without),
# and their resident memory at the end (goal: at most 30 MB more).
# It stops without figures unless the Route map window is the map copy's alone (by _NET_WM_PID);
# MAP_WINDOW_BENCH_KEY_TO=plain sends the Ctrl+M to the other copy to see it stop.
# Usage: map_window.sh [BUILD_DIR]   (BUILD_DIR: a linux preset build, by default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
. "$top/tests/support/xvfb.sh"
. "$top/tests/bench/window_bench.sh"

require_tools Xvfb xdotool xprop perl
cmake --build "$build" --target tracert-location bench_map_window fake_tracert >/dev/null
"$build/tests/bin/bench_map_window" 2>/dev/null

bench_start map-window
for copy in plain map; do
  mkdir -p "$work/$copy"
  cp "$build/bin/tracert-location" "$work/$copy/tracert-location"
  cp "$build/tests/bin/fakes/fake_tracert" "$work/$copy/tracert"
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

export QT_QPA_PLATFORM=xcb HOME=$work XDG_RUNTIME_DIR=$work FAKE_TRACERT_ROUTES=$work/routes
FAKE_TRACERT_GATES=$work/gates-plain "$work/plain/tracert-location" bench.test 2>"$work/plain.log" &
plain_pid=$!
FAKE_TRACERT_GATES=$work/gates-map "$work/map/tracert-location" bench.test 2>"$work/map.log" &
map_pid=$!
BENCH_PIDS+=("$plain_pid" "$map_pid")

# The process that owns a window, as it tells the X server. xdotool's search ORs its conditions,
# so a search by pid and name finds the other copy's window as readily as this one's.
window_pid() { xprop -id "$1" _NET_WM_PID 2>/dev/null | awk '/= / { print $NF }'; }
windows_of() {
  local id
  for id in $(xdotool search --onlyvisible --name "$2" 2>/dev/null); do
    [[ $(window_pid "$id") == "$1" ]] && echo "$id"
  done
  return 0
}
stop() { echo "map_window.sh: $*; no figures" >&2; exit 1; }
for _ in $(seq 100); do
  [[ -n $(windows_of "$plain_pid" '^Tracert$') && -n $(windows_of "$map_pid" '^Tracert$') ]] && break
  sleep 0.1
done
plain_form=$(windows_of "$plain_pid" '^Tracert$' | head -n1)
map_form=$(windows_of "$map_pid" '^Tracert$' | head -n1)
[[ -n $plain_form && -n $map_form ]] || stop "the windows of both copies did not appear"
# MAP_WINDOW_BENCH_KEY_TO=plain sends the Ctrl+M to the other copy, to see the check below stop.
target_form=$map_form
[[ ${MAP_WINDOW_BENCH_KEY_TO:-map} == plain ]] && target_form=$plain_form
xdotool windowfocus --sync "$target_form" key ctrl+m
# Whichever copy the key reached opens its map: only the map copy's may have.
for _ in $(seq 100); do
  [[ -n $(windows_of "$map_pid" '^Route map$') || -n $(windows_of "$plain_pid" '^Route map$') ]] &&
    break
  sleep 0.1
done
# The map measured must be the map copy's, and the other copy must have none.
check_maps() {
  [[ -z $(windows_of "$plain_pid" '^Route map$') ]] ||
    stop "the Ctrl+M reached the copy without the map (pid $plain_pid), which now shows one"
  [[ -n $(windows_of "$map_pid" '^Route map$') ]] ||
    stop "the copy measured with the map (pid $map_pid) shows no Route map window"
}
check_maps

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
# Both traces over: their trace commands have ended.
for _ in $(seq 100); do
  pgrep -P "$plain_pid" >/dev/null || pgrep -P "$map_pid" >/dev/null || break
  sleep 0.1
done
pgrep -P "$plain_pid" >/dev/null || pgrep -P "$map_pid" >/dev/null &&
  stop "a trace had not ended 10 s after its last hop"
sleep 1.5
for pid in "$plain_pid" "$map_pid"; do
  kill -0 "$pid" 2>/dev/null || stop "the copy of pid $pid ended before its figures were read"
done
check_maps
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
