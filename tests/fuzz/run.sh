#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes the lookup and the readers for a bounded time (default 60 s); a crash fails.
set -euo pipefail
seconds=${1:-60}
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset fuzz -DFUZZ_SECONDS="$seconds" >/dev/null
cmake --build build-fuzz --target lookup_fuzzer lookup_fuzz_seeds readers_fuzzer -j2 >/dev/null
rm -rf build-fuzz/fuzz/seeds build-fuzz/fuzz/readers-seeds build-fuzz/Testing/Temporary/LastTestsFailed.log
# The two fuzzers side by side, each for the whole time, on a core of its own where there are two.
ctest --test-dir build-fuzz --label-regex "^fuzz$" --verbose -j2
