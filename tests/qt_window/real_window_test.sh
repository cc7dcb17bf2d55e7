#!/usr/bin/env bash
# The real program on a real X server (Xvfb + openbox): a trace from the command line, Copy, a
# typed host with Enter, a screenshot, a close while idle and a close during a trace; the window
# answering while its trace command says nothing (Stop, close), a Stop in a trace's last second,
# Enter on the error box, Enter and an access key held down, a pasted host, and the window
# destroyed by another client.
# usage: real_window_test.sh PROGRAM QQWRY_BUILD FAKE_TRACERT FIXTURE_CSV ARTEFACT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 builder=$2 fake=$3 csv=$4 artefacts=$5

require_tools Xvfb xdotool xclip openbox import xset python3

xvfb_work real-window

# The program looks for its tracert and its database beside itself.
copy_program "$work" "$program" "$fake"
"$builder" "$csv" "$work/qqwry.dat" >/dev/null

xvfb_desktop "$work"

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

# Copies until the clipboard holds the expected list.
copy_expected() {
  local expected=$1
  copy_until "$work" cmp -s "$expected" && return 0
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
copy_expected "$work/expected-192"
import -frame -window "$wid" "$artefacts/real-window-trace.png" 2>/dev/null || true

# Copy took the focus when clicked; Alt+D gives it back to the host box with its text selected,
# the typed host replaces it, and Enter (pressed and released) starts the trace.
xdotool windowactivate --sync "$wid"
xdotool key alt+d
xdotool type --delay 20 127.0.0.1
xdotool key Return
copy_expected "$work/expected-127"
import -frame -window "$wid" "$artefacts/real-window-typed.png" 2>/dev/null || true

# Closing while idle ends the program at once.
xdotool windowactivate --sync "$wid" key alt+F4
wait_ended "idle"

# Closing during a trace: the close is refused until the trace has stopped, which now takes a
# moment only, then the program ends and its trace command is gone (a close that went ahead at
# once would leave the command running).
start slow.test
sleep 1.5
xdotool windowactivate --sync "$wid" key alt+F4
wait_ended "during a trace"

# --- The window during a trace ------------------------------------------------------------------
# The fake tracert logs its arguments and its process id for each run.
export FAKE_TRACERT_LOG=$work/runs FAKE_TRACERT_PIDS=$work/pids
: >"$work/runs"
: >"$work/pids"
crlf 'Tracert Stop!' >"$work/expected-stop"
command1() { xdotool mousemove --window "$wid" 368 458 click 1; }
runs() { wc -l <"$work/runs"; }
now_ms() { date +%s%3N; }

# The process id of trace command number $1 (from 1), once it has started.
child_pid() {
  for _ in $(seq 100); do
    local pid
    pid=$(sed -n "${1}p" "$work/pids")
    if [[ -n $pid ]]; then
      echo "$pid"
      return 0
    fi
    sleep 0.05
  done
  fail "trace command number $1 never started"
}

# Gone, or a zombie that only its parent's wait would clear.
process_over() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z ]]
}

# Waits up to $2 ms for process $1 to be over; gives the milliseconds it took.
over_within() {
  local pid=$1 limit=$2 start
  start=$(now_ms)
  while ! process_over "$pid"; do
    (($(now_ms) - start > limit)) && return 1
    sleep 0.02
  done
  echo $(($(now_ms) - start))
}

destroy_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
x11.XDestroyWindow(display, int(sys.argv[1]))
x11.XSync(display, 0)
x11.XCloseDisplay(display)
PY
}

# A pasted host keeps its first line only.
start
xdotool windowactivate --sync "$wid"
printf '127.0.0.1\nsecond line\r\nthird' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
clip_pid=$!
sleep 0.3
xdotool key ctrl+v Return
copy_expected "$work/expected-127"
kill "$clip_pid" 2>/dev/null || true
clip_pid=''
[[ $(cat "$work/runs") == "-d 127.0.0.1" ]] || fail "the pasted host reached tracert as: $(cat -A "$work/runs")"

# After that completed trace, one whose command writes nothing: Stop does not wait for the command
# (which would say nothing for 20 s), the command is gone, and "Tracert Stop!" is the list. How
# long it took is printed, not checked (a busy machine may be slow); tests/bench/stop_latency.sh
# measures it against its goal of a second.
xdotool windowactivate --sync "$wid"
xdotool key alt+d
xdotool type --delay 20 silent.test
xdotool key Return
silent=$(child_pid 2)
sleep 1
command1
took=$(over_within "$silent" 10000) || fail "Stop against a silent command: it still ran after 10 s"
echo "Stop against a silent command: its command ended after $took ms"
copy_expected "$work/expected-stop"

