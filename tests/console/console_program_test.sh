#!/usr/bin/env bash
# The terminal program from outside, with the fake tracert and the window tests' database beside
# it: a trace into a pipe, the answers to --help and --version and the command lines that stay a
# host, a stop by Ctrl-C (on a terminal), SIGINT, SIGTERM and SIGHUP during a silent trace, a
# missing trace command, and a start with no display and no window library within reach.
# usage: console_program_test.sh PROGRAM FAKE_TRACERT QQWRY_BUILD FIXTURE_CSV WORLD_FIXTURES
set -euo pipefail
program=$1 fake=$2 builder=$3 csv=$4 fixtures=$5
. "$(dirname "$0")/../support/test_lib.sh"
require_tools python3 readelf

cli_work console-program

mkdir "$work/beside" "$work/alone"
cp "$program" "$work/beside/tracert-location-cli"
cp "$fake" "$work/beside/tracert"
"$builder" "$csv" "$work/beside/qqwry.dat" >/dev/null
cp "$program" "$work/alone/tracert-location-cli"
cli=$work/beside/tracert-location-cli
export FAKE_TRACERT_LOG=$work/log FAKE_TRACERT_PIDS=$work/pids

pad() { printf '%s%*s%s' "$1" "$2" '' "${3:-}"; }
printf '%s\n' "$(pad 'Tracing route to 192.0.2.9 over a maximum of 30 hops' 15)" \
  "$(pad '  1    <1 ms    <1 ms    <1 ms  198.51.100.2 ' 3 DocNetTwo)" \
  "$(pad '  2     *        *        *     Request timed out.' 10)" \
  "$(pad '  3     5 ms     4 ms     6 ms  192.0.2.9 ' 6 DocNetOne)" \
  'Trace complete.  192.0.2.9  DocNetOne' >"$work/expected-192"

# --- A trace into a pipe: the window's list, one entry a line, and exit status 0.
status=0
"$cli" 192.0.2.9 2>"$work/err" | cat >"$work/out" || status=$?
((status == 0)) || fail "a completed trace exited $status"
cmp -s "$work/out" "$work/expected-192" || fail "the printed list differs from the window's"
[[ ! -s $work/err ]] || fail "a completed trace wrote to standard error"

# --- A database in code page 936, as qqwry-build --code-page 936 or --lang zh_CN writes it: read in
# the code page of the locale's language, as the window reads it, and printed in UTF-8.
mkdir "$work/cp936"
cp "$program" "$work/cp936/tracert-location-cli"
cp "$fake" "$work/cp936/tracert"
printf '%s\n' '192.0.2.0,192.0.2.255,美国,加州' '198.51.100.0,198.51.100.255,荷兰,' >"$work/cp936.csv"
"$builder" --code-page 936 "$work/cp936.csv" "$work/cp936/qqwry.dat" >/dev/null
printf '%s\n' "$(pad 'Tracing route to 192.0.2.9 over a maximum of 30 hops' 15)" \
  "$(pad '  1    <1 ms    <1 ms    <1 ms  198.51.100.2 ' 3 荷兰)" \
  "$(pad '  2     *        *        *     Request timed out.' 10)" \
  "$(pad '  3     5 ms     4 ms     6 ms  192.0.2.9 ' 6 美国加州)" \
  'Trace complete.  192.0.2.9  美国加州' >"$work/expected-cp936"
LC_ALL=zh_CN.UTF-8 "$work/cp936/tracert-location-cli" 192.0.2.9 >"$work/out" 2>"$work/err" ||
  fail "the code page 936 trace exited $?"
cmp -s "$work/out" "$work/expected-cp936" || fail "the code page 936 database was not read as 936"

