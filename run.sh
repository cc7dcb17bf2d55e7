#!/usr/bin/env bash
# Installs what is missing, builds the program and starts its window: ./run.sh [HOST]
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh run
# The tests need packages that run.sh does not install: its build, without them, has a folder of
# its own (build-run/), so that it and test.sh's build/ never reconfigure each other.
cmake --preset run >/dev/null
cmake --build --preset run -j2

bin=build-run/bin
# The build puts the world file beside the program as tracert-location-world.mmdb; a location
# file of your own (beside the program or in the directory you start from) is found before it.

if [[ ! -x $bin/tracert-location ]]; then
  echo "The build made no window program yet ($bin/tracert-location)." >&2
  exit 1
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: run this from a desktop session (DISPLAY or WAYLAND_DISPLAY unset)." >&2
  exit 1
fi
exec "$bin/tracert-location" "$@"
