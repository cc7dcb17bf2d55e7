# Sourced by the release test scripts: the shared test library, with checks that go on to the
# end (finish says how they went), and finding the .deb that the deb_build test made.

fail_goes_on=yes
. "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

# Sets deb to the one package in the folder $1, or ends the test.
find_deb() {
  local debs
  shopt -s nullglob
  debs=("$1"/*.deb)
  shopt -u nullglob
  if ((${#debs[@]} != 1)); then
    echo "FAILED: expected one .deb in $1, found ${#debs[@]} (the deb_build test makes it)"
    exit 1
  fi
  deb=${debs[0]}
}
