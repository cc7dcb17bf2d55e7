#!/usr/bin/env bash
# The Windows side: cross-builds the windows preset, then runs every test under wine in a fresh
# prefix on a private Xvfb display, and prints "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
build=$top/build-windows
tests=$build/tests-windows
bin=$build/bin

for tool in x86_64-w64-mingw32-g++-posix wine wineserver wineboot Xvfb xdotool xprop convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "tests/windows/run.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tracert-location-wine.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes its ANSI code page from the locale: a Western one gives 1252; one pass below runs
# in a Chinese one (936). Only wine gets it: the host need not have these locales.
wine_locale=en_US.UTF-8
unset DISPLAY WAYLAND_DISPLAY
xvfb_pid=

cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  timeout 20 wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
failures=()
logs=$build/windows-test-logs
mkdir -p "$logs"

record() {  # name passed-count failed-count
  passed=$((passed + $2))
  failed=$((failed + $3))
  if (($3)); then failures+=("$1"); fi
}

# Runs one GoogleTest program under wine and counts its cases; a crash or a time-out without a
# summary counts as one failure.
run_gtest() {
  local name=$1 limit=$2
  shift 2
  local log=$logs/$name.log
  timeout --kill-after=10 "$limit" env LC_ALL="$wine_locale" wine "$@" >"$log" 2>&1
  local rc=$?
  sed -i 's/\r$//' "$log"
  local ok bad
  ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?,.*/\1/p' "$log" | tail -1)
  ok=${ok:-0}
  bad=${bad:-0}
  if ((rc != 0 && bad == 0)); then bad=1; fi
  record "$name" "$ok" "$bad"
  printf '%-40s %3d passed, %d failed%s\n' "$name" "$ok" "$bad" \
    "$( ((rc == 124)) && echo ' (timed out)')"
  if ((bad)); then
    grep -E '^(\[  FAILED  \]|.*Failure$)' -A4 "$log" | head -40
  fi
}

check() {  # name command...: one case that passes when the command succeeds
  local name=$1
  shift
  if "$@" >"$logs/$name.log" 2>&1; then
    record "$name" 1 0
    printf '%-40s   1 passed, 0 failed\n' "$name"
  else
    record "$name" 0 1
    printf '%-40s   0 passed, 1 failed\n' "$name"
    tail -20 "$logs/$name.log"
  fi
}

start=$SECONDS
echo "--- wine prefix"
mkdir -p "$WINEPREFIX"
wineserver -p
if ! timeout 180 wineboot >"$logs/wineboot.log" 2>&1; then
  echo "wineboot failed" >&2
  cat "$logs/wineboot.log" >&2
  exit 1
fi

echo "--- build (windows preset)"
# The world database needs libloc, which the cross build lacks: it takes the Linux build's.
world=$top/build/bin/qqwry-world.dat
world_option=()
if [[ -f $world ]]; then
  world_option=(-DWORLD_DATABASE="$world")
else
  echo "    no $world (build the linux preset first): the zip will lack the world database"
fi
# The build runs the database builder through wine, in the same fresh prefix.
if ! { cmake --preset windows "${world_option[@]}" >"$logs/configure.log" 2>&1 &&
  cmake --build --preset windows -j2 >"$logs/build.log" 2>&1; }; then
  tail -40 "$logs/configure.log" "$logs/build.log"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "    built in $((SECONDS - start)) s"

echo "--- display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" \
  >"$logs/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $scratch/display ]] && break
  sleep 0.1
done
if [[ ! -s $scratch/display ]]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$(head -1 "$scratch/display")

echo "--- tests under wine"
cd "$tests"
while read -r exe; do
  [[ -n $exe ]] || continue
  name=${exe%.exe}
  case $name in
    window_windows_test) limit=240 ;;
    *) limit=180 ;;
  esac
  run_gtest "$name" "$limit" "./$exe"
done <test-programs.txt

# The ANSI code page again with a double-byte code page.
wine_locale=zh_CN.UTF-8
run_gtest "platform_windows_test (code page 936)" 120 ./platform_windows_test.exe \
  --gtest_filter='AnsiCodePage.*:Process.Child*'
run_gtest "registry_windows_test (code page 936)" 120 ./registry_windows_test.exe \
  --gtest_filter='RegistryReaders.*'
wine_locale=en_US.UTF-8

if [[ -f window-under-wine.bmp ]]; then
  convert window-under-wine.bmp "$build/window-under-wine.png" && echo "    screenshot: $build/window-under-wine.png"
fi

# The built program as it stands in bin/: starts, shows its window with the icon, closes cleanly.
program_starts_and_closes() (
  cd "$bin" || exit 1
  timeout 60 env LC_ALL="$wine_locale" wine tracert-location.exe &
  local app=$!
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tracert$' | head -1)
  [[ -n $window ]] || { echo "no window"; kill "$app"; exit 1; }
  xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (' || { echo "no icon"; kill "$app"; exit 1; }
  timeout 20 wine taskkill /im tracert-location.exe
  wait "$app"
)
check "program in bin starts and closes" program_starts_and_closes

# The window laid out at 144 dots per inch (the twips scale with it); every later start sees it.
timeout 30 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  >"$logs/dpi.log" 2>&1
timeout 20 wineserver -k 2>/dev/null
run_gtest "window_windows_test (144 dpi)" 120 ./window_windows_test.exe \
  --gtest_filter='Window.StartsIdleAndClosesAtOnce'

echo
echo "Windows side in $((SECONDS - start)) s; logs in $logs"
if ((failed)); then echo "Failed: ${failures[*]}"; fi
echo "$passed passed, $failed failed"
((failed == 0))
