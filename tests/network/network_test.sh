#!/bin/bash
# Real traces with tracert, run as an unprivileged user: refused input, loopback, and a routed
# path in network namespaces made (and removed) here. Usage: network_test.sh CASE TRACERT
# Exit 0 passed, 1 failed, 77 skipped.
set -u
case=${1:-} tracert=${2:-}
if [ -z "$case" ] || [ ! -x "$tracert" ]; then
  echo "usage: $0 input|loopback|path|silent-router|silent-target|icmp-sockets TRACERT" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/topology.sh"
fail_goes_on=yes
. "$here/../support/test_lib.sh"

prefix="trt$$-$RANDOM"
make_work network
chmod 755 "$work"
made_topology=no
at_exit '[ "$made_topology" = yes ] && topo_down "$prefix"'
trap 'exit 130' INT TERM

# Probe times vary; everything else must match byte for byte.
normalise() { sed -E 's/(    <1 ms|  [ 0-9]{3}[0-9] ms)/    tt ms/g'; }
# The arguments as lines ending in CR LF.
lines() { printf '%s\r\n' "$@"; }

# expect NAME EXPECTED_FILE ACTUAL_FILE: exact comparison after normalising the times.
expect() {
  if ! normalise < "$3" | cmp -s - "$2"; then
    fail "$1: output differs"
    echo "--- expected"; cat -A "$2"
    echo "--- actual"; cat -A "$3"
  else
    echo "ok: $1"
  fi
}

compare_with_traceroute() {  # NAME OURS REFERENCE
  if ! diff <(topo_hops_tracert "$2") <(topo_hops_traceroute "$3") > "$work/diff"; then
    fail "$1: hops differ from traceroute -n"
    cat "$work/diff" "$2" "$3"
  else
    echo "ok: $1 hop for hop as traceroute -n ($(topo_hops_tracert "$2" | wc -l) hops)"
  fi
}

# run_as_nobody OUT [ns|-] ARGS...: runs tracert unprivileged, output to OUT, status to OUT.rc
run_as_nobody() {
  local out=$1 ns=$2
  shift 2
  if [ "$ns" = - ] && [ "$(id -u)" != 0 ]; then
    "$tracert" "$@" > "$out"  # already unprivileged
  elif [ "$ns" = - ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$tracert" "$@" > "$out"
  else
    topo_run "$ns" "$tracert" "$@" > "$out"
  fi
  echo $? > "$out.rc"
}
expect_status() {  # NAME OUT STATUS
  [ "$(cat "$2.rc")" = "$3" ] || fail "$1: exit status $(cat "$2.rc"), expected $3"
}

# The expected trace along the path: hops given as addresses, "*" for silent ones.
expected_trace() {  # HEADER_LINE... -- HOP...
  local header=() hop n=0
  while [ "$1" != -- ]; do header+=("$1"); shift; done
  shift
  lines "" "${header[@]}" ""
  for hop in "$@"; do
    n=$((n + 1))
    if [ "$hop" = "*" ]; then
      printf '%3d     *        *        *     Request timed out.\r\n' "$n"
    else
      printf '%3d    tt ms    tt ms    tt ms  %s \r\n' "$n" "$hop"
    fi
  done
  lines "" "Trace complete."
}

need_namespaces() {
  local why
  if ! why=$(topo_available); then
    echo "SKIP: $why"
    exit 77
  fi
  if ! topo_up "$prefix"; then
    made_topology=yes
    echo "SKIP: could not build the namespaces"
    exit 77
  fi
  made_topology=yes
}

# Only when no name service could carry a query out of the namespace (a cache daemon or a
# bus-based resolver would).
names_stay_local() {
  [ ! -S /var/run/nscd/socket ] && [ ! -S /run/nscd/socket ] &&
    grep -Eq '^hosts:[[:space:]]+(files|dns|myhostname|[[:space:]])+$' /etc/nsswitch.conf
}

case $case in
  input)
    # Bad values: one clear line, failure, no header (so nothing was traced).
    while IFS='|' read -r name args message; do
      eval "set -- $args"
      run_as_nobody "$work/out" - "$@"
      lines "$message" > "$work/expected"
      expect "refused: $name" "$work/expected" "$work/out"
      expect_status "refused: $name" "$work/out" 1
    done <<'CASES'
