# Sourced by the test scripts: require_tools T... ends the test as skipped (status 77) unless
# every tool named is on the PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed"
      exit 77
    fi
  done
}
