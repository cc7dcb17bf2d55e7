#!/usr/bin/env bash
# The terminal program's route documents from outside, read back by Python's json and csv
# modules: a completed trace, an IPv6 one, Johannesburg to 1.1.1.1 with its doubted hops' bounds
# and one stopped by SIGINT, with the fake tracert and a world file of known places beside the
# program; and the notes of the doubted hops that follow the list on a terminal, and only there.
# usage: route_export_test.sh PROGRAM FAKE_TRACERT WORLD_WRITER CHECKER
set -euo pipefail
program=$1 fake=$2 writer=$3 checker=$4
. "$(dirname "$0")/../support/test_lib.sh"
require_tools python3 perl
perl -MMaxMind::DB::Writer::Tree -e 1 2>/dev/null || { echo "SKIPPED: libmaxmind-db-writer-perl is missing"; exit 77; }

cli_work route-export

cp "$program" "$work/tracert-location-cli"
cp "$fake" "$work/tracert"
perl "$writer" "$work/tracert-location-world.mmdb"
cli=$work/tracert-location-cli
export FAKE_TRACERT_PIDS=$work/pids FAKE_TRACERT_ALL_READ=$work/all-read

# --- Completed traces, IPv4 and IPv6, in both formats: the document alone on standard output.
for run in 'json-completed --json route.test' 'csv-completed --csv route.test' \
           'json-ipv6 --json world6.test' 'csv-ipv6 --csv world6.test' \
           'json-johannesburg --json johannesburg.test' 'csv-johannesburg --csv johannesburg.test'; do
  read -r case option host <<<"$run"
  status=0
  "$cli" "$option" "$host" >"$work/out" 2>"$work/err" || status=$?
  ((status == 0)) || fail "$case exited $status"
  [[ ! -s $work/err ]] || fail "$case wrote to standard error"
  python3 "$checker" "$case" "$work/out" || fail "$case: the document does not read back"
done

# --- Stopped by SIGINT once hops 1 to 9 were read: what was known, marked as stopped; exit 130.
"$cli" --json route-stopped.test >"$work/out" 2>"$work/err" &
app_pid=$!
# The fake says when its reader has taken all of its output in; it gives up by itself after 20 s.
until grep -qx route-stopped.test "$work/all-read" 2>/dev/null; do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before it was stopped"
  sleep 0.05
done
kill -INT "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=''
((status == 130)) || fail "the stopped trace exited $status"
python3 "$checker" json-stopped "$work/out" || fail "the stopped document does not read back"

# --- Without a host the options answer with the usage line, as the program alone does.
status=0
"$cli" --json >"$work/out" 2>"$work/err" || status=$?
((status == 2)) || fail "--json without a host exited $status"
grep -q 'Usage: tracert-location-cli \[--json | --csv\] \[--mmdb FILE\] \[--asn-mmdb FILE\] HOST' "$work/err" || fail "no usage line"
[[ ! -s $work/out ]] || fail "--json without a host wrote to standard output"

# --- On a terminal: the list on standard output, then one note per doubted hop on standard error.
python3 - "$cli" "$work" <<'PY' || fail "the notes on a terminal"
import os, pty, subprocess, sys
cli, work = sys.argv[1], sys.argv[2]


def on_a_terminal(host):
    """Runs the program with standard output on a terminal: what it showed there, and the lines
    of its standard error."""
    master, slave = pty.openpty()
    with open(os.path.join(work, 'err'), 'wb') as err:
        child = subprocess.Popen([cli, host], stdin=subprocess.DEVNULL, stdout=slave, stderr=err)
        os.close(slave)
        shown = b''
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        status = child.wait()
    os.close(master)
    assert status == 0, f'{host} exited {status}'
    assert b'Trace complete.' in shown and b'doubted' not in shown, shown
    return open(os.path.join(work, 'err'), encoding='utf-8').read().splitlines()


notes = on_a_terminal('route.test')
assert [n.split(':')[0] for n in notes] == [f'Hop {h} doubted' for h in (8, 9, 10, 11)], notes
assert notes[0] == ('Hop 8 doubted: Mountain View is 9,550 km from hop 3 (Beijing): answering in '
                    '44 ms and 4 ms they can be at most 5,200 km apart. It can be within 5,200 km '
                    'of hop 3 (Beijing).'), notes[0]
# Each note ends with where its hop can be: Johannesburg to 1.1.1.1.
notes = on_a_terminal('johannesburg.test')
assert notes == [
    'Hop 3 doubted: Sydney is 11,040 km from hop 2 (Johannesburg): answering in 12 ms and 3 ms '
    'they can be at most 1,900 km apart. It can be within 1,900 km of hop 2 (Johannesburg).',
    'Hop 7 doubted: Sydney is 11,040 km from hop 2 (Johannesburg): answering in 14 ms and 3 ms '
    'they can be at most 2,100 km apart. It can be within 2,100 km of hop 2 (Johannesburg).'], notes
PY
# Into a pipe the list goes alone: a script reading it gets no notes.
"$cli" route.test >"$work/out" 2>"$work/err" || fail "the list into a pipe exited $?"
[[ ! -s $work/err ]] || fail "notes went to standard error without a terminal"
(($(wc -l <"$work/out") == 13)) || fail "the list has $(wc -l <"$work/out") lines, not 13"
echo "route export: all passed"
