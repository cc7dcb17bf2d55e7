#!/usr/bin/env bash
# Opening a file of 100 RIPE Atlas results in the Qt window, on a private X server: the time from
# the file chosen to the first trace painted in the list and on the route map (goal <= 1 s).
# Usage: read_window.sh [BUILD_DIR]   (BUILD_DIR: a linux preset build, by default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
. "$top/tests/support/xvfb.sh"

require_tools Xvfb
cmake --build "$build" --target bench_read_window tracert-location-world >/dev/null 2>&1 ||
  cmake --build "$build" --target bench_read_window >/dev/null
xvfb_work read-window-bench
xvfb_start "$work" || fail "Xvfb did not start"
export HOME=$work XDG_RUNTIME_DIR=$work
"$build/tests/bin/bench_read_window" "$build/bin/tracert-location-world.mmdb" 2>"$work/bench.log" ||
  { cat "$work/bench.log" >&2; fail "the benchmark failed"; }
finish
