#!/usr/bin/env bash
# The route statistics window's figure: the update of one round of a 30-hop route, from the
# round handed over to the window painted (goal <= 16 ms), offscreen.
# Usage: stats_window.sh [BUILD_DIR]   (BUILD_DIR: a linux preset build, by default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target bench_stats_window >/dev/null
"$build/tests/bin/bench_stats_window" 2>/dev/null
