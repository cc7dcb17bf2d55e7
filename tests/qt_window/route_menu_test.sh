#!/usr/bin/env bash
# The route on a real X server (Xvfb + openbox), as a user reaches it: the list's context menu by
# a right click, "Copy" by its access key (the clipboard read with xclip), and "Save route as..."
# through the file dialog, a name typed into it; the saved JSON read back by Python's parser,
# hops 8 to 11 of the Beijing to 8.8.8.8 trace doubted, and their entries drawn after the warning
# mark in the window's picture.
# usage: route_menu_test.sh PROGRAM FAKE_TRACERT WORLD_WRITER ARTEFACT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 fake=$2 writer=$3 artefacts=$4

require_tools Xvfb xdotool xclip openbox import identify convert python3 perl
perl -MMaxMind::DB::Writer::Tree -e 1 2>/dev/null || { echo "SKIPPED: no MaxMind DB writer"; exit 77; }

xvfb_work route-menu

copy_program "$work" "$program" "$fake"
perl "$writer" "$work/tracert-location-world.mmdb"

xvfb_desktop "$work"
mkdir -p "$artefacts"

"$work/tracert-location" route.test 2>"$work/program.log" &
app_pid=$!
window_wait || { cat "$work/program.log" >&2; fail "no window appeared"; }
wid=$WID
copy_completed "$work" || fail "the trace never completed"
(($(wc -l <"$work/list") == 13)) || fail "the list has $(wc -l <"$work/list") entries"

# The doubted entries, 8 to 11, each after the warning mark, the others without; the entries'
# texts as the trace command wrote them (the Copy button's, read above).
import -window "$wid" "$artefacts/route-list.png" 2>/dev/null || fail "no picture of the window"
size=$(identify -format '%w %h' "$artefacts/route-list.png")
convert "$artefacts/route-list.png" -depth 8 rgb:"$work/route-list.rgb"
python3 - "$work/route-list.rgb" $size "$work/list" <<'PY' || fail "the doubted entries' look"
import sys
path, width, height, listed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = open(path, 'rb').read()
assert len(data) == width * height * 3, (len(data), width, height)
AMBER = (0xF0, 0xA0, 0x00)  # the mark's fill
amber = [(i // 3 % width, i // 3 // width) for i in range(0, len(data), 3)
         if tuple(data[i:i + 3]) == AMBER]
assert amber, 'no mark anywhere in the window'
# The marks, one a row: runs of rows holding amber, apart from each other (the sign's stroke
# leaves a row or two of a mark without the fill's exact colour).
rows = sorted({y for _, y in amber})
marks = [[rows[0]]]
for y in rows[1:]:
    if y - marks[-1][-1] > 3:
        marks.append([])
    marks[-1].append(y)
assert len(marks) == 4, f'{len(marks)} marks: rows {[(m[0], m[-1]) for m in marks]}'
pitch = marks[1][0] - marks[0][0]
assert pitch > 0 and all(b[0] - a[0] == pitch for a, b in zip(marks, marks[1:])), marks
# Each mark's leftmost column, and the same point five entries up (entry 3, a trusted hop's).
x = min(x for x, y in amber if y in marks[0])
middle = (marks[0][0] + marks[0][-1]) // 2 + 2
def pixel(px, py):
    i = (py * width + px) * 3
    return tuple(data[i:i + 3])
assert pixel(x + 2, middle) == AMBER, pixel(x + 2, middle)
assert pixel(x + 2, middle - 5 * pitch) != AMBER, 'a trusted entry has the mark'
entries = open(listed, encoding='utf-8').read().splitlines()
assert entries[8].startswith('  8    45 ms    44 ms    46 ms  72.14.215.85 '), entries[8]
PY

# A right click on the list's second entry opens the menu; its popup is a window of its own.
menu_on_list() {
  xdotool windowactivate --sync "$wid"
  xdotool mousemove --window "$wid" 100 80 click 3
  sleep 0.3
}

# "Copy": the same text as the Copy button's.
printf 'stale' | xclip -selection clipboard
menu_on_list
import -window root "$artefacts/route-menu.png" 2>/dev/null || true
xdotool key c
for _ in $(seq 50); do
  xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$work/menu-copy" || true
  cmp -s "$work/menu-copy" "$work/list" && break
  sleep 0.1
done
cmp -s "$work/menu-copy" "$work/list" || fail "the menu's Copy did not copy the list"

# "Save route as...": the dialog, a name typed into its name box, Enter.
menu_on_list
xdotool key s
window_wait 'Save route as' dialog || fail "no save dialog appeared"
import -window root "$artefacts/route-save-dialog.png" 2>/dev/null || true
xdotool windowactivate --sync "$dialog"
# The name box holds the suggested name, selected: typing replaces it.
xdotool key ctrl+a
xdotool type --delay 10 "$work/saved.json"
xdotool key Return
for _ in $(seq 100); do [[ -s $work/saved.json ]] && break; sleep 0.1; done
[[ -s $work/saved.json ]] || fail "nothing was saved"
ls "$work" | grep -q '^saved\.json\.' && fail "a temporary file was left beside the saved one"

python3 - "$work/saved.json" <<'PY' || fail "the saved route does not read back"
import json, sys
route = json.load(open(sys.argv[1], encoding='utf-8'))
assert route['target'] == 'route.test' and route['completed'] is True, route
doubted = [h['hop'] for h in route['hops'] if h['doubt']]
assert doubted == [8, 9, 10, 11], doubted
assert route['hops'][7]['doubt']['reason'].startswith('Mountain View is 9,550 km from hop 3'), route
PY

xdotool windowactivate --sync "$wid" key alt+F4
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
app_pid=''
finish
