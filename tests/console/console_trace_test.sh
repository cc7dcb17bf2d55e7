#!/usr/bin/env bash
# The terminal program end to end: started with no display in a namespace of a routed test path,
# it traces the target with the real tracert and the demo database beside it, into a pipe; the
# printed lines must show the location of every hop's documentation range and name the target
# with its location.
# usage: console_trace_test.sh PROGRAM TRACERT DEMO_DATABASE
set -euo pipefail
program=$1 tracert=$2 database=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../network/topology.sh"
. "$here/../support/test_lib.sh"

require_tools setpriv
if ! why=$(topo_available); then
  echo "SKIPPED: $why"
  exit 77
fi

prefix="tcl$$"
work=$(mktemp -d "${TMPDIR:-/tmp}/console-trace-XXXXXX")
cleanup() {
  topo_down "$prefix" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  for f in out err; do
    [[ -s $work/$f ]] && { echo "--- $f:" >&2; head -40 "$work/$f" >&2; }
  done
  echo "FAILED: $*" >&2
  exit 1
}

# The program finds its tracert and its database beside itself; the user nobody must read them.
copy_for_nobody "$work" "$program" tracert-location-cli "$tracert" tracert "$database" qqwry.dat

topo_up "$prefix" || fail "could not build the test path"

status=0
topo_run "$TOPO_CLIENT" env -i PATH=/usr/bin:/bin "$work/tracert-location-cli" "$TOPO_TARGET" \
  2>"$work/err" | cat >"$work/out" || status=$?
((status == 0)) || fail "the trace exited $status"
[[ ! -s $work/err ]] || fail "the trace wrote to standard error"

location_of() {
  case $1 in
    198.51.100.*) echo 'Documentation (TEST-NET-2, RFC 5737, 198.51.100.0/24)' ;;
    203.0.113.*) echo 'Documentation (TEST-NET-3, RFC 5737, 203.0.113.0/24)' ;;
  esac
}
pad() { printf '%*s' $((15 - ${#1})) ''; }
expected_lines=$((1 + ${#TOPO_HOPS[@]} + 1))
[[ $(wc -l <"$work/out") == "$expected_lines" ]] || fail "expected $expected_lines lines"
grep -q $'\r' "$work/out" && fail "a carriage return went into the pipe"
header=$(sed -n 1p "$work/out")
[[ $header == "Tracing route to $TOPO_TARGET over a maximum of 30 hops$(pad '')" ]] ||
  fail "header line: [$header]"
for i in "${!TOPO_HOPS[@]}"; do
  address=${TOPO_HOPS[$i]}
  line=$(sed -n "$((i + 2))p" "$work/out")
  hop=$(printf '%3d' $((i + 1)))
  [[ $line == "$hop "* ]] || fail "line $((i + 2)) is not hop $((i + 1)): [$line]"
  [[ $line == *"  $address $(pad "$address")$(location_of "$address")" ]] ||
    fail "line $((i + 2)) does not end in $address and its location: [$line]"
done
final=$(sed -n "${expected_lines}p" "$work/out")
[[ $final == "Trace complete.  $TOPO_TARGET  $(location_of "$TOPO_TARGET")" ]] ||
  fail "final line: [$final]"
echo PASSED
