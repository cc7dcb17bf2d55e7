#!/usr/bin/env bash
# The built program as it lies in its folder under wine: it starts, shows its window with the
# icon, and closes cleanly when asked. Usage: program_window_test.sh PROGRAM_DIR (in the session)
set -uo pipefail
source "$(dirname "$0")/../support/test_lib.sh"
cd "$1" || exit 1
require_tools xdotool xprop

timeout 60 wine tracert-location.exe &
app=$!
at_exit 'kill "$app" 2>/dev/null'
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tracert$' | head -n1)
[[ -n $window ]] || fail "no window"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (' || fail "no icon"
timeout 20 wine taskkill /im tracert-location.exe
wait "$app" || fail "the program ended with $?"
