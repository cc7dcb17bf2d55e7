#!/usr/bin/env bash
# Runs lintian on the .deb that the deb_build test made; any error or warning fails the test.
# Usage: lintian_test.sh DEB_DIR
set -uo pipefail

if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed"
  exit 77
fi
source "$(dirname "$0")/deb_file.sh" "$1"

echo "lintian $(basename "$deb")"
# Infos are shown for the record; only errors and warnings fail.
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb"
status=$?
if ((status != 0)); then
  echo "FAIL: lintian reports errors or warnings (status $status)"
  exit 1
fi
echo "lintian: no error, no warning"
