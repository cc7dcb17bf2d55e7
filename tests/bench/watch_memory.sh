#!/bin/bash
# The watch's memory after 10,000 rounds at 0.1 s against after 100 (goal: within 1 MB), on the
# engine alone with a made-up clock and network: builds its program in the linux preset's build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target bench_watch_memory >/dev/null
"$build/tests/bin/bench_watch_memory"
