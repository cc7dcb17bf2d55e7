#!/usr/bin/env bash
# The real program shows the locations of an IPv6 trace: the fake tracert prints public IPv6
# addresses (nothing is sent), and a GeoLite2 City file of the user's in the directory the program
# starts from names their networks and the link-local range. Without that file the same trace
# shows no locations and nothing else changes.
# usage: ipv6_window_test.sh PROGRAM FAKE_TRACERT CITY_MMDB ARTEFACT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 fake=$2 city=$3 artefacts=$4

require_tools Xvfb xdotool xclip import

xvfb_work ipv6-window

mkdir -p "$work/program" "$work/home" "$artefacts"
copy_program "$work/program" "$program" "$fake"
cp "$city" "$work/home/GeoLite2-City.mmdb"

xvfb_start "$work" || fail "Xvfb did not start"

# Starts the program from the home directory; the list it copies goes into $work/list.
trace() {
  (cd "$work/home" && exec "$work/program/tracert-location" world6.test) 2>"$work/program.log" &
  app_pid=$!
  window_wait || fail "no window appeared"
  copy_completed "$work" || fail "the trace never completed in the window"
}

trace
import -window "$WID" "$artefacts/ipv6-window.png" 2>/dev/null || true
expect_line '^Tracing route to world6\.test \[2001:4860:4860::8888\] *$'
expect_line '^  1 .* fe80::1 +Link local \(RFC 4291, fe80::/10\)$'
expect_line '^  2 .* 2a00:1450:4001:80b::200e +Zürich, Zurich, Switzerland$'
expect_line '^  3 .* 2001:67c:2e8:22::c100:68b +Amsterdam, North Holland, Netherlands AS3333 RIPE NCC$'
expect_line '^  4 .* 2001:4860:4860::8888 +Mountain View, California, United States AS15169 Google LLC$'
expect_line '^Trace complete\.  2001:4860:4860::8888  Mountain View, California, United States AS15169 Google LLC$'
close_window

rm "$work/home/GeoLite2-City.mmdb"
trace
expect_line '^  1 .* fe80::1 +$'
expect_line '^  2 .* 2a00:1450:4001:80b::200e +$'
expect_line '^  4 .* 2001:4860:4860::8888 +$'
# The destination is named only when it has a location, as for IPv4.
expect_line '^Trace complete\. +$'
close_window

echo "IPv6 window test passed; screenshot in $artefacts"
