#!/usr/bin/env bash
# Builds the bench preset and prints lookups per second beside the bare-reads baseline, and their
# ratio, for the qqwry.dat reader; then the world store's lookups (median of single lookups, goal
# <= 2 us) beside the qqwry.dat reader on the same addresses, and the cost of opening its file.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench >/dev/null
cmake --build build-bench --target location_bench world_location_bench -j2 >/dev/null

# bench NAME LOOKUP BASELINE [ARGS]: runs it and prints the two medians and their ratio.
bench() {
  local program=$1 lookup_name=$2 base_name=$3
  shift 3
  local out lookup base
  out=$(build-bench/tests/bin/"$program" --benchmark_min_time=1 --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true "$@")
  echo "$out"
  lookup=$(awk "/^${lookup_name}_median/ {print \$2}" <<<"$out")
  base=$(awk "/^${base_name}_median/ {print \$2}" <<<"$out")
  awk -v l="$lookup" -v b="$base" 'BEGIN {
    printf "lookup %.0f ns, baseline %.0f ns: %.0f lookups/s, ratio %.2f (goal <= 1.30)\n",
           l, b, 1e9 / l, l / b }'
}
bench location_bench BM_LookupLocation BM_BaselineSameReads "$@"
# The world file: the build's bundled one unless WORLD_BENCH_MMDB names another.
if [[ -z ${WORLD_BENCH_MMDB:-} && ! -f build-bench/bin/tracert-location-world.mmdb ]]; then
  cmake --build build-bench --target world_database -j2 >/dev/null 2>&1 ||
    export WORLD_BENCH_MMDB=$PWD/build/bin/tracert-location-world.mmdb
fi
build-bench/tests/bin/world_location_bench --benchmark_min_time=1 "$@"
