# Shell helpers for tests that drive the real window on a private X server. Source it from bash.
#   xvfb_work NAME     make_work NAME; at exit app_pid, clip_pid, wm_pid and XVFB_PID end (those
#                      set; all start empty)
#   xvfb_start DIR     starts Xvfb on a free display (its number written to DIR/display), exports
#                      DISPLAY and QT_QPA_PLATFORM=xcb and sets XVFB_PID; returns 1 when the
#                      server does not come up
#   xvfb_desktop DIR   xvfb_start DIR and openbox on it (wm_pid), for tests that need a window
#                      manager; fails the test when the server or the manager does not come up
#   copy_program DIR PROGRAM FAKE_TRACERT
#                      puts the program and the fake trace command into DIR as tracert-location
#                      and tracert, where the program looks for its trace command
#   window_wait [TITLE [VAR]]
#                      sets VAR (WID) to the visible window titled TITLE (Tracert); returns 1
#                      after 10 s
#   close_window       closes window WID by Alt+F4, then ends app_pid if it is still running
#   expect_line REGEX  fails the test unless a line of $work/list matches the extended REGEX
#   copy_until DIR CHECK...
#                      clicks Copy in window WID (disabled while a trace runs) until the command
#                      CHECK... succeeds on DIR/clipboard, the list as copied, given as its last
#                      argument; returns 1 after 30 s
#   copy_completed DIR copy_until a completed trace is copied; DIR/list is the list without CRs
#   and test_lib.sh's require_tools, fail, make_work, at_exit and finish

. "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

xvfb_work() {
  make_work "$1"
  XVFB_PID='' wm_pid='' app_pid='' clip_pid=''
  at_exit xvfb_stop_all
}

xvfb_stop_all() {
  local pid
  for pid in $app_pid $clip_pid $wm_pid $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

xvfb_start() {
  local dir=$1
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 3>"$dir/display" 2>"$dir/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 100); do [[ -s $dir/display ]] && break; sleep 0.05; done
  [[ -s $dir/display ]] || return 1
  export DISPLAY=":$(head -n1 "$dir/display")"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
}

xvfb_desktop() {
  xvfb_start "$1" || fail "Xvfb did not start"
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  # The window manager is up once it names its check window on the root window.
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  fail "the window manager did not start"
}

copy_program() {
  local dir=$1
  mkdir -p "$dir"
  cp "$2" "$dir/tracert-location"
  cp "$3" "$dir/tracert"
  chmod +x "$dir/tracert"
}

window_wait() {
  local title=${1:-Tracert} var=${2:-WID} id=''
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1) || true
    [[ -n $id ]] && break
    sleep 0.1
  done
  printf -v "$var" '%s' "$id"
  [[ -n $id ]]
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

copy_until() {
  local dir=$1
  shift
  for _ in $(seq 100); do
    xdotool mousemove --window "$WID" 444 458 click 1
    sleep 0.1
    if xclip -o -selection clipboard >"$dir/clipboard" 2>/dev/null && "$@" "$dir/clipboard"; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}

copy_completed() {
  copy_until "$1" grep -q '^Trace complete\.' || return 1
  tr -d '\r' <"$1/clipboard" >"$1/list"
}
