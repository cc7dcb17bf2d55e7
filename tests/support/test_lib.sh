# Sourced by the test scripts (bash): skipping for a missing tool, failing, a work folder that goes
# at exit.
#   require_tools T...  ends the test as skipped (status 77) unless every tool named is installed
#   make_work NAME      sets work to a fresh folder; at exit the commands given to at_exit run
#                       (ending what the test started), then the folder goes
#   at_exit COMMAND     adds a command (a function's name, say) to what runs at exit
#   cli_work NAME       make_work NAME for a test of the terminal program from outside: at exit
#                       app_pid (set empty) ends, and every fake tracert whose process id is in
#                       $work/pids; fail shows $work/out and $work/err as well
#   fail MESSAGE        says FAILED: MESSAGE, after the start of the program's standard error
#                       ($work/program.log) when there is one, and ends the test with status 1;
#                       a script that sets fail_goes_on=yes before sourcing this goes on checking
#                       instead, and ends with finish
#   finish MESSAGE      ends the test: status 1 when a check failed, else 0 after MESSAGE
#   copy_for_nobody DIR SOURCE NAME [SOURCE NAME]...
#                       copies each SOURCE into DIR as NAME, for what runs as the user nobody: a
#                       clone in a folder only root may enter holds a build nobody cannot reach
#                       (strace as nobody cannot even stat it). DIR and the copies are opened
#                       to everyone (programs stay runnable); fails when nobody still cannot read
#                       them (a folder above DIR closed to others: set TMPDIR elsewhere)

require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed"
      exit 77
    fi
  done
}

failures=0
fail() {
  if [[ -n ${work:-} && -s $work/program.log ]]; then
    echo "--- the program's standard error:"
    head -60 "$work/program.log"
  fi
  local shown
  for shown in ${fail_shows:-}; do
    if [[ -n ${work:-} && -s $work/$shown ]]; then
      echo "--- $shown:"
      cat -A "$work/$shown" | head -40
    fi
  done
  echo "FAILED: $*"
  failures=$((failures + 1))
  [[ ${fail_goes_on:-} == yes ]] || exit 1
}

finish() {
  if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$*"
  exit 0
}

exit_commands=()
at_exit() { exit_commands+=("$1"); }

run_exit_commands() {
  local command
  for command in "${exit_commands[@]}"; do
    eval "$command" || true
  done
  if [[ -n ${work:-} ]]; then rm -rf "$work"; fi
}

copy_for_nobody() {
  local dir=$1 source name
  shift
  mkdir -p "$dir" && chmod 755 "$dir" || fail_goes_on=no fail "cannot make $dir"
  while (($# >= 2)); do
    source=$1 name=$2
    shift 2
    cp "$source" "$dir/$name" || fail_goes_on=no fail "cannot copy $source"
    if [[ -x $source ]]; then chmod 755 "$dir/$name"; else chmod 644 "$dir/$name"; fi
    if [[ $(id -u) == 0 ]] &&
      ! setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$dir/$name"; then
      fail_goes_on=no fail "nobody cannot read $dir/$name: is a folder above it closed to others?"
    fi
  done
}

make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  trap run_exit_commands EXIT
}

cli_work() {
  make_work "$1"
  app_pid=''
  fail_shows='out err'
  at_exit cli_stop_all
}

cli_stop_all() {
  [[ -z $app_pid ]] || kill "$app_pid" 2>/dev/null || true
  # Whatever fake is left is a failure already reported; it must not outlive the test.
  [[ ! -s $work/pids ]] || xargs kill -9 <"$work/pids" 2>/dev/null || true
}
