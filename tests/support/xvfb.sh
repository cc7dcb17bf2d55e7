# Shell helpers for tests that drive the real window on a private X server. Source it from bash.
#   xvfb_start DIR     starts Xvfb on a free display (its number written to DIR/display), exports
#                      DISPLAY and sets XVFB_PID; returns 1 when the server does not come up
#   window_wait        sets WID to the visible window titled "Tracert"; returns 1 after 10 s
#   copy_completed DIR clicks Copy in window WID (disabled while a trace runs) until the
#                      clipboard holds a completed trace: DIR/clipboard as copied, DIR/list
#                      without its CRs; returns 1 after 30 s
#   require_tools T... skips the test (exit 77) unless every tool named is installed

. "$(dirname "${BASH_SOURCE[0]}")/require_tools.sh"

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

copy_completed() {
  local dir=$1
  for _ in $(seq 60); do
    xdotool mousemove --window "$WID" 444 458 click 1
    sleep 0.2
    if xclip -o -selection clipboard >"$dir/clipboard" 2>/dev/null &&
      grep -q '^Trace complete\.' "$dir/clipboard"; then
      tr -d '\r' <"$dir/clipboard" >"$dir/list"
      return 0
    fi
    sleep 0.3
  done
  return 1
}

