#!/usr/bin/env bash
# The route map of the real program on a real X server (Xvfb + openbox), over a world file of
# known places and a trace command whose hops come one by one: Ctrl+M opens "Route map", whose
# picture changes as each hop arrives; closing it leaves the main window; the list's menu opens it
# again; a route through the Americas draws another picture than one through Asia; Ctrl+S saves a
# PNG and an SVG through the file dialog; the pointer on a doubted hop's marker shades where the
# hop can be, and off it the shading goes.
# usage: map_real_window_test.sh PROGRAM WRITE_MAP_MMDB FAKE_TRACERT ARTEFACT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1 write_mmdb=$2 fake=$3 artefacts=$4

require_tools Xvfb xdotool xclip openbox import compare python3 perl
perl -MMaxMind::DB::Writer::Tree -e1 2>/dev/null || { echo "SKIPPED: no MaxMind DB writer"; exit 77; }

xvfb_work map-real-window

copy_program "$work" "$program" "$fake"
perl "$write_mmdb" "$work/tracert-location-world.mmdb" || fail "could not write the world file"
mkdir -p "$work/routes" "$work/gates" "$artefacts"
cat >"$work/routes/asia.test.route" <<'EOF'
  1     4 ms     4 ms     5 ms  61.148.143.1 
  2    36 ms    36 ms    37 ms  219.158.97.30 
  3     *        *        *     Request timed out.
  4    70 ms    71 ms    70 ms  203.208.60.1 
  5    90 ms    91 ms    92 ms  210.130.0.1 
EOF
cat >"$work/routes/americas.test.route" <<'EOF'
  1     2 ms     2 ms     3 ms  132.207.0.1 
  2     9 ms     9 ms     9 ms  154.54.0.5 
  3   120 ms   121 ms   120 ms  200.160.0.8 
  4   150 ms   151 ms   150 ms  190.216.0.7 
EOF
# Sao Paulo 3 ms after Montreal at 2 ms: the distance check doubts hop 2, within 900 km of hop 1.
cat >"$work/routes/doubt.test.route" <<'EOF'
  1     2 ms     2 ms     2 ms  132.207.0.1 
  2     3 ms     3 ms     3 ms  200.160.0.8 
EOF
export FAKE_TRACERT_ROUTES=$work/routes FAKE_TRACERT_GATES=$work/gates

xvfb_desktop "$work"

map_wait() { window_wait 'Route map' MAP; }

# Takes the map's picture into $1 once it differs from the picture in $2 (when given); the window
# repaints when the hop's line is read, which the test cannot see otherwise.
shot_changed() {
  local out=$1 before=${2:-}
  for _ in $(seq 100); do
    import -window "$MAP" "$out" 2>/dev/null || true
    if [[ -s $out ]]; then
      [[ -z $before ]] && return 0
      local differing
      differing=$(compare -metric AE "$out" "$before" null: 2>&1 || true)
      [[ $differing =~ ^[0-9]+$ && $differing -gt 0 ]] && return 0
    fi
    sleep 0.1
  done
  return 1
}

"$work/tracert-location" asia.test 2>"$work/program.log" &
app_pid=$!
window_wait || fail "no window appeared"
wid=$WID

# Ctrl+M in the main window opens the map, which shows the whole world before any hop comes.
xdotool windowactivate --sync "$wid" key ctrl+m
map_wait || fail "Ctrl+M opened no window captioned Route map"
sleep 0.3
shot_changed "$work/map-0.png" || fail "no picture of the map"
touch "$work/gates/hop-1"
shot_changed "$work/map-1.png" "$work/map-0.png" || fail "the map did not change with hop 1"
touch "$work/gates/hop-2"
shot_changed "$work/map-2.png" "$work/map-1.png" || fail "the map did not change with hop 2"
touch "$work/gates/hop-3" "$work/gates/hop-4" "$work/gates/hop-5"
shot_changed "$work/map-asia.png" "$work/map-2.png" || fail "the map did not change with hops 3-5"
cp "$work/map-asia.png" "$artefacts/map-real-window-asia.png"

# Closing the map closes only the map.
xdotool windowactivate --sync "$MAP" key Escape
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Route map$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Route map$' >/dev/null 2>&1 && fail "the map did not close"
kill -0 "$app_pid" 2>/dev/null || fail "closing the map ended the program"
window_wait || fail "the main window went with the map"

# The list's menu: "Show route on map" opens it again, at its mnemonic.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" 200 200 click 3
sleep 0.5
xdotool key m
map_wait || fail "the list's menu did not open the map"

# A trace through the Americas: typed into the main window, which the map follows.
for n in 1 2 3 4; do rm -f "$work/gates/hop-$n"; done
rm -f "$work/gates/hop-5"
# Typed once the main window has the focus (the map had it): a click in the host box makes sure.
trace_host() {
  xdotool windowactivate --sync "$wid"
  xdotool windowfocus --sync "$wid"
  xdotool mousemove --window "$wid" 224 458 click 1
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
}
trace_host americas.test
touch "$work/gates/hop-1" "$work/gates/hop-2" "$work/gates/hop-3" "$work/gates/hop-4"
# Copy answers once the trace is over, when the route has had its last hop.
americas_done() { grep -q 'Santiago' "$1" && grep -q '^Trace complete' "$1"; }
if ! copy_until "$work" americas_done; then
  import -window root "$artefacts/map-real-window-stuck.png" 2>/dev/null || true
  fail "the trace through the Americas did not complete: $(tr -d '\r' <"$work/clipboard" | head -3)"
