#!/usr/bin/env bash
# Builds the bench preset and prints lookups per second beside the bare-reads baseline, and their ratio.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench >/dev/null
cmake --build build-bench --target location_bench -j2 >/dev/null
out=$(build-bench/tests/bin/location_bench --benchmark_min_time=1 --benchmark_repetitions=3 \
      --benchmark_report_aggregates_only=true "$@")
echo "$out"
lookup=$(awk '/^BM_LookupLocation_median/ {print $2}' <<<"$out")
base=$(awk '/^BM_BaselineSameReads_median/ {print $2}' <<<"$out")
awk -v l="$lookup" -v b="$base" 'BEGIN {
  printf "lookup %.0f ns, baseline %.0f ns: %.0f lookups/s, ratio %.2f (goal <= 1.30)\n",
         l, b, 1e9 / l, l / b }'
