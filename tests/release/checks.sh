# Sourced by the release test scripts: skipping for a missing tool, counting failed checks, and
# finding the .deb that the deb_build test made.

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

. "$(dirname "${BASH_SOURCE[0]}")/../support/require_tools.sh"

# Sets deb to the one package in the folder $1, or ends the test.
find_deb() {
  local debs
  shopt -s nullglob
  debs=("$1"/*.deb)
  shopt -u nullglob
  if ((${#debs[@]} != 1)); then
    echo "FAIL: expected one .deb in $1, found ${#debs[@]} (the deb_build test makes it)"
    exit 1
  fi
  deb=${debs[0]}
}

# Ends the test: failed if any check failed, else with the message given.
finish() {
  if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$*"
  exit 0
}
