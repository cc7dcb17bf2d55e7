# Sourced by the release tests: sets deb to the one package in the folder $1, or ends the test.
shopt -s nullglob
debs=("$1"/*.deb)
shopt -u nullglob
if ((${#debs[@]} != 1)); then
  echo "FAIL: expected one .deb in $1, found ${#debs[@]} (the deb_build test makes it)"
  exit 1
fi
deb=${debs[0]}
