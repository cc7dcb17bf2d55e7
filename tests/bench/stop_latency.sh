#!/usr/bin/env bash
# How long a Stop and a close take while the trace command writes nothing (goal: under a second
# each, on an idle machine): the program on a private X server traces a fake that stays silent;
# from the click on Stop until the command is over, and from the close until the program is over,
# RUNS times each. The window tests only check that neither waits for the command.
# Usage: stop_latency.sh [BUILD_DIR] [RUNS]   (BUILD_DIR: a linux preset build, by default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
runs=${2:-5}
. "$top/tests/support/xvfb.sh"
. "$top/tests/bench/window_bench.sh"

require_tools Xvfb xdotool openbox
cmake --build "$build" --target tracert-location fake_tracert >/dev/null
bench_start stop-latency
# A window manager, for the close by Alt+F4.
openbox >/dev/null 2>&1 &
BENCH_PIDS+=($!)
sleep 0.5

cp "$build/bin/tracert-location" "$work/tracert-location"
cp "$build/tests/bin/fakes/fake_tracert" "$work/tracert"
export QT_QPA_PLATFORM=xcb HOME=$work XDG_RUNTIME_DIR=$work FAKE_TRACERT_PIDS=$work/pids
now_ms() { date +%s%3N; }
over() { [[ ! -e /proc/$1 ]] || [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) == Z ]]; }

# Starts the program on the silent trace; sets app and child once the command runs.
start_silent() {
  : >"$work/pids"
  "$work/tracert-location" silent.test 2>>"$work/program.log" &
  app=$!
  BENCH_PIDS+=("$app")
  for _ in $(seq 200); do
    child=$(head -n1 "$work/pids")
    [[ -n $child ]] && window_wait && return 0
    sleep 0.05
  done
  echo "the program or its command did not start" >&2
  exit 1
}

# Waits until process $1 is over (30 s at most) and prints the milliseconds since $2.
time_until_over() {
  for _ in $(seq 3000); do
    over "$1" && break
    sleep 0.01
  done
  over "$1" || { echo "process $1 still runs after 30 s" >&2; exit 1; }
  echo $(($(now_ms) - $2))
}

stops=() closes=()
for _ in $(seq "$runs"); do
  start_silent
  sleep 1
  start_ms=$(now_ms)
  xdotool mousemove --window "$WID" 368 458 click 1
  stops+=("$(time_until_over "$child" "$start_ms")")
  xdotool windowactivate --sync "$WID"
  start_ms=$(now_ms)
  xdotool key alt+F4
  time_until_over "$app" "$start_ms" >/dev/null

  start_silent
  sleep 1
  xdotool windowactivate --sync "$WID"
  start_ms=$(now_ms)
  xdotool key alt+F4
  closes+=("$(time_until_over "$app" "$start_ms")")
done

summary() {
  local name=$1
  shift
  local sorted
  sorted=$(printf '%s\n' "$@" | sort -n)
  printf '%-36s median %5d ms, worst %5d ms (runs: %s; goal under 1000 ms)\n' "$name" \
    "$(sed -n "$(((${#@} + 1) / 2))p" <<<"$sorted")" "$(tail -n1 <<<"$sorted")" "$*"
}
summary "Stop against a silent command:" "${stops[@]}"
summary "Close against a silent command:" "${closes[@]}"