# Enter held down for 8 s, with the X server repeating it, starts one trace.
xset r on
xdotool windowactivate --sync "$wid"
xdotool key alt+d
xdotool keydown a
sleep 1.5
xdotool keyup a
xdotool key ctrl+a ctrl+c
sleep 0.2
held=$(xclip -o -selection clipboard 2>/dev/null | tr -cd a | wc -c)
((held > 3)) || fail "the X server sent no key repeats (a held 'a' typed $held)"
xdotool type --delay 20 127.0.0.1
before=$(runs)
xdotool keydown Return
sleep 8
xdotool keyup Return
copy_expected "$work/expected-127"
sleep 1.5
(($(runs) == before + 1)) || fail "Enter held for 8 s started $(($(runs) - before)) traces"
# Alt+T held, and Enter held on the focused Trace button, press Trace once as well, though the
# trace ends while the key is still down.
for held in alt+t Return; do
  xdotool windowactivate --sync "$wid" key alt+d
  [[ $held == Return ]] && xdotool key Tab
  before=$(runs)
  xdotool keydown "$held"
  sleep 5
  # The letter goes up before Alt, as fingers let go of a chord: with Alt released first, the
  # server's repeats of the still-held letter would type it into the host box.
  for key in $(tr '+' '\n' <<<"$held" | tac); do xdotool keyup "$key"; done
  copy_expected "$work/expected-127"
  sleep 1.5
  (($(runs) == before + 1)) || fail "$held held for 5 s started $(($(runs) - before)) traces"
done
xdotool windowactivate --sync "$wid" key alt+F4
wait_ended "idle, after the held keys"

# A Stop in the last second of a trace (the command has written it all and ended) is a Stop: the
# command runs once, and the trace stands complete. By mouse, then by its access key.
for how in click alt+s; do
  : >"$work/runs"
  : >"$work/pids"
  start 192.0.2.9
  child=$(child_pid 1)
  for _ in $(seq 100); do process_over "$child" && break; sleep 0.02; done
  sleep 0.2
  if [[ $how == click ]]; then
    command1
  else
    xdotool windowactivate --sync "$wid" key alt+s
  fi
  copy_expected "$work/expected-192"
  sleep 1.5
  (($(runs) == 1)) || fail "a Stop ($how) in the last second ran the trace $(runs) times"
  xdotool windowactivate --sync "$wid" key alt+F4
  wait_ended "after a Stop ($how) in the last second"
done

# A close while the command writes nothing ends the program, and the command, without waiting for
# the command (the time it took is printed, as above).
: >"$work/pids"
start silent.test
silent=$(child_pid 1)
sleep 1
# The window manager's activation is no part of the close: the clock starts at the key.
xdotool windowactivate --sync "$wid"
start_ms=$(now_ms)
xdotool key alt+F4
for _ in $(seq 500); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.02; done
took=$(($(now_ms) - start_ms))
((took <= 10000)) || fail "a close against a silent command took $took ms"
echo "Close against a silent command: the program ended after $took ms"
wait_ended "a close against a silent command"
process_over "$silent" || fail "the silent command outlived the program"

# The window destroyed by another client: the program ends, during a trace (with its command)
# and while idle.
: >"$work/pids"
start silent.test
silent=$(child_pid 1)
sleep 1
destroy_window "$wid" || fail "could not destroy the window"
wait_ended "the window destroyed during a trace"
process_over "$silent" || fail "the silent command outlived the destroyed window"
start
destroy_window "$wid" || fail "could not destroy the window"
wait_ended "the window destroyed while idle"

# Enter on the message box of a failed start closes the box and starts nothing: one window stays.
mkdir "$work/alone"
cp "$work/tracert-location" "$work/qqwry.dat" "$work/alone/"
PATH=/nonexistent "$work/alone/tracert-location" 127.0.0.1 2>"$work/program.log" &
app_pid=$!
window_wait || fail "no window appeared"
for _ in $(seq 100); do
  (($(xdotool search --onlyvisible --name '^Tracert$' | wc -l) == 2)) && break
  sleep 0.1
done
wid='' box=''
for id in $(xdotool search --onlyvisible --name '^Tracert$'); do
  # The form is 7200 twips square, 480 pixels at 96 dots per inch; the box is smaller.
  if xdotool getwindowgeometry "$id" | grep -q 'Geometry: 480x480'; then wid=$id; else box=$id; fi
done
[[ -n $wid ]] || fail "the window was not found beside the message box"
[[ -n $box ]] || fail "the failed start showed no message box"
xdotool windowactivate --sync "$box"
xdotool keydown Return
sleep 0.15
xdotool keyup Return
sleep 3
windows=$(xdotool search --onlyvisible --name '^Tracert$' | wc -l)
((windows == 1)) || fail "Enter on the error box left $windows windows"
xdotool windowactivate --sync "$wid" key alt+F4
wait_ended "after Enter on the error box"

echo "real window test passed; screenshots in $artefacts"