# --- --help and --version answer without a trace; every other command line is the host, whole.
: >"$work/log"
"$cli" --help >"$work/out" 2>"$work/err" || fail "--help exited $?"
grep -q '^Usage: tracert-location-cli \[--json | --csv\] \[--mmdb FILE\] \[--asn-mmdb FILE\] HOST$' "$work/out" || fail "--help gave no usage"
grep -q -- '--version' "$work/out" || fail "--help names no --version"
"$cli" --version >"$work/out" 2>"$work/err" || fail "--version exited $?"
[[ $(cat "$work/out") =~ ^tracert-location-cli\ [0-9]+\.[0-9]+ ]] || fail "--version: $(cat "$work/out")"
[[ ! -s $work/log ]] || fail "--help or --version started a trace: $(cat "$work/log")"
for host in '--help x' '--version --help' '--HELP' '--help=1' '/?' '-h'; do
  : >"$work/log"
  # Split as the shell would hand it over; the program joins the words again.
  read -r -a words <<<"$host"
  "$cli" "${words[@]}" >"$work/out" 2>"$work/err" || fail "[$host] exited $?"
  [[ $(cat "$work/log") == "-d $host" ]] || fail "[$host] was not traced as the host: $(cat "$work/log")"
  grep -q "^Unable to resolve target system name" "$work/out" || fail "[$host]: no trace printed"
done
status=0
"$cli" >"$work/out" 2>"$work/err" || status=$?
((status == 2)) || fail "without a host the exit status is $status, not 2"
grep -q '^Usage: tracert-location-cli \[--json | --csv\] \[--mmdb FILE\] \[--asn-mmdb FILE\] HOST$' "$work/err" || fail "without a host: no usage on standard error"

# --- --mmdb FILE and --asn-mmdb FILE: a City file and an ASN file the user names, wherever they are;
# the host follows them. An option without its file is a usage error.
mkdir "$work/mmdb" "$work/files"
cp "$program" "$work/mmdb/tracert-location-cli"
cp "$fake" "$work/mmdb/tracert"
cp "$fixtures/city.mmdb" "$work/files/city.mmdb"
cp "$fixtures/asn.mmdb" "$work/files/asn.mmdb"
"$work/mmdb/tracert-location-cli" --mmdb "$work/files/city.mmdb" --asn-mmdb "$work/files/asn.mmdb" \
  world.test >"$work/out" 2>"$work/err" || fail "the --mmdb trace exited $?"
grep -qx "$(pad '  2     9 ms     8 ms     9 ms  8.8.8.8 ' 8 \
  'Mountain View, California, United States AS15169 Google LLC')" "$work/out" ||
  fail "--mmdb and --asn-mmdb did not place 8.8.8.8"
grep -qx "$(pad '  1    <1 ms    <1 ms    <1 ms  192.168.1.1 ' 4 \
  'Private use (RFC 1918, 192.168.0.0/16)')" "$work/out" || fail "the private hop lost its name"
[[ $(tail -1 "$work/out") == 'Trace complete.  9.9.9.9  Zürich, Zurich, Switzerland AS19281 Quad9' ]] ||
  fail "the destination was not placed"
# A foreign file is named on standard error, as the window names it in its message box.
"$work/mmdb/tracert-location-cli" --mmdb "$work/files/asn.mmdb" world.test >"$work/out" 2>"$work/err" || true
grep -qx "$work/files/asn.mmdb" "$work/err" || fail "the foreign --mmdb file was not named"
grep -qx "$(pad '  2     9 ms     8 ms     9 ms  8.8.8.8 ' 8)" "$work/out" ||
  fail "an ASN file taken for a City file placed 8.8.8.8"
status=0
"$work/mmdb/tracert-location-cli" --mmdb >"$work/out" 2>"$work/err" || status=$?
((status == 2)) || fail "--mmdb without a file: exit status $status, not 2"