fi
xdotool windowactivate --sync "$MAP"
shot_changed "$work/map-americas.png" "$work/map-asia.png" ||
  fail "the map of the Americas is the map of Asia"
cp "$work/map-americas.png" "$artefacts/map-real-window-americas.png"
differing=$(compare -metric AE "$work/map-americas.png" "$work/map-asia.png" null: 2>&1 || true)
[[ $differing =~ ^[0-9]+$ && $differing -gt 10000 ]] ||
  fail "the Americas' and Asia's maps differ in only $differing pixels"

# Ctrl+S and the file dialog: a PNG, then an SVG.
save_as() {
  local path=$1
  xdotool windowactivate --sync "$MAP" key ctrl+s
  local dialog
  window_wait 'Save map as' dialog || fail "Ctrl+S showed no file dialog"
  xdotool windowactivate --sync "$dialog"
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 10 "$path"
  xdotool key Return
  for _ in $(seq 100); do
    [[ -s $path ]] && return 0
    sleep 0.1
  done
  fail "nothing was saved at $path"
}
save_as "$work/saved.png"
save_as "$work/saved.svg"
python3 - "$work/saved.png" "$work/saved.svg" <<'EOF' || fail "the saved files are not the map"
import struct, sys, xml.etree.ElementTree as ET
png = open(sys.argv[1], "rb").read()
assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", png[16:24])
assert width >= 320 and height >= 200, (width, height)
root = ET.parse(sys.argv[2]).getroot()
hops = sorted(int(c.get("data-hop")) for c in root.iter("{http://www.w3.org/2000/svg}circle")
              if "hop" in c.get("class", "").split())
assert hops == [1, 2, 3, 4], hops
EOF
ls "$work" | grep -q partial && fail "a partial file was left beside the saved ones"

# A trace with a doubted hop; where its marker and its area lie, the saved SVG tells.
trace_host doubt.test
doubt_done() { grep -q 'Sao Paulo' "$1" && grep -q '^Trace complete' "$1"; }
copy_until "$work" doubt_done || fail "the trace with a doubted hop did not complete"
rm -f "$work/doubt.svg"
save_as "$work/doubt.svg"
read -r mx my px py < <(python3 - "$work/doubt.svg" "$(dirname "$0")" <<'EOF'
import sys, xml.etree.ElementTree as ET
sys.path.insert(0, sys.argv[2])
from svg_read import hop_circles, inside, paths, spot, subpaths
root = ET.parse(sys.argv[1]).getroot()
hops = hop_circles(root)
assert "doubted" in hops[2].get("class").split(), "hop 2 is not doubted"
areas = {p.get("data-hop"): p.get("d") for p in paths(root, "area")}
assert list(areas) == ["2"], areas
# Halfway from Montreal to the area's lowest point: inside it, off the markers and labels.
mx, my = spot(hops[1])
bottom = max(y for ring in subpaths(areas["2"]) for _, y in ring)
px, py = mx, (my + bottom) / 2
assert inside(areas["2"], px, py) and bottom - my > 40, (bottom, my)
sx, sy = spot(hops[2])
print(round(sx), round(sy), round(px), round(py))
EOF
) || fail "the saved SVG holds no doubted hop's area"
xdotool windowactivate --sync "$MAP"
pixel() { convert "$1" -format "%[pixel:p{$px,$py}]" info:; }
xdotool mousemove --window "$MAP" 2 2
shot_changed "$work/doubt-plain.png" || fail "no picture of the doubted trace"
xdotool mousemove --window "$MAP" "$mx" "$my"
shot_changed "$work/doubt-shaded.png" "$work/doubt-plain.png" ||
  fail "hovering the doubted hop's marker changed nothing"
cp "$work/doubt-shaded.png" "$artefacts/map-real-window-area.png"
[[ $(pixel "$work/doubt-shaded.png") != "$(pixel "$work/doubt-plain.png")" ]] ||
  fail "the hover shaded nothing at $px,$py"
xdotool mousemove --window "$MAP" 2 2
shot_changed "$work/doubt-after.png" "$work/doubt-shaded.png" ||
  fail "leaving the marker left the shading"
[[ $(pixel "$work/doubt-after.png") == "$(pixel "$work/doubt-plain.png")" ]] ||
  fail "the area's pixel is not as it was once the pointer left the marker"

# The main window ends the program as ever, the map with it.
xdotool windowactivate --sync "$wid" key alt+F4
for _ in $(seq 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end with its main window"
status=0
wait "$app_pid" || status=$?
app_pid=''
[[ $status == 0 ]] || fail "the program ended with status $status"
finish "the route map opened, followed the traces, saved PNG and SVG, and shaded a doubted hop's area"
