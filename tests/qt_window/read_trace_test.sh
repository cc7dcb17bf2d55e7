#!/usr/bin/env bash
# Traces made elsewhere in the real window on a real X server (Xvfb + openbox), as a user brings
# them in: tracert text pasted onto the list with Ctrl+V, a file of three RIPE Atlas results
# opened with Ctrl+O through the file dialog, stepped through with Ctrl+PgDn and chosen from the
# list's menu, and text in no known format pasted, which a message answers. The window's title
# names the trace shown; the list is read back with Copy (Alt+C) and xclip.
# usage: read_trace_test.sh PROGRAM FAKE_TRACERT WORLD_WRITER FIXTURES ARTEFACT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 fake=$2 writer=$3 fixtures=$4 artefacts=$5

require_tools Xvfb xdotool xclip openbox import python3 perl
perl -MMaxMind::DB::Writer::Tree -e 1 2>/dev/null || { echo "SKIPPED: no MaxMind DB writer"; exit 77; }

xvfb_work read-trace

copy_program "$work" "$program" "$fake"
perl "$writer" "$work/tracert-location-world.mmdb"
cp "$fixtures/probes.json" "$work/probes.json"

xvfb_desktop "$work"
mkdir -p "$artefacts"

"$work/tracert-location" 2>"$work/program.log" &
app_pid=$!
window_wait || { cat "$work/program.log" >&2; fail "no window appeared"; }
wid=$WID

# Waits until the window's title matches the extended REGEX: it names the trace shown.
title_wait() {
  local title=''
  for _ in $(seq 100); do
    title=$(xdotool getwindowname "$wid" 2>/dev/null) || true
    [[ $title =~ $1 ]] && return 0
    sleep 0.1
  done
  echo "the title is: $title" >&2
  return 1
}

# The list as Copy copies it, without CRs, in $work/list.
copy_list() {
  printf 'stale' | xclip -selection clipboard
  xdotool windowactivate --sync "$wid" key alt+c
  for _ in $(seq 50); do
    xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$work/list" || true
    [[ $(head -c 5 "$work/list") != stale ]] && return 0
    sleep 0.1
  done
  return 1
}

# Text into the clipboard, then Ctrl+V on the list.
paste_on_list() {
  printf '%s' "$1" | xclip -selection clipboard
  xdotool windowactivate --sync "$wid"
  xdotool mousemove --window "$wid" 100 80 click 1
  xdotool key ctrl+v
}

# Paste: the English tracert text, shown as if it had been traced, the target's place at the end.
paste_on_list "$(cat "$fixtures/tracert.txt")"
title_wait '^Tracert - trace 1 of 1: Trace 1 to route\.test$' || fail "the pasted trace is not shown"
copy_list || fail "Copy copied nothing"
expect_line '^Tracing route to route\.test \[8\.8\.8\.8\]'
expect_line '^  2     4 ms     4 ms     5 ms  61\.148\.143\.1 +Beijing'
expect_line '^Trace complete\.  8\.8\.8\.8  Mountain View, California, United States'
grep -q 'Tracert Stop!' "$work/list" && fail "a read trace was taken for a stopped one"

# Open: the file dialog, the file's name typed into it.
xdotool windowactivate --sync "$wid" key ctrl+o
window_wait 'Open trace' dialog || fail "no open dialog appeared"
xdotool windowactivate --sync "$dialog"
xdotool type --delay 10 "$work/probes.json"
xdotool key Return
title_wait '^Tracert - trace 1 of 3: Probe 11 from 61\.148\.143\.20 \(Beijing.*\) to dns\.test$' ||
  fail "the first of the file's traces is not shown"
copy_list || fail "Copy copied nothing"
expect_line '61\.148\.143\.1 +Beijing'
expect_line '72\.14\.215\.85 +Mountain View'
import -window root "$artefacts/read-trace-window.png" 2>/dev/null || true
# The map draws the read route as it draws a traced one.
xdotool windowactivate --sync "$wid" key ctrl+m
window_wait 'Route map' map || fail "the route map did not open"
import -window root "$artefacts/read-trace-map.png" 2>/dev/null || true
xdotool windowactivate --sync "$map" key alt+F4

# Ctrl+PgDn steps to the next trace.
xdotool windowactivate --sync "$wid" key ctrl+Next
title_wait '^Tracert - trace 2 of 3: Probe 12 ' || fail "Ctrl+PgDn did not step to the next trace"
copy_list || fail "Copy copied nothing"
expect_line '219\.158\.97\.30 +Guangzhou'

# "Choose trace..." from the list's menu: the last one, by the keyboard.
xdotool windowactivate --sync "$wid"
xdotool mousemove --window "$wid" 100 80 click 3
for _ in $(seq 50); do
  xdotool search --onlyvisible --class tracert-location 2>/dev/null | grep -qv "^$wid\$" && break
  sleep 0.1
done
xdotool key h
window_wait 'Choose trace' chooser || fail "no chooser appeared"
xdotool windowactivate --sync "$chooser" key End Return
title_wait '^Tracert - trace 3 of 3: Probe 13 from 2a00:1450:4001::20 \(Frankfurt' ||
  fail "the chosen trace is not shown"

# Text in no known format: a message says so, and the list keeps the trace it showed.
paste_on_list $'hello, world\r\nnothing to see\r\n'
window_wait 'Tracert' message || fail "no message appeared"
# Its text is the unit tests' to check (Qt's message box copies nothing here); it is in the picture.
import -window root "$artefacts/read-trace-message.png" 2>/dev/null || true
xdotool windowactivate --sync "$message"
xdotool key Return
title_wait '^Tracert - trace 3 of 3: Probe 13 ' || fail "the list lost the trace it showed"

xdotool windowactivate --sync "$wid" key alt+F4
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
app_pid=''
finish
