#!/usr/bin/env bash
# The route statistics on a real X server (Xvfb + openbox), as a user reaches them: a host typed
# into the box, Ctrl+R, the "Route statistics" window filling round after round with the watch of
# 127.0.0.1 (read by its Copy, the clipboard read with xclip), a screenshot, then the main
# window closed: the program ends, and with it the watch's thread and socket.
# usage: route_statistics_test.sh PROGRAM FAKE_TRACERT ARTEFACT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 fake=$2 artefacts=$3

require_tools Xvfb xdotool xclip openbox import

xvfb_work route-statistics
copy_program "$work" "$program" "$fake"
xvfb_desktop "$work"
mkdir -p "$artefacts"

"$work/tracert-location" 2>"$work/program.log" &
app_pid=$!
window_wait || fail "no window appeared"
wid=$WID
xdotool windowactivate --sync "$wid"
xdotool type --delay 10 127.0.0.1
xdotool key ctrl+r
window_wait 'Route statistics' stats || fail "Ctrl+R opened no Route statistics window"

# Copy by its access key, until the table it copies tells of two rounds with hop 1 answering.
rounds_copied() {
  xdotool windowactivate --sync "$stats" key alt+c
  xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$work/table" || true
  grep -qE '^ *1 +127\.0\.0\.1 ' "$work/table" && grep -qE '(^|[^0-9])([2-9]|[1-9][0-9]+) rounds' "$work/table"
}
for _ in $(seq 100); do
  rounds_copied && break
  sleep 0.2
done
rounds_copied || { cat "$work/table" >&2; fail "the copied table never showed hop 1 over two rounds"; }
grep -q 'Loss %' "$work/table" || fail "the copied table has no column titles"
import -window root "$artefacts/route-statistics.png" 2>/dev/null || true

# Its threads while the watch runs: the main one and the watch's at least.
threads=$(ls "/proc/$app_pid/task" | wc -l)
((threads >= 2)) || fail "the program runs $threads threads during a watch"

xdotool windowactivate --sync "$wid" key alt+F4
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "closing the main window did not end the program"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=''
finish
