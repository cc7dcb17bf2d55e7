#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes the lookup for a bounded time (default 60 s); a crash fails.
set -euo pipefail
seconds=${1:-60}
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target lookup_fuzzer lookup_fuzz_seeds -j2 >/dev/null
seeds=build-fuzz/fuzz/seeds
corpus=build-fuzz/fuzz/corpus
rm -rf "$seeds"
mkdir -p "$corpus"
build-fuzz/tests/bin/lookup_fuzz_seeds "$seeds" data/special-ranges.csv
# Crashing inputs land in build-fuzz/fuzz; libFuzzer exits non-zero on any crash or leak.
build-fuzz/tests/bin/lookup_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/fuzz/ "$corpus" "$seeds"
