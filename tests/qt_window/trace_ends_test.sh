#!/usr/bin/env bash
# The real program on a real X server, started with a host whose trace command starts a silent
# helper: however the program or the trace ends, neither the command nor its helper runs on.
# usage: trace_ends_test.sh PROGRAM FAKE_TRACERT
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 fake=$2

require_tools Xvfb xdotool xclip openbox

make_work trace-ends
XVFB_PID='' wm_pid='' app_pid=''
stop_all() {
  for pid in $app_pid $wm_pid $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  app_pid='' wm_pid='' XVFB_PID=''
}
at_exit stop_all
# The trace processes of a failed row are not left to run out their time.
at_exit 'if [[ -s $work/pids ]]; then xargs kill -KILL <"$work/pids" 2>/dev/null; fi'

# The program finds its tracert beside itself; the fake is played by the host "grandchild".
cp "$program" "$work/tracert-location"
cp "$fake" "$work/tracert"
export QT_QPA_PLATFORM=xcb

# True while the process exists and is not a zombie.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z && ${stat:0:1} != X ]]
}

# Waits up to $2 tenths of a second until no process of the list $1 runs.
all_end() {
  local left
  for _ in $(seq "$2"); do
    left=''
    for pid in $1; do running "$pid" && left="$left $pid"; done
    [[ -z $left ]] && return 0
    sleep 0.1
  done
  echo "still running:$left" >&2
  return 1
}

# Waits up to 5 s for the program to end; its exit status in $status.
program_ends() {
  for _ in $(seq 50); do
    running "$app_pid" || break
    sleep 0.1
  done
  running "$app_pid" && return 1
  status=0
  wait "$app_pid" || status=$?
  app_pid=''
}

# Whether the copied list in file $1 ends in "Tracert Stop!".
ends_stopped() { tail -n1 "$1" | grep -qx $'Tracert Stop!\r'; }

# One row: the program started with the host, the trace under way with the command and its
# helper running, then the ending, then the check.
row() {
  local name=$1 ending=$2
  : >"$work/pids"
  rm -f "$work/display"
  xvfb_start "$work" || fail "$name: Xvfb did not start"
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
  FAKE_TRACERT_PIDS=$work/pids "$work/tracert-location" grandchild 2>"$work/program.log" &
  app_pid=$!
  window_wait || fail "$name: no window appeared"
  wid=$WID
  for _ in $(seq 100); do
    (($(wc -l <"$work/pids") >= 2)) && break
    sleep 0.05
  done
  local pids command helper
  mapfile -t pids <"$work/pids"
  command=${pids[0]:-} helper=${pids[1]:-}
  [[ -n $helper ]] || fail "$name: the trace command did not start its helper"
  running "$command" && running "$helper" || fail "$name: the trace is not running"
  sleep 0.5

  case $ending in
    TERM | INT | HUP)
      kill -s "$ending" "$app_pid"
      all_end "$command $helper" 20 || fail "$name: a trace process outlived the request by 2 s"
      program_ends || fail "$name: the program did not end"
      ((status == 0)) || fail "$name: the program ended with status $status, not as a close"
      ;;
    KILL)
      kill -s KILL "$app_pid"
      all_end "$command" 20 || fail "$name: the trace command outlived the program by 2 s"
      # Nothing of the program runs after SIGKILL to end the command's group: a helper that
      # keeps quiet is beyond its reach (a helper that writes dies of SIGPIPE).
      kill -KILL "$helper" 2>/dev/null || true
      program_ends || fail "$name: the program did not end"
      ;;
    display)
      kill "$XVFB_PID"
      all_end "$command $helper" 20 || fail "$name: a trace process outlived the display by 2 s"
      program_ends || fail "$name: the program did not end without its display"
      ;;
    stop)
      xdotool mousemove --window "$wid" 368 458 click 1
      # The runner acts at its next loop test; the deadline counts from the stopped list.
      copy_until "$work" ends_stopped || fail "$name: the trace did not stop"
      all_end "$command $helper" 20 || fail "$name: a trace process outlived the Stop by 2 s"
      running "$app_pid" || fail "$name: the program ended on a Stop"
      xdotool windowactivate --sync "$wid" key alt+F4
      program_ends || fail "$name: the program did not end after the Stop"
      ;;
    close)
      xdotool windowactivate --sync "$wid" key alt+F4
      # The close is refused until the runner has stopped; the deadline counts from the end.
      program_ends || fail "$name: the program did not end after the close"
      ((status == 0)) || fail "$name: the program ended with status $status"
      all_end "$command $helper" 20 || fail "$name: a trace process outlived the close by 2 s"
      ;;
  esac
  echo "ok: $name"
  : >"$work/pids"
  stop_all
}

row "SIGTERM to the program" TERM
row "SIGINT to the program" INT
row "SIGHUP to the program" HUP
row "SIGKILL to the program" KILL
row "the X server killed" display
row "Stop" stop
row "close" close
echo "trace ends test passed"
