#!/usr/bin/env bash
# The real program on a real X server (Xvfb + openbox): a trace from the command line, Copy, a
# typed host with Enter, a screenshot, a close while idle and a close during a trace.
# usage: real_window_test.sh PROGRAM QQWRY_BUILD FAKE_TRACERT FIXTURE_CSV ARTEFACT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 builder=$2 fake=$3 csv=$4 artefacts=$5

require_tools Xvfb xdotool xclip openbox import

work=$(mktemp -d "${TMPDIR:-/tmp}/real-window-XXXXXX")
XVFB_PID='' wm_pid='' app_pid=''
cleanup() {
  for pid in $app_pid $wm_pid $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  if [[ -s $work/program.log ]]; then
    echo "--- the program's standard error:" >&2
    head -60 "$work/program.log" >&2
  fi
  echo "FAILED: $*" >&2
  exit 1
}

# The program looks for its tracert and its database beside itself.
cp "$program" "$work/tracert-location"
cp "$fake" "$work/tracert"
chmod +x "$work/tracert"
"$builder" "$csv" "$work/qqwry.dat" >/dev/null

xvfb_start "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

mkdir -p "$artefacts"
crlf() { printf '%s\r\n' "$@"; }
pad() { printf '%s%*s%s' "$1" "$2" '' "${3:-}"; }
crlf "$(pad 'Tracing route to 192.0.2.9 over a maximum of 30 hops' 15)" \
  "$(pad '  1    <1 ms    <1 ms    <1 ms  198.51.100.2 ' 3 DocNetTwo)" \
  "$(pad '  2     *        *        *     Request timed out.' 10)" \
  "$(pad '  3     5 ms     4 ms     6 ms  192.0.2.9 ' 6 DocNetOne)" \
  'Trace complete.  192.0.2.9  DocNetOne' >"$work/expected-192"
crlf "$(pad 'Tracing route to 127.0.0.1 over a maximum of 30 hops' 15)" \
  "$(pad '  1    <1 ms    <1 ms    <1 ms  127.0.0.1 ' 6 LoopbackHost)" \
  'Trace complete.  127.0.0.1  LoopbackHost' >"$work/expected-127"

start() {
  "$work/tracert-location" "$@" 2>"$work/program.log" &
  app_pid=$!
  window_wait || fail "no window appeared"
  wid=$WID
}

# Clicks Copy (disabled while a trace runs) until the clipboard holds the expected list.
copy_until() {
  local expected=$1
  for _ in $(seq 60); do
    xdotool mousemove --window "$wid" 444 458 click 1
    sleep 0.1
    if xclip -o -selection clipboard >"$work/clipboard" 2>/dev/null &&
      cmp -s "$work/clipboard" "$expected"; then
      return 0
    fi
    sleep 0.2
  done
  echo "--- clipboard:" >&2
  cat -A "$work/clipboard" >&2 || true
  fail "the copied list never matched $(basename "$expected")"
}

wait_ended() {
  local status=0
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after the close ($1)"
  wait "$app_pid" || status=$?
  app_pid=''
  [[ $status == 0 ]] || fail "the program ended with status $status ($1)"
  sleep 0.3
  if pgrep -f "$work/" >/dev/null; then
    pgrep -af "$work/" >&2
    fail "a child of the program was left running ($1)"
  fi
}

# A host on the command line: the trace starts at once.
start 192.0.2.9
copy_until "$work/expected-192"
import -frame -window "$wid" "$artefacts/real-window-trace.png" 2>/dev/null || true

# Copy took the focus when clicked; Alt+D gives it back to the host box with its text selected,
# the typed host replaces it, and Enter (pressed and released) starts the trace.
xdotool windowactivate --sync "$wid"
xdotool key alt+d
xdotool type --delay 20 127.0.0.1
xdotool key Return
copy_until "$work/expected-127"
import -frame -window "$wid" "$artefacts/real-window-typed.png" 2>/dev/null || true

# Closing while idle ends the program at once.
xdotool windowactivate --sync "$wid" key alt+F4
wait_ended "idle"

# Closing during a trace: the window stays until the trace has stopped, then the program ends
# and its trace command is gone.
start slow.test
sleep 1.5
xdotool windowactivate --sync "$wid" key alt+F4
sleep 0.2
xdotool search --onlyvisible --name '^Tracert$' >/dev/null || fail "the close during a trace was not refused"
wait_ended "during a trace"

echo "real window test passed; screenshots in $artefacts"
