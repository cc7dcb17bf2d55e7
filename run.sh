#!/usr/bin/env bash
# Installs what is missing, builds the program and starts its window: ./run.sh [HOST]
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh run
# The tests need packages that run.sh does not install; ./test.sh turns them back on.
cmake --preset linux -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset linux -j2

bin=build/bin
# The demo database goes beside the program only where none is there, so a user's own file wins.
if [[ ! -e $bin/qqwry.dat && -f $bin/qqwry-demo.dat ]]; then
  cp "$bin/qqwry-demo.dat" "$bin/qqwry.dat"
fi

if [[ ! -x $bin/tracert-location ]]; then
  echo "The build made no window program yet ($bin/tracert-location)." >&2
  exit 1
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: run this from a desktop session (DISPLAY or WAYLAND_DISPLAY unset)." >&2
  exit 1
fi
exec "$bin/tracert-location" "$@"
