#!/usr/bin/env bash
# The whole program end to end: the window, started in a namespace of a routed test path, traces
# the target with the real tracert and the demo database beside it; the copied list must show the
# location of every hop's documentation range and name the target with its location.
# usage: window_trace_test.sh PROGRAM TRACERT DEMO_DATABASE
set -euo pipefail
program=$1 tracert=$2 database=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/topology.sh"
. "$here/../support/xvfb.sh"

require_tools Xvfb xdotool xclip setpriv
if ! why=$(topo_available); then
  echo "SKIPPED: $why"
  exit 77
fi

prefix="trw$$"
make_work window-trace
XVFB_PID=''
stop_all() {
  topo_down "$prefix" 2>/dev/null || true
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null || true
}
at_exit stop_all

# The program finds its tracert and its database beside itself; the user nobody must read them.
copy_for_nobody "$work" "$program" tracert-location "$tracert" tracert "$database" qqwry.dat

topo_up "$prefix" || fail "could not build the test path"

xvfb_start "$work" || fail "Xvfb did not start"

# The X server's socket is a file, so the window in the client namespace reaches it.
ip netns exec "$TOPO_CLIENT" setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" \
  "$work/tracert-location" "$TOPO_TARGET" >"$work/program.log" 2>&1 &
TOPO_PIDS+=($!)

window_wait || fail "no window appeared"

# The location text of each address, from the demo ranges: country and area joined.
location_of() {
  case $1 in
    198.51.100.*) echo 'Documentation (TEST-NET-2, RFC 5737, 198.51.100.0/24)' ;;
    203.0.113.*) echo 'Documentation (TEST-NET-3, RFC 5737, 203.0.113.0/24)' ;;
  esac
}
expected_lines=$((1 + ${#TOPO_HOPS[@]} + 1))

copy_completed "$work" || fail "the trace never completed in the window"
[[ $(wc -l <"$work/list") == "$expected_lines" ]] || { cat -A "$work/clipboard" >&2; fail "expected $expected_lines entries"; }

pad() { printf '%*s' $((15 - ${#1})) ''; }
header=$(sed -n 1p "$work/list")
[[ $header == "Tracing route to $TOPO_TARGET over a maximum of 30 hops$(pad '')" ]] ||
  fail "header entry: [$header]"
for i in "${!TOPO_HOPS[@]}"; do
  address=${TOPO_HOPS[$i]}
  entry=$(sed -n "$((i + 2))p" "$work/list")
  hop=$(printf '%3d' $((i + 1)))
  [[ $entry == "$hop "* ]] || fail "entry $((i + 1)) is not hop $((i + 1)): [$entry]"
  [[ $entry == *"  $address $(pad "$address")$(location_of "$address")" ]] ||
    fail "entry $((i + 1)) does not end in $address and its location: [$entry]"
done
final=$(sed -n "${expected_lines}p" "$work/list")
[[ $final == "Trace complete.  $TOPO_TARGET  $(location_of "$TOPO_TARGET")" ]] || fail "final entry: [$final]"

cat "$work/list"
echo "window trace across the test path passed"
