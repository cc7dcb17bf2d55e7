# Shell helpers for tests that drive the real window on a private X server. Source it from bash.
#   xvfb_start DIR     starts Xvfb on a free display (its number written to DIR/display), exports
#                      DISPLAY and sets XVFB_PID; returns 1 when the server does not come up
#   window_wait        sets WID to the visible window titled "Tracert"; returns 1 after 10 s
#   copy_until DIR CHECK...
#                      clicks Copy in window WID (disabled while a trace runs) until the command
#                      CHECK... succeeds on DIR/clipboard, the list as copied, given as its last
#                      argument; returns 1 after 30 s
#   copy_completed DIR copy_until a completed trace is copied; DIR/list is the list without CRs
#   and test_lib.sh's require_tools, fail, make_work, at_exit and finish

. "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

xvfb_start() {
  local dir=$1
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 3>"$dir/display" 2>"$dir/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 100); do [[ -s $dir/display ]] && break; sleep 0.05; done
  [[ -s $dir/display ]] || return 1
  export DISPLAY=":$(head -n1 "$dir/display")"
  unset WAYLAND_DISPLAY
}

window_wait() {
  WID=''
  for _ in $(seq 100); do
    WID=$(xdotool search --onlyvisible --name '^Tracert$' 2>/dev/null | head -n1) || true
    [[ -n $WID ]] && return 0
    sleep 0.1
  done
  return 1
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
