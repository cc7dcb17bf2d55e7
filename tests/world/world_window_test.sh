#!/usr/bin/env bash
# The real program, installed as the package lays it out (lib/tracert-location beside
# share/tracert-location), traces with no qqwry.dat anywhere: the hops show the locations and
# autonomous systems of the bundled world file (tracert-location-world.mmdb), written by
# qqwry-build --world-mmdb from source files the test writes: a libloc database (countries), or
# MaxMind DB city data of both families and AS CSVs (city, state, country), which place the hops of
# an IPv6 trace too. Then a qqwry.dat of the user's, in the directory the program starts from,
# gives the IPv4 hops their texts.
# usage: world_window_test.sh PROGRAM QQWRY_BUILD FAKE_TRACERT ARTEFACT_DIR libloc WRITE_LIBLOC_FIXTURE
#        world_window_test.sh PROGRAM QQWRY_BUILD FAKE_TRACERT ARTEFACT_DIR mmdb WRITE_MMDB.pl
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 builder=$2 fake=$3 artefacts=$4 source=$5 fixture=$6

require_tools Xvfb xdotool xclip import

xvfb_work world-window

lib=$work/usr/lib/tracert-location
share=$work/usr/share/tracert-location
mkdir -p "$lib" "$share" "$work/home" "$artefacts"
copy_program "$lib" "$program" "$fake"
if [[ $source == libloc ]]; then
  # libloc's writer leaks what the fixture adds to it (see lsan.supp); a sanitizer build would say so.
  ASAN_OPTIONS=detect_leaks=0 "$fixture" "$work/location.db" ||
    fail "could not write the libloc database"
  "$builder" --world-mmdb --from-libloc "$work/location.db" \
    "$share/tracert-location-world.mmdb" >/dev/null || fail "could not convert the libloc database"
else
  perl "$fixture" flat "$work/city.mmdb" || fail "could not write the city file"
  printf '%s\n' 8.8.8.0,8.8.8.255,15169,Google\ LLC 9.9.9.0,9.9.9.255,19281,Quad9 \
    193.0.14.0,193.0.15.255,25152,RIPE\ NCC >"$work/asn.csv"
  perl "$fixture" ipv6 "$work/city6.mmdb" || fail "could not write the IPv6 city file"
  printf '%s\n' 2001:4860::,2001:4860:ffff:ffff:ffff:ffff:ffff:ffff,15169,Google\ LLC \
    2a00:1450::,2a00:1457:ffff:ffff:ffff:ffff:ffff:ffff,15169,Google\ LLC >"$work/asn6.csv"
  "$builder" --world-mmdb --city "$work/city.mmdb" --city "$work/city6.mmdb" \
    --asn "$work/asn.csv" --asn "$work/asn6.csv" "$share/tracert-location-world.mmdb" \
    >/dev/null || fail "could not write the world file"
fi
find "$work" -name qqwry.dat | grep -q . && fail "a qqwry.dat lies in the test's tree"

xvfb_start "$work" || fail "Xvfb did not start"

# Starts the program from the directory given; the list it copies goes into $work/list.
trace_from() {
  local from=$1 target=${2:-world.test}
  (cd "$from" && exec "$lib/tracert-location" "$target") 2>"$work/program.log" &
  app_pid=$!
  window_wait || fail "no window appeared"
  copy_completed "$work" || fail "the trace never completed in the window"
}

# Every hop ends in the location of its address; the last line names the target and its own.
trace_from "$work/home"
import -window "$WID" "$artefacts/world-window-$source.png" 2>/dev/null || true
expect_line '^  1 .* 192\.168\.1\.1 +Private use \(RFC 1918, 192\.168\.0\.0/16\)$'
if [[ $source == libloc ]]; then
  expect_line '^  2 .* 8\.8\.8\.8 +United States AS15169 GOOGLE$'
  expect_line '^  3 .* 193\.0\.14\.129 +Netherlands AS25152 RIPE NCC$'
  expect_line '^  4 .* 9\.9\.9\.9 +Switzerland AS19281 QUAD9-AS-1$'
  expect_line '^Trace complete\.  9\.9\.9\.9  Switzerland AS19281 QUAD9-AS-1$'
else
  expect_line '^  2 .* 8\.8\.8\.8 +Mountain View, California, United States AS15169 Google LLC$'
  expect_line '^  3 .* 193\.0\.14\.129 +Amsterdam, North Holland, Netherlands AS25152 RIPE NCC$'
  expect_line '^  4 .* 9\.9\.9\.9 +Zürich, Zurich, Switzerland AS19281 Quad9$'
  expect_line '^Trace complete\.  9\.9\.9\.9  Zürich, Zurich, Switzerland AS19281 Quad9$'
fi
close_window

if [[ $source == mmdb ]]; then
  # An IPv6 trace (the fake prints public IPv6 addresses; nothing is sent) over the same file.
  trace_from "$work/home" world6.test
  import -window "$WID" "$artefacts/world-window-ipv6.png" 2>/dev/null || true
  expect_line '^  1 .* fe80::1 +Link local \(RFC 4291, fe80::/10\)$'
  expect_line '^  2 .* 2a00:1450:4001:80b::200e +Zürich, Zurich, Switzerland AS15169 Google LLC$'
  expect_line '^  3 .* 2001:67c:2e8:22::c100:68b +$'
  expect_line '^  4 .* 2001:4860:4860::8888 +Ashburn, Virginia, United States AS15169 Google LLC$'
  expect_line '^Trace complete\.  2001:4860:4860::8888  Ashburn, Virginia, United States AS15169 Google LLC$'
  close_window
fi

# The user's own qqwry.dat in the directory the program starts from gives the IPv4 hops their
# texts: where it has no range, none.
printf '8.8.8.0,8.8.8.255,Mine,\n' >"$work/mine.csv"
"$builder" --utf8 "$work/mine.csv" "$work/home/qqwry.dat" >/dev/null || fail "qqwry-build"
trace_from "$work/home"
expect_line '^  2 .* 8\.8\.8\.8 +Mine$'
expect_line '^  3 .* 193\.0\.14\.129 *$'
close_window

echo "world window test passed; screenshot in $artefacts"
