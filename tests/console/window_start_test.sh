#!/usr/bin/env bash
# The window program's start: --help and --version answer on standard output without a trace or
# a display; any other command line is the host, whole; and without a display the program says in
# one line that it needs a desktop session and exits 1.
# usage: window_start_test.sh PROGRAM FAKE_TRACERT
set -euo pipefail
program=$1 fake=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/window-start-XXXXXX")
app_pid=''
cleanup() {
  [[ -z $app_pid ]] || kill -9 "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for f in out err; do
    [[ -s $work/$f ]] && { echo "--- $f:" >&2; head -20 "$work/$f" >&2; }
  done
  exit 1
}

cp "$program" "$work/tracert-location"
cp "$fake" "$work/tracert"
export FAKE_TRACERT_LOG=$work/log
: >"$work/log"
# No display of any kind, as over SSH.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

# run EXPECTED_STATUS ENV... -- ARGUMENTS...: runs the program, output in out and err.
run() {
  local expected=$1 status=0
  shift
  local environment=()
  while [[ $1 != -- ]]; do environment+=("$1"); shift; done
  shift
  "${environment[@]}" "$work/tracert-location" "$@" >"$work/out" 2>"$work/err" || status=$?
  ((status == expected)) || fail "[$*] exited $status, not $expected"
}

run 0 "${no_display[@]}" -- --help
grep -q '^Usage: tracert-location \[HOST\]$' "$work/out" || fail "--help gave no usage"
grep -q -- '--version' "$work/out" || fail "--help names no --version"
[[ ! -s $work/err ]] || fail "--help wrote to standard error"
run 0 "${no_display[@]}" -- --version
[[ $(cat "$work/out") =~ ^tracert-location\ [0-9]+\.[0-9]+ ]] || fail "--version: $(cat "$work/out")"
[[ ! -s $work/log ]] || fail "--help or --version started a trace"

# Without a display, whatever the host: one line, exit status 1, no trace.
for case in "no display:192.0.2.9" "no display:--help x" "no display:" "unreachable display:192.0.2.9"; do
  what=${case%%:*} host=${case#*:}
  environment=("${no_display[@]}")
  [[ $what == unreachable* ]] && environment=(env -u WAYLAND_DISPLAY DISPLAY=:977 QT_QPA_PLATFORM=xcb)
  read -r -a words <<<"$host"
  run 1 "${environment[@]}" -- "${words[@]}"
  [[ $(wc -l <"$work/err") == 1 ]] || fail "$what [$host]: not one line on standard error"
  grep -q '^tracert-location: needs a desktop session' "$work/err" || fail "$what [$host]: $(cat "$work/err")"
  [[ ! -s $work/log ]] || fail "$what [$host]: a trace was started"
done

# With a display, a command line that only starts like an option is traced as the host.
QT_QPA_PLATFORM=offscreen "$work/tracert-location" --help x >"$work/out" 2>"$work/err" &
app_pid=$!
until [[ -s $work/log ]]; do
  kill -0 "$app_pid" 2>/dev/null || fail "[--help x] ended without a trace"
  sleep 0.05
done
[[ $(cat "$work/log") == '-d --help x' ]] || fail "[--help x] traced: $(cat "$work/log")"
echo PASSED