# --- Stopped during a silent trace: the fake's group ends, "Tracert Stop!" is printed last.
# Waits until the fake has written its pid, the sign that the trace runs.
wait_for_fake() {
  until [[ -s $work/pids ]]; do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its trace started"
    sleep 0.05
  done
}
no_fake_left() {
  local pid
  for pid in $(cat "$work/pids"); do
    # A zombie is gone already, for all that kill -0 sees it.
    if kill -0 "$pid" 2>/dev/null && [[ $(ps -o stat= -p "$pid" 2>/dev/null) != Z* ]]; then
      fail "the trace command $pid was left running ($1)"
    fi
  done
}
for case in INT:130 TERM:143 HUP:129; do
  signal=${case%:*} expected=${case#*:}
  : >"$work/pids"
  "$cli" silent >"$work/out" 2>"$work/err" &
  app_pid=$!
  wait_for_fake
  kill -"$signal" "$app_pid"
  status=0
  wait "$app_pid" || status=$?
  app_pid=''
  ((status == expected)) || fail "SIG$signal: exit status $status, not $expected"
  [[ $(cat "$work/out") == 'Tracert Stop!' ]] || fail "SIG$signal: the list is not \"Tracert Stop!\""
  no_fake_left "SIG$signal"
done

# Ctrl-C typed on a terminal: a trace that has shown its header, then says nothing, is stopped
# as the Stop button stops it. Prints the exit status, then the lines left on the screen.
: >"$work/pids"
python3 - "$cli" >"$work/out" 2>"$work/err" <<'PY' || fail "Ctrl-C on a terminal"
import os, pty, select, sys, termios
program = sys.argv[1]
pid, master = pty.fork()
if pid == 0:
    attributes = termios.tcgetattr(0)
    attributes[3] &= ~termios.ECHO  # no "^C" echoed among the program's lines
    termios.tcsetattr(0, termios.TCSANOW, attributes)
    os.execv(program, [program, "forever"])
seen = b""
def pump():
    """False once the program's side of the terminal has closed."""
    global seen
    select.select([master], [], [])
    try:
        chunk = os.read(master, 4096)
    except OSError:
        return False
    seen += chunk
    return bool(chunk)
while b"Tracing route" not in seen:
    if not pump():
        sys.exit("the program ended before its header showed: %r" % seen)
os.write(master, b"\x03")
while pump():
    pass
_, status = os.waitpid(pid, 0)
print(os.waitstatus_to_exitcode(status))
lines, current, column = [], [], 0
for c in seen.decode():
    if c == "\r":
        column = 0
    elif c == "\n":
        lines.append("".join(current).rstrip(" "))
        current, column = [], 0
    else:
        if column < len(current):
            current[column] = c
        else:
            current.append(c)
        column += 1
lines.append("".join(current).rstrip(" "))
print("\n".join(lines))
PY
printf '%s\n' 130 'Tracing route to 203.0.113.7 over a maximum of 30 hops' 'Tracert Stop!' '' \
  >"$work/expected-ctrl-c"
cmp -s "$work/out" "$work/expected-ctrl-c" || { diff "$work/expected-ctrl-c" "$work/out" >&2; fail "Ctrl-C on a terminal"; }
no_fake_left "Ctrl-C"

# --- No trace command beside the program or on the PATH: the window's message, exit status 1.
status=0
PATH=/nonexistent/console-test "$work/alone/tracert-location-cli" 192.0.2.9 >"$work/out" 2>"$work/err" ||
  status=$?
((status == 1)) || fail "a missing trace command gave exit status $status"
[[ $(cat "$work/err") == 'CreateProcess failed. Error: 2' ]] || fail "a missing trace command"
[[ ! -s $work/out ]] || fail "a missing trace command printed a list"

# --- No display, and no window library: nothing of one is linked or loaded, and the trace runs.
if readelf -d "$program" | grep -E 'NEEDED.*(Qt|libX|xcb|gtk|gdk|wayland|GL)'; then
  fail "the program links a window library"
fi
status=0
env -i PATH=/usr/bin:/bin LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loaded" "$cli" 192.0.2.9 \
  >"$work/out" 2>"$work/err" || status=$?
((status == 0)) || fail "without a display the trace exited $status"
cmp -s "$work/out" "$work/expected-192" || fail "without a display the list differs"
if cat "$work"/loaded.* | grep -E 'file=[^ ]*(Qt|libX|xcb|gtk|gdk|wayland|GL)'; then
  fail "a window library was loaded"
fi
grep -q 'file=libc.so' "$work"/loaded.* || fail "LD_DEBUG recorded nothing: the check saw no load"
echo "PASSED"
