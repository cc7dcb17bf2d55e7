#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: Linux, sanitizers, fuzzing, Windows.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh test

failed=()
stage() {
  local name=$1
  shift
  echo
  echo "=== $name ==="
  local start=$SECONDS
  if "$@"; then
    echo "=== $name: passed in $((SECONDS - start)) s ==="
  else
    echo "=== $name: FAILED in $((SECONDS - start)) s ==="
    failed+=("$name")
  fi
}

# Four tests at a time on two cores: most of them wait on a window, a trace command or the
# runner's one-second pace, not on a processor, and they wait for events, never for deadlines.
linux() {
  rm -f build/Testing/Temporary/LastTestsFailed.log
  cmake --preset linux >/dev/null &&
    cmake --build --preset linux -j2 &&
    ctest --preset linux -j4
}

sanitizers() {
  rm -f build-asan/Testing/Temporary/LastTestsFailed.log
  cmake --preset asan >/dev/null &&
    cmake --build --preset asan -j2 &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --preset asan -j4 --label-exclude nosan
}

# The tests run under wine (ctest sets up the wine prefixes and the displays), two at a time: the
# window tests one after another in one wine session, the others beside them in a second; then
# the zip check.
# The preset makes what it needs itself, as on a fresh machine: a qqwry-build for this machine in
# build-windows/host-tools, which writes the world file the zip carries.
windows() {
  rm -f build-windows/Testing/Temporary/LastTestsFailed.log
  cmake --preset windows >/dev/null &&
    cmake --build --preset windows -j2 &&
    ctest --preset windows -j2
}

stage "Linux build and tests" linux
[[ ${SKIP_SANITIZERS:-} ]] || stage "Sanitizer build and tests" sanitizers
[[ ${SKIP_FUZZ:-} ]] || stage "Fuzzing" tests/fuzz/run.sh
[[ ${SKIP_WINDOWS:-} ]] || stage "Windows build and tests under wine, and its zip" windows

# A long log keeps only its end in view, so the failing tests of every stage are named again here.
failed_tests() {
  local log=$1/Testing/Temporary/LastTestsFailed.log
  [[ -s $log ]] && sed 's/^/    failed test: /' "$log"
  return 0
}

echo
if ((${#failed[@]})); then
  for name in "${failed[@]}"; do
    echo "FAILED stage: $name"
    case $name in
      Linux*) failed_tests build ;;
      Sanitizer*) failed_tests build-asan ;;
      Fuzzing*) failed_tests build-fuzz ;;
      Windows*) failed_tests build-windows ;;
    esac
  done
  exit 1
fi
echo "All stages passed."
