#!/usr/bin/env bash
# Runs lintian on the .deb that the deb_build test made; any error or warning fails the test.
# Usage: lintian_test.sh DEB_DIR
set -uo pipefail
source "$(dirname "$0")/checks.sh"

require_tools lintian
find_deb "$1"

echo "lintian $(basename "$deb")"
# Infos are shown for the record; only errors and warnings fail.
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb"
status=$?
((status == 0)) || fail "lintian reports errors or warnings (status $status)"
finish "lintian: no error, no warning"
