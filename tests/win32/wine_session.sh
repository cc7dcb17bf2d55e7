#!/usr/bin/env bash
# The wine session that the Windows tests run in: a fresh wine prefix and a private Xvfb display.
#   wine_session.sh DIR setup PROGRAM_DIR     a new prefix in DIR, its wineserver kept running,
#                                             and an Xvfb; the demo database beside the program
#   wine_session.sh DIR run COMMAND [ARG...]  runs COMMAND in the session (the tests' emulator)
#   wine_session.sh DIR cleanup SCREENSHOT    ends the session; SCREENSHOT.bmp, when the window
#                                             tests left one, becomes SCREENSHOT.png
set -uo pipefail
dir=$1 action=$2
shift 2

# Wine takes its ANSI code page from the locale: the tests set LC_ALL (en_US.UTF-8 gives 1252,
# zh_CN.UTF-8 936). Only wine reads it, so the host need not have these locales.
enter_session() {
  export WINEPREFIX=$dir/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset WAYLAND_DISPLAY DISPLAY
  if [[ -s $dir/display ]]; then export DISPLAY=":$(head -n1 "$dir/display")"; fi
}

setup() {
  local program_dir=$1
  for tool in wine wineserver wineboot Xvfb; do
    if ! command -v "$tool" >/dev/null; then
      echo "wine_session.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
      return 1
    fi
  done
  [[ -e $dir/prefix ]] && cleanup ""
  rm -rf "$dir"
  mkdir -p "$dir/prefix"
  # Apart from this script's process group and output, so that it outlives this step.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" \
    </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 100); do
    [[ -s $dir/display ]] && break
    sleep 0.1
  done
  if [[ ! -s $dir/display ]]; then
    echo "Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  # The display first: wineboot starts the desktop process, and one started without a display
  # keeps later programs from making any window until it goes away.
  enter_session
  # A server that stays between the tests spares each start of a program its own.
  wineserver -p >/dev/null 2>&1
  if ! timeout 180 wineboot >"$dir/wineboot.log" 2>&1; then
    echo "wineboot failed" >&2
    cat "$dir/wineboot.log" >&2
    return 1
  fi
  echo "wine prefix $WINEPREFIX, display :$(head -n1 "$dir/display")"
}

cleanup() {
  local screenshot=$1
  if [[ -n $screenshot && -f $screenshot.bmp ]] && command -v convert >/dev/null; then
    convert "$screenshot.bmp" "$screenshot.png" && echo "screenshot: $screenshot.png"
  fi
  enter_session
  timeout 20 wineserver -k 2>/dev/null
  if [[ -s $dir/xvfb.pid ]]; then kill "$(cat "$dir/xvfb.pid")" 2>/dev/null; fi
  rm -rf "$dir/prefix" "$dir/display" "$dir/xvfb.pid"
  return 0
}

case $action in
  setup) setup "$@" ;;
  cleanup) cleanup "$@" ;;
  run)
    enter_session
    exec "$@"
    ;;
  *)
    echo "usage: wine_session.sh DIR setup PROGRAM_DIR | run COMMAND... | cleanup SCREENSHOT" >&2
    exit 2
    ;;
esac
