#!/usr/bin/env bash
# Window start to the first hop shown, with the real tracert on the clean path of
# tests/network/topology.sh: the program starts in the client namespace as an unprivileged user,
# and bench_first_row_watch (first_row_watch.cpp) reads the window's list back from the X server
# until a second row, the first hop under the header, is on screen. Prints every run's figures
# (goal: at most 300 ms in every run).
# Usage: first_hop.sh [BUILD_DIR] [RUNS]   (BUILD_DIR: a linux preset build, by default build/;
# RUNS defaults to 10; needs root for the namespaces). TRACERT=PATH in the environment runs that
# tracert instead of the build's, to compare another; WORLD_FILE=PATH puts that MaxMind DB beside the
# program as its bundled world file, to compare the start with the world store opened.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build} runs=${2:-10}
. "$top/tests/network/topology.sh"
. "$top/tests/support/xvfb.sh"
. "$top/tests/bench/window_bench.sh"

require_tools Xvfb setpriv
if ! why=$(topo_available); then
  echo "cannot run: $why" >&2
  exit 77
fi
cmake --build "$build" --target tracert-location tracert demo_database bench_first_row_watch \
  >/dev/null
bench_start first-hop

# The program finds its tracert and its database beside itself; the user nobody must read them.
copy_for_nobody "$work" "$build/bin/tracert-location" tracert-location \
  "${TRACERT:-$build/bin/tracert}" tracert "$build/bin/qqwry-demo.dat" qqwry.dat
if [[ -n ${WORLD_FILE:-} ]]; then
  copy_for_nobody "$work" "$WORLD_FILE" tracert-location-world.mmdb
fi

BENCH_TOPOLOGY="fhb$$"
topo_up "$BENCH_TOPOLOGY" || { echo "cannot build the namespaces" >&2; exit 1; }

# The list's place on the form, in twips of the form's 7200.
list_area=120,720,6975,5820/7200
figures=()
echo "window start to first hop shown, clean path to $TOPO_TARGET, real tracert (ms):"
for ((run = 1; run <= runs; run++)); do
  line=$("$build/tests/bin/bench_first_row_watch" Tracert "$list_area" 5000 \
    ip netns exec "$TOPO_CLIENT" setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" \
    "$work/tracert-location" "$TOPO_TARGET" 2>>"$work/program.log") || true
  read -r _ mapped _ shown <<<"$line"
  # A watcher that could not watch prints nothing: no figure, rather than one of 0 ms.
  if [[ ! $line =~ ^mapped\ .*\ shown\  ]]; then
    echo "run $run: the window could not be watched (program.log: $(tail -n1 "$work/program.log"));" \
      "no figures" >&2
    exit 1
  fi
  printf 'run %2d: window mapped %7s, first hop shown %7s\n' "$run" "$mapped" "$shown"
  figures+=("$shown")
done
printf '%s\n' "${figures[@]}" | sort -n | awk '
  $1 == "never" { never++; next }
  { v[++n] = $1; if ($1 > 300) over++ }
  END {
    printf "median %.1f ms, slowest %.1f ms, runs over 300 ms: %d, never shown: %d", v[int((n + 1) / 2)], v[n], over, never
    print " (goal: none over 300 ms)"
  }'
