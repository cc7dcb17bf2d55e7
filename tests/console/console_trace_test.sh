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

grep -q $'\r' "$work/out" && fail "a carriage return went into the pipe"
topo_check_demo_list "$work/out"
echo PASSED
