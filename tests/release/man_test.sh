#!/usr/bin/env bash
# Renders the built manual pages as lintian does; any warning of man or groff fails the test.
# Usage: man_test.sh VERSION PAGE.1[.gz]...
set -uo pipefail

version=$1
shift
if ! command -v man >/dev/null; then
  echo "SKIP: man is not installed"
  exit 77
fi
failures=0
for page in "$@"; do
  name=$(basename "$page" .gz)
  name=${name%.1}
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  if [[ -n $warnings ]]; then
    echo "FAIL: $name: $warnings"
    failures=$((failures + 1))
  elif ! grep -q "^ *$name - " <<<"$text"; then
    echo "FAIL: $name: no NAME line that names it"
    failures=$((failures + 1))
  elif ! grep -q "tracert-location $version" <<<"$text"; then
    echo "FAIL: $name: does not show version $version"
    failures=$((failures + 1))
  else
    echo "ok: $name renders without a warning"
  fi
done
exit $((failures > 0))
