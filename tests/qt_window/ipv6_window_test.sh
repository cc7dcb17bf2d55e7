#!/usr/bin/env bash
# The real program shows the locations of an IPv6 trace: the fake tracert prints public IPv6
# addresses (nothing is sent), and a companion file in the directory the program starts from
# names their networks. Without that file the same trace shows no locations and nothing else
# changes.
# usage: ipv6_window_test.sh PROGRAM WRITE_IPV6_COMPANION FAKE_TRACERT FIXTURE6_CSV ARTEFACT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 builder=$2 fake=$3 csv=$4 artefacts=$5

require_tools Xvfb xdotool xclip import

work=$(mktemp -d "${TMPDIR:-/tmp}/ipv6-window-XXXXXX")
XVFB_PID='' app_pid=''
cleanup() {
  for pid in $app_pid $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  if [[ -s $work/program.log ]]; then
    echo "--- the program's standard error:" >&2
    head -40 "$work/program.log" >&2
  fi
  echo "FAILED: $*" >&2
  exit 1
}

mkdir -p "$work/program" "$work/home" "$artefacts"
cp "$program" "$work/program/tracert-location"
cp "$fake" "$work/program/tracert"
chmod +x "$work/program/tracert"
"$builder" "$csv" "$work/home/qqwry6.dat" || fail "cannot write the companion file"

xvfb_start "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb

# Starts the program from the home directory; the list it copies goes into $work/list.
trace() {
  (cd "$work/home" && exec "$work/program/tracert-location" world6.test) 2>"$work/program.log" &
  app_pid=$!
  window_wait || fail "no window appeared"
  copy_completed "$work" || fail "the trace never completed in the window"
}

close_window() {
  xdotool key --window "$WID" alt+F4 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=''
}

expect_line() {
  grep -qE "$1" "$work/list" || {
    cat "$work/list" >&2
    fail "no line matches: $1"
  }
}

trace
import -window "$WID" "$artefacts/ipv6-window.png" 2>/dev/null || true
expect_line '^Tracing route to world6\.test \[2001:4860:4860::8888\] *$'
expect_line '^  1 .* fe80::1 +$'
expect_line '^  2 .* 2a00:1450:4001:80b::200e +Ireland AS15169 Google$'
expect_line '^  3 .* 2001:67c:2e8:22::c100:68b +Netherlands AS3333 RIPE NCC$'
expect_line '^  4 .* 2001:4860:4860::8888 +United States AS15169 Google$'
expect_line '^Trace complete\.  2001:4860:4860::8888  United States AS15169 Google$'
close_window

rm "$work/home/qqwry6.dat"
trace
expect_line '^  2 .* 2a00:1450:4001:80b::200e +$'
expect_line '^  4 .* 2001:4860:4860::8888 +$'
# The destination is named only when it has a location, as for IPv4.
expect_line '^Trace complete\. +$'
close_window

echo "IPv6 window test passed; screenshot in $artefacts"
