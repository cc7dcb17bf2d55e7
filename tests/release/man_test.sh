#!/usr/bin/env bash
# Renders the built manual pages as lintian does; any warning of man or groff fails the test.
# Usage: man_test.sh VERSION PAGE.1[.gz]...
set -uo pipefail
source "$(dirname "$0")/checks.sh"

version=$1
shift
require_tools man
for page in "$@"; do
  name=$(basename "$page" .gz)
  name=${name%.1}
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  if [[ -n $warnings ]]; then
    fail "$name: $warnings"
  elif ! grep -q "^ *$name - " <<<"$text"; then
    fail "$name: no NAME line that names it"
  elif ! grep -q "tracert-location $version" <<<"$text"; then
    fail "$name: does not show version $version"
  else
    echo "ok: $name renders without a warning"
  fi
done
finish "every page renders"