hops 0|-h 0 127.0.0.1|Bad value for option -h, valid range is from 1 to 255.
hops 256|-d -h 256 127.0.0.1|Bad value for option -h, valid range is from 1 to 255.
hops text|-h many 127.0.0.1|Bad value for option -h, valid range is from 1 to 255.
negative wait|-w -5 127.0.0.1|Bad value for option -w, valid range is from 0 to 4294967295.
text wait|-w soon 127.0.0.1|Bad value for option -w, valid range is from 0 to 4294967295.
empty target|-d ''|The target name is empty.
CASES
    # Misuse: the usage text, success.
    run_as_nobody "$work/usage" -
    lines "" "Usage: tracert [-d] [-h maximum_hops] [-w timeout] [-4] target_name" > "$work/expected"
    if ! head -c "$(wc -c < "$work/expected")" "$work/usage" | cmp -s - "$work/expected"; then
      fail "usage: does not begin with the usage line"; cat -A "$work/usage"
    fi
    expect_status "usage" "$work/usage" 0
    for args in "127.0.0.1 -d" "-x 127.0.0.1" "-h" "one two"; do
      eval "set -- $args"
      run_as_nobody "$work/out" - "$@"
      if cmp -s "$work/out" "$work/usage"; then echo "ok: usage for: $args"; else fail "usage for: $args"; cat -A "$work/out"; fi
      expect_status "usage for: $args" "$work/out" 0
    done
    ;;

  loopback)
    run_as_nobody "$work/out" - -d 127.0.0.1
    expected_trace "Tracing route to 127.0.0.1 over a maximum of 30 hops" -- 127.0.0.1 > "$work/expected"
    expect "loopback -d" "$work/expected" "$work/out"
    expect_status "loopback -d" "$work/out" 0
    # Names only where /etc/hosts answers, so no query ever leaves the machine.
    name=$(awk '$1 == "127.0.0.1" { print $2; exit }' /etc/hosts)
    if [ -n "$name" ] && names_stay_local; then
      run_as_nobody "$work/out" - 127.0.0.1
      expected_trace "Tracing route to $name [127.0.0.1]" "over a maximum of 30 hops:" -- \
        "$name [127.0.0.1]" > "$work/expected"
      expect "loopback with names" "$work/expected" "$work/out"
      run_as_nobody "$work/out" - -d -h 3 "$name"
      expected_trace "Tracing route to $name [127.0.0.1]" "over a maximum of 3 hops:" -- \
        127.0.0.1 > "$work/expected"
      expect "loopback by name" "$work/expected" "$work/out"
    else
      echo "note: 127.0.0.1 has no name in /etc/hosts; name forms not checked"
    fi
    ;;

  path)
    need_namespaces
    c=$TOPO_CLIENT
    run_as_nobody "$work/ours" "$c" -d -w 1000 "$TOPO_TARGET"
    ip netns exec "$c" setpriv --reuid=65534 --regid=65534 --clear-groups \
      traceroute -n -w 1 "$TOPO_TARGET" > "$work/reference"
    expected_trace "Tracing route to $TOPO_TARGET over a maximum of 30 hops" -- \
      "${TOPO_HOPS[@]}" > "$work/expected"
    expect "clean path" "$work/expected" "$work/ours"
    expect_status "clean path" "$work/ours" 0
    compare_with_traceroute "clean path" "$work/ours" "$work/reference"

    # As root it probes the same way and sees the same.
    ip netns exec "$c" "$tracert" -d -w 1000 "$TOPO_TARGET" > "$work/root"
    expect "clean path as root" "$work/expected" "$work/root"

    run_as_nobody "$work/ours" "$c" -d -h 2 "$TOPO_TARGET"
    expected_trace "Tracing route to $TOPO_TARGET over a maximum of 2 hops" -- \
      "${TOPO_HOPS[@]:0:2}" > "$work/expected"
    expect "-h 2" "$work/expected" "$work/ours"

    if names_stay_local; then
      # Inside the namespace no resolver is reachable: the lookups fail here, and the
      # addresses stand alone.
      run_as_nobody "$work/ours" "$c" -w 1000 "$TOPO_TARGET"
      expected_trace "Tracing route to $TOPO_TARGET over a maximum of 30 hops" -- \
        "${TOPO_HOPS[@]}" > "$work/expected"
      expect "clean path, hops without names" "$work/expected" "$work/ours"
      run_as_nobody "$work/ours" "$c" -d no-such-host.invalid
      lines "Unable to resolve target system name no-such-host.invalid." > "$work/expected"
      expect "unresolvable name" "$work/expected" "$work/ours"
      expect_status "unresolvable name" "$work/ours" 1
    else
      echo "note: a name service could reach outside the namespace; name cases not run"
    fi
    ;;

  silent-router)
    need_namespaces
    topo_silence "${TOPO_ROUTERS[1]}"
    run_as_nobody "$work/ours" "$TOPO_CLIENT" -d -w 1000 "$TOPO_TARGET"
    ip netns exec "$TOPO_CLIENT" traceroute -n -w 1 "$TOPO_TARGET" > "$work/reference"
    expected_trace "Tracing route to $TOPO_TARGET over a maximum of 30 hops" -- \
      "${TOPO_HOPS[0]}" "*" "${TOPO_HOPS[2]}" "${TOPO_HOPS[3]}" > "$work/expected"
    expect "silent router" "$work/expected" "$work/ours"
    compare_with_traceroute "silent router" "$work/ours" "$work/reference"
    ;;

  silent-target)
    need_namespaces
    topo_silence "$TOPO_TARGET_NS"
    # Watch the output while hop 4 waits: what is known must already be written, hop 4's
    # number included, and nothing more.
    run_as_nobody "$work/ours" "$TOPO_CLIENT" -d -h 6 -w 700 "$TOPO_TARGET" &
    TOPO_PIDS+=($!)
    for ((i = 0; i < 200; i++)); do
      grep -q "${TOPO_HOPS[2]} " "$work/ours" 2>/dev/null && break
      sleep 0.01
    done
    sleep 0.1
    cp "$work/ours" "$work/partial"
    wait "${TOPO_PIDS[-1]}"
    TOPO_PIDS=()
    expected_trace "Tracing route to $TOPO_TARGET over a maximum of 6 hops" -- \
      "${TOPO_HOPS[@]:0:3}" | head -n 6 > "$work/expected"
    printf '  4' >> "$work/expected"
    expect "silent target: pieces written as they are known" "$work/expected" "$work/partial"
    # The first write holds the header with every hop known by then, not the header alone, so
    # that a reader's first read (the window makes one a second) already shows the hops.
    if command -v strace >/dev/null; then
      topo_run "$TOPO_CLIENT" strace -e trace=write -s 65536 \
        "$tracert" -d -h 6 -w 700 "$TOPO_TARGET" 2> "$work/writes" > /dev/null
      printf '%b' "$(sed -n '/^write(1, "/ { s/^write(1, "\(.*\)", [0-9]*) *= [0-9]*$/\1/p; q }' \
        "$work/writes")" > "$work/first"
      expect "silent target: the first write holds the hops known" "$work/expected" "$work/first"
    else
      echo "note: strace is missing; the first write is not checked"
    fi
    ip netns exec "$TOPO_CLIENT" traceroute -n -m 6 -w 0.3 "$TOPO_TARGET" > "$work/reference"
    expected_trace "Tracing route to $TOPO_TARGET over a maximum of 6 hops" -- \
      "${TOPO_HOPS[@]:0:3}" "*" "*" "*" > "$work/expected"
    expect "silent target" "$work/expected" "$work/ours"
    expect_status "silent target" "$work/ours" 0
    compare_with_traceroute "silent target" "$work/ours" "$work/reference"
    ;;

  icmp-sockets)
    need_namespaces
    c=$TOPO_CLIENT
    full=$(expected_trace "Tracing route to $TOPO_TARGET over a maximum of 30 hops" -- \
      "${TOPO_HOPS[@]}")
    topo_ping_group "$c" allow
    run_as_nobody "$work/ours" "$c" -d -w 1000 "$TOPO_TARGET"
    printf '%s\n' "$full" > "$work/expected"
    expect "ICMP sockets allowed" "$work/expected" "$work/ours"
    ip netns exec "$c" traceroute -n -w 1 "$TOPO_TARGET" > "$work/reference"
    compare_with_traceroute "ICMP sockets allowed" "$work/ours" "$work/reference"

    # A target that ignores echo requests but still refuses UDP tells the two ways apart.
    ip netns exec "$TOPO_TARGET_NS" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
    run_as_nobody "$work/ours" "$c" -d -h 5 -w 300 "$TOPO_TARGET"
    expected_trace "Tracing route to $TOPO_TARGET over a maximum of 5 hops" -- \
      "${TOPO_HOPS[@]:0:3}" "*" "*" > "$work/expected"
    expect "ICMP sockets allowed: echo is what goes out" "$work/expected" "$work/ours"

    topo_ping_group "$c" refuse
    run_as_nobody "$work/ours" "$c" -d -h 5 -w 300 "$TOPO_TARGET"
    expected_trace "Tracing route to $TOPO_TARGET over a maximum of 5 hops" -- \
      "${TOPO_HOPS[@]}" > "$work/expected"
    expect "ICMP sockets refused: UDP probes reach the target" "$work/expected" "$work/ours"
    ;;

  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
exit 0
