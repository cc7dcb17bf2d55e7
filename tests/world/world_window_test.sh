#!/usr/bin/env bash
# The real program, installed as the package lays it out (lib/tracert-location beside
# share/tracert-location), traces with no qqwry.dat anywhere: the hops show the countries and
# autonomous systems of the bundled world database, made from a libloc database the test writes.
# Then a qqwry.dat of the user's, in the directory the program starts from, is found first.
# usage: world_window_test.sh PROGRAM QQWRY_BUILD WRITE_LIBLOC_FIXTURE FAKE_TRACERT ARTEFACT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 builder=$2 fixture=$3 fake=$4 artefacts=$5

require_tools Xvfb xdotool xclip import

make_work world-window
XVFB_PID='' app_pid=''
stop_all() {
  for pid in $app_pid $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
at_exit stop_all

lib=$work/usr/lib/tracert-location
share=$work/usr/share/tracert-location
mkdir -p "$lib" "$share" "$work/home" "$artefacts"
cp "$program" "$lib/tracert-location"
cp "$fake" "$lib/tracert"
chmod +x "$lib/tracert"
# libloc's writer leaks what the fixture adds to it (see lsan.supp); a sanitizer build would say so.
ASAN_OPTIONS=detect_leaks=0 "$fixture" "$work/location.db" || fail "could not write the libloc database"
"$builder" --from-libloc "$work/location.db" "$share/qqwry-world.dat" >/dev/null ||
  fail "could not convert the libloc database"
find "$work" -name qqwry.dat | grep -q . && fail "a qqwry.dat lies in the test's tree"

xvfb_start "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb

# Starts the program from the directory given; the list it copies goes into $work/list.
trace_from() {
  local from=$1
  (cd "$from" && exec "$lib/tracert-location" world.test) 2>"$work/program.log" &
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

# Every hop ends in the location of its address; the last line names the target and its own.
expect_line() {
  grep -qE "$1" "$work/list" || {
    cat "$work/list" >&2
    fail "no line matches: $1"
  }
}

trace_from "$work/home"
import -window "$WID" "$artefacts/world-window.png" 2>/dev/null || true
expect_line '^  1 .* 192\.168\.1\.1 +Private use \(RFC 1918, 192\.168\.0\.0/16\)$'
expect_line '^  2 .* 8\.8\.8\.8 +United States \(anycast\) AS15169 GOOGLE$'
expect_line '^  3 .* 193\.0\.14\.129 +Netherlands AS25152 RIPE NCC$'
expect_line '^  4 .* 9\.9\.9\.9 +Switzerland \(anycast\) AS19281 QUAD9-AS-1$'
expect_line '^Trace complete\.  9\.9\.9\.9  Switzerland \(anycast\) AS19281 QUAD9-AS-1$'
close_window

# The user's own file in the directory the program starts from wins over the bundled one.
printf '8.8.8.0,8.8.8.255,Mine,\n' >"$work/mine.csv"
"$builder" --utf8 "$work/mine.csv" "$work/home/qqwry.dat" >/dev/null || fail "qqwry-build"
trace_from "$work/home"
expect_line '^  2 .* 8\.8\.8\.8 +Mine$'
expect_line '^  3 .* 193\.0\.14\.129 *$'
close_window

echo "world window test passed; screenshot in $artefacts"
