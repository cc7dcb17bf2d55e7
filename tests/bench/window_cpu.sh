#!/usr/bin/env bash
# The window's CPU while a trace runs, beside its floor: the program and a bare Qt 6 list
# (list_window.cpp) read the same fake trace, 35 hops arriving one a second, side by side on one
# private X server. From both windows shown to the trace's end it sums the on-CPU time of every
# thread (/proc/PID/task/*/schedstat) and their context switches (/proc/PID/task/*/status), and
# prints both with the ratios (goal: the program's CPU at most twice the floor's).
# Usage: window_cpu.sh [BUILD_DIR]   (BUILD_DIR: a linux preset build, by default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
. "$top/tests/support/xvfb.sh"
. "$top/tests/bench/window_bench.sh"

require_tools Xvfb xdotool
cmake --build "$build" --target tracert-location fake_tracert bench_list_window >/dev/null
bench_start window-cpu

# The program runs its tracert from beside itself: the fake, which takes its host as a scenario.
cp "$build/bin/tracert-location" "$work/tracert-location"
cp "$build/tests/bin/fakes/fake_tracert" "$work/tracert"
[[ -f $build/bin/qqwry-demo.dat ]] && cp "$build/bin/qqwry-demo.dat" "$work/qqwry.dat"

export QT_QPA_PLATFORM=xcb HOME=$work XDG_RUNTIME_DIR=$work
"$work/tracert-location" hop-a-second 2>"$work/program.log" &
program_pid=$!
"$build/tests/bin/bench_list_window" "$work/tracert" -d hop-a-second 2>"$work/list.log" &
list_pid=$!
BENCH_PIDS+=("$program_pid" "$list_pid")

shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
for _ in $(seq 100); do
  shown '^Tracert$' && shown '^List floor$' && break
  sleep 0.1
done
shown '^Tracert$' && shown '^List floor$' || { echo "the windows did not appear" >&2; exit 1; }

# "NANOSECONDS SWITCHES" summed over the threads of PID.
usage() {
  local ns=0 switches=0 task
  for task in /proc/"$1"/task/*; do
    ns=$((ns + $(cut -d' ' -f1 "$task/schedstat")))
    switches=$((switches + $(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s }' \
      "$task/status")))
  done
  echo "$ns $switches"
}
read -r program_ns program_switches < <(usage "$program_pid")
read -r list_ns list_switches < <(usage "$list_pid")
started=$EPOCHREALTIME

# The trace is over when neither fake runs any more; the program notices at its next pass.
for _ in $(seq 600); do
  pgrep -P "$program_pid" -x tracert >/dev/null || pgrep -P "$list_pid" -x tracert >/dev/null ||
    break
  sleep 0.1
done
# Figures of a trace cut short, or of a window that went, would not be the trace's.
stop() { echo "window_cpu.sh: $*; no figures" >&2; exit 1; }
pgrep -P "$program_pid" -x tracert >/dev/null || pgrep -P "$list_pid" -x tracert >/dev/null &&
  stop "a trace had not ended 60 s after the windows were shown"
sleep 1.5
for pid in "$program_pid" "$list_pid"; do
  kill -0 "$pid" 2>/dev/null || stop "the window of pid $pid ended before the trace's end"
done
read -r program_end program_switches_end < <(usage "$program_pid")
read -r list_end list_switches_end < <(usage "$list_pid")
ended=$EPOCHREALTIME

awk -v seconds="$(( (${ended/./} - ${started/./}) / 1000 ))" \
    -v pc="$((program_end - program_ns))" -v ps="$((program_switches_end - program_switches))" \
    -v lc="$((list_end - list_ns))" -v ls="$((list_switches_end - list_switches))" 'BEGIN {
  printf "35-hop fake trace, one hop a second: %.1f s from both windows shown to the end\n", seconds / 1000
  printf "%-18s %12s %18s\n", "", "on-CPU ms", "context switches"
  printf "%-18s %12.1f %18d\n", "tracert-location", pc / 1e6, ps
  printf "%-18s %12.1f %18d\n", "Qt list floor", lc / 1e6, ls
  printf "%-18s %11.2fx %17.2fx   (goal: CPU at most 2x)\n", "ratio", pc / lc, ps / ls
}'
