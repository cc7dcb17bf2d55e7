#!/usr/bin/env bash
# Builds the bench preset's distance check benchmark and prints the time of one check on a 30-hop
# route with every hop located, its bounds included, without and with an origin (goal: at most
# 1 ms).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench >/dev/null
cmake --build build-bench --target distance_check_bench -j2 >/dev/null
out=$(build-bench/tests/bin/distance_check_bench --benchmark_min_time=1 --benchmark_repetitions=3 \
      --benchmark_report_aggregates_only=true "$@")
echo "$out"
awk '/^BM_CheckDistances30Hops_median/ {
  printf "distance check with bounds, 30 located hops: %.1f us per run (goal <= 1000 us)\n", $2 }
     /^BM_CheckDistances30HopsWithOrigin_median/ {
  printf "the same with an origin: %.1f us per run (goal <= 1000 us)\n", $2 }' <<<"$out"
