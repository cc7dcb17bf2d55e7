#!/usr/bin/env bash
# Builds the .deb with cpack into OUT_DIR, for the release tests that inspect it.
# Usage: build_deb.sh BUILD_DIR OUT_DIR
set -uo pipefail
source "$(dirname "$0")/checks.sh"

build=$1 out=$2
require_tools cpack dpkg-deb dpkg-shlibdeps
rm -rf "$out"
mkdir -p "$out"
if ! (cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAILED: cpack did not build the package"
  exit 1
fi
find_deb "$out"
echo "built $deb"
