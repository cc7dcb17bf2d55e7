#!/usr/bin/env bash
# Builds the .deb with cpack into OUT_DIR, for the release tests that inspect it.
# Usage: build_deb.sh BUILD_DIR OUT_DIR
set -uo pipefail

build=$1 out=$2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
rm -rf "$out"
mkdir -p "$out"
if ! (cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAIL: cpack did not build the package"
  exit 1
fi
shopt -s nullglob
debs=("$out"/*.deb)
if ((${#debs[@]} != 1)); then
  echo "FAIL: expected one .deb, found ${#debs[@]}"
  exit 1
fi
echo "built ${debs[0]}"
