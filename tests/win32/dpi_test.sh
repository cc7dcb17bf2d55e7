#!/usr/bin/env bash
# The window laid out at 144 dots per inch (the twips scale with it), then the display's own dpi
# restored. Usage: dpi_test.sh WINDOW_TEST_EXE [GTEST_ARG...] (in the session, alone)
set -uo pipefail
key='HKCU\Control Panel\Desktop'
saved=$(wine reg query "$key" /v LogPixels 2>/dev/null | tr -d '\r' | awk '$1 == "LogPixels" {print $3}')

# Every program started from now on sees the new dpi; the server keeps it from those before.
set_dpi() {
  if [[ -n $1 ]]; then
    timeout 30 wine reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
  else
    timeout 30 wine reg delete "$key" /v LogPixels /f >/dev/null
  fi
  timeout 20 wineserver -k 2>/dev/null
  wineserver -p >/dev/null 2>&1
  # The new server's desktop process starts with the first program and stays: started here, it
  # holds no test's output open (one that did would keep ctest waiting on that test to the end).
  timeout 60 wine cmd /c exit </dev/null >/dev/null 2>&1
}

set_dpi 144 || { echo "FAILED: the dpi could not be set"; exit 1; }
wine "$@"
result=$?
set_dpi "$saved" || { echo "FAILED: the dpi could not be restored"; exit 1; }
exit "$result"
