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

copy_completed "$work" || fail "the trace never completed in the window"
topo_check_demo_list "$work/list"

cat "$work/list"
echo "window trace across the test path passed"
