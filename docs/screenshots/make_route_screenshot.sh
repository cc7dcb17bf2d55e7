#!/usr/bin/env bash
# Makes docs/screenshots/route-linux.png, the README's picture: the window of a build, under a
# private X server, showing a route from Beijing to 8.8.8.8 located by the bundled world data.
# The route comes from a stand-in trace command that prints public addresses (nothing is sent).
# usage: docs/screenshots/make_route_screenshot.sh [BUILD_DIR]   (default build/, linux preset)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
. "$top/tests/support/xvfb.sh"
require_tools Xvfb xdotool xclip import openbox

xvfb_work route-screenshot

cp "$build/bin/tracert-location" "$work/"
cp "$build/bin/qqwry-world.dat" "$work/"
# The window runs `tracert -d HOST` beside itself and reads its output as it comes.
cat >"$work/tracert" <<'SCRIPT'
#!/bin/bash
printf '\r\nTracing route to %s over a maximum of 30 hops\r\n\r\n' "${!#}"
while IFS= read -r hop; do
  sleep 0.1
  printf '%s \r\n' "$hop"
done <<'ROUTE'
  1    <1 ms    <1 ms    <1 ms  192.168.1.1
  2     2 ms     1 ms     2 ms  123.112.64.1
  3     4 ms     4 ms     5 ms  61.148.143.1
  4     5 ms     4 ms     5 ms  124.65.194.49
  5     6 ms     5 ms     6 ms  202.96.12.25
  6    31 ms    30 ms    31 ms  219.158.4.178
  7    38 ms    37 ms    38 ms  219.158.97.30
  8    45 ms    44 ms    46 ms  72.14.215.85
  9    44 ms    45 ms    44 ms  108.170.241.97
 10    45 ms    44 ms    45 ms  142.251.64.173
 11    45 ms    44 ms    44 ms  8.8.8.8
ROUTE
printf '\r\nTrace complete.\r\n'
SCRIPT
chmod +x "$work/tracert"

xvfb_desktop "$work"
(cd "$work" && HOME="$work" QT_QPA_PLATFORM=xcb exec ./tracert-location 8.8.8.8) \
  2>"$work/program.log" &
app_pid=$!
window_wait || { xdotool search --name . getwindowname %@ >&2 || true; fail "no window appeared"; }
copy_completed "$work" || fail "the trace never completed in the window"
grep -q 'Mountain View' "$work/list" || fail "no city in the list (is qqwry-world.dat the real data?)"
# Copy took the focus; give it to the list, below its entries, so that no button shows a focus frame.
xdotool mousemove --window "$WID" 200 380 click 1
sleep 0.5
import -frame -window "$WID" "$top/docs/screenshots/route-linux.png"
echo "written: docs/screenshots/route-linux.png"
