#!/bin/bash
# Real traces with tracert, run as an unprivileged user: refused input, loopback, and a routed
# path in network namespaces made (and removed) here, over IPv4 or (CASE-ipv6) IPv6.
# Usage: network_test.sh CASE[-ipv6] TRACERT     Exit 0 passed, 1 failed, 77 skipped.
set -u
case=${1:-} tracert=${2:-}
if [ -z "$case" ] || [ ! -x "$tracert" ]; then
  echo "usage: $0 input|loopback|path|silent-router|silent-target|icmp-sockets[-ipv6]|names-ipv6|unspecified TRACERT" >&2
  exit 2
fi
family=4
case $case in *-ipv6) family=6 case=${case%-ipv6} ;; esac
here=$(cd "$(dirname "$0")" && pwd)
. "$here/topology.sh"
fail_goes_on=yes
. "$here/../support/test_lib.sh"

prefix="trt$$-$RANDOM"
make_work network
# What runs as nobody runs from a copy that nobody can reach.
copy_for_nobody "$work" "$tracert" tracert
tracert=$work/tracert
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
    fail "$1: hops differ from ${traceroute[*]}"
    cat "$work/diff" "$2" "$3"
  else
    echo "ok: $1 hop for hop as ${traceroute[*]} ($(topo_hops_tracert "$2" | wc -l) hops)"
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

# first_write_answers CALLS [all]: from an strace log of write and recvmsg calls, how many
# probes in a row, from the first one sent, had their answers read before the first write (or
# at all). A UDP probe's serial number is its port less 33434.
first_write_answers() {
  awk -v all="${2:-}" '
    /^write\(1, / && all == "" { exit }
    /^recvmsg\(.*MSG_ERRQUEUE\) = [0-9]+$/ && match($0, /sin6?_port=htons\([0-9]+\)/) {
      port = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", port); sub(/^6/, "", port)
      read[port - 33434] = 1
    }
    END { n = 0; while (n in read) n++; print n }' "$1"
}

# first_write_expected OUTPUT N: what a trace writes first once the answers of its first N
# probes (3 a hop) are known and no probe has run out of time: the header, every whole hop,
# then the next hop's number and the fields of its answered probes. OUTPUT is the whole trace
# of the same run, an address target's (a three-line header).
first_write_expected() {
  awk -v n="$2" 'BEGIN { ORS = "" }
    NR <= 3 { print $0 "\n"; next }
    NR - 3 <= int(n / 3) { print $0 "\n"; next }
    NR - 3 == int(n / 3) + 1 { print substr($0, 1, 3 + 9 * (n % 3)); exit }' "$1"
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
  # The path's addresses in the family traced, and how traceroute is told to use it.
  if [ "$family" = 6 ]; then
    target=$TOPO_TARGET6 hops=("${TOPO_HOPS6[@]}") traceroute=(traceroute -6 -n)
  else
    target=$TOPO_TARGET hops=("${TOPO_HOPS[@]}") traceroute=(traceroute -n)
  fi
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
    lines "" "Usage: tracert [-d] [-h maximum_hops] [-w timeout] [-4] [-6] target_name" > "$work/expected"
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
    run_as_nobody "$work/ours" "$c" -d -w 1000 "$target"
    ip netns exec "$c" setpriv --reuid=65534 --regid=65534 --clear-groups \
      "${traceroute[@]}" -w 1 "$target" > "$work/reference"
    expected_trace "Tracing route to $target over a maximum of 30 hops" -- \
      "${hops[@]}" > "$work/expected"
    expect "clean path" "$work/expected" "$work/ours"
    expect_status "clean path" "$work/ours" 0
    compare_with_traceroute "clean path" "$work/ours" "$work/reference"

    # As root it probes the same way and sees the same.
    ip netns exec "$c" "$tracert" -d -w 1000 "$target" > "$work/root"
    expect "clean path as root" "$work/expected" "$work/root"

    run_as_nobody "$work/ours" "$c" -d -h 2 "$target"
    expected_trace "Tracing route to $target over a maximum of 2 hops" -- \
      "${hops[@]:0:2}" > "$work/expected"
    expect "-h 2" "$work/expected" "$work/ours"

    # An address typed in one family is no target for the other.
    same=-4 other=-6
    [ "$family" = 6 ] && same=-6 other=-4
    run_as_nobody "$work/ours" "$c" "$same" -d -w 1000 "$target"
    expected_trace "Tracing route to $target over a maximum of 30 hops" -- \
      "${hops[@]}" > "$work/expected"
    expect "clean path with $same" "$work/expected" "$work/ours"
    run_as_nobody "$work/ours" "$c" "$other" -d "$target"
    lines "Unable to resolve target system name $target." > "$work/expected"
    expect "$other refuses $target" "$work/expected" "$work/ours"
    expect_status "$other refuses $target" "$work/ours" 1

    if names_stay_local; then
      # Inside the namespace no resolver is reachable: the lookups fail here, and the
      # addresses stand alone.
      run_as_nobody "$work/ours" "$c" -w 1000 "$target"
      expected_trace "Tracing route to $target over a maximum of 30 hops" -- \
        "${hops[@]}" > "$work/expected"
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
    run_as_nobody "$work/ours" "$TOPO_CLIENT" -d -w 1000 "$target"
    ip netns exec "$TOPO_CLIENT" "${traceroute[@]}" -w 1 "$target" > "$work/reference"
    expected_trace "Tracing route to $target over a maximum of 30 hops" -- \
      "${hops[0]}" "*" "${hops[2]}" "${hops[3]}" > "$work/expected"
    expect "silent router" "$work/expected" "$work/ours"
    compare_with_traceroute "silent router" "$work/ours" "$work/reference"
    ;;

  silent-target)
    need_namespaces
    topo_silence "$TOPO_TARGET_NS"
    # UDP probes, whose ports name them in the answers that strace shows below.
    topo_ping_group "$TOPO_CLIENT" refuse
    # Watch the output while hop 4 waits: what is known must already be written, hop 4's
    # number included, and nothing more. The long wait keeps hop 4 waiting however slowly this
    # machine lets the watcher run.
    run_as_nobody "$work/ours" "$TOPO_CLIENT" -d -h 6 -w 3000 "$target" &
    TOPO_PIDS+=($!)
    for ((i = 0; i < 1000; i++)); do
      grep -q "${hops[2]} " "$work/ours" 2>/dev/null && break
      sleep 0.01
    done
    sleep 0.1
    cp "$work/ours" "$work/partial"
    wait "${TOPO_PIDS[-1]}"
    TOPO_PIDS=()
    expected_trace "Tracing route to $target over a maximum of 6 hops" -- \
      "${hops[@]:0:3}" | head -n 6 > "$work/expected"
    printf '  4' >> "$work/expected"
    expect "silent target: pieces written as they are known" "$work/expected" "$work/partial"
    expected_trace "Tracing route to $target over a maximum of 6 hops" -- \
      "${hops[@]:0:3}" "*" "*" "*" > "$work/expected"
    expect "silent target" "$work/expected" "$work/ours"
    expect_status "silent target" "$work/ours" 0

    # The first write holds the header with every answer read before it, not the header alone,
    # so that a reader's first read (the window makes one a second) already shows the hops.
    # Which answers came before it depends on how busy the machine is, so strace tells: each
    # answer names its probe by the port it went to. (How many hops the first write holds on
    # an idle machine is a figure of tests/network/bench.sh.)
    if command -v strace >/dev/null; then
      topo_run "$TOPO_CLIENT" strace -e trace=write,recvmsg -e status=successful -s 65536 \
        "$tracert" -d -h 6 -w 3000 "$target" 2> "$work/calls" > "$work/whole"
      printf '%b' "$(sed -n '/^write(1, "/ { s/^write(1, "\(.*\)", [0-9]*) *= [0-9]*$/\1/p; q }' \
        "$work/calls")" > "$work/first"
      read_before=$(first_write_answers "$work/calls")
      read_in_all=$(first_write_answers "$work/calls" all)
      if [ "$read_in_all" -lt 9 ]; then
        fail "silent target: strace showed $read_in_all answers, not the 9 of hops 1 to 3"
        head -c 2000 "$work/calls"
      else
        normalise < "$work/whole" > "$work/whole-normalised"
        first_write_expected "$work/whole-normalised" "$read_before" > "$work/expected"
        expect "silent target: the first write holds the $read_before answers read before it" \
          "$work/expected" "$work/first"
      fi
    else
      echo "note: strace is missing; the first write is not checked"
    fi
    ip netns exec "$TOPO_CLIENT" "${traceroute[@]}" -m 6 -w 0.3 "$target" > "$work/reference"
    compare_with_traceroute "silent target" "$work/ours" "$work/reference"
    ;;

  icmp-sockets)
    need_namespaces
    c=$TOPO_CLIENT
    full=$(expected_trace "Tracing route to $target over a maximum of 30 hops" -- \
      "${hops[@]}")
    topo_ping_group "$c" allow
    run_as_nobody "$work/ours" "$c" -d -w 1000 "$target"
    printf '%s\n' "$full" > "$work/expected"
    expect "ICMP sockets allowed" "$work/expected" "$work/ours"
    ip netns exec "$c" "${traceroute[@]}" -w 1 "$target" > "$work/reference"
    compare_with_traceroute "ICMP sockets allowed" "$work/ours" "$work/reference"

    # A target that ignores echo requests but still refuses UDP tells the two ways apart.
    if [ "$family" = 6 ]; then
      ip netns exec "$TOPO_TARGET_NS" sysctl -qw net.ipv6.icmp.echo_ignore_all=1
    else
      ip netns exec "$TOPO_TARGET_NS" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
    fi
    run_as_nobody "$work/ours" "$c" -d -h 5 -w 300 "$target"
    expected_trace "Tracing route to $target over a maximum of 5 hops" -- \
      "${hops[@]:0:3}" "*" "*" > "$work/expected"
    expect "ICMP sockets allowed: echo is what goes out" "$work/expected" "$work/ours"

    topo_ping_group "$c" refuse
    run_as_nobody "$work/ours" "$c" -d -h 5 -w 300 "$target"
    expected_trace "Tracing route to $target over a maximum of 5 hops" -- \
      "${hops[@]}" > "$work/expected"
    expect "ICMP sockets refused: UDP probes reach the target" "$work/expected" "$work/ours"
    ;;

  names)
    # Names from the client namespace's own hosts file, with no resolver behind it: one name
    # with only an IPv6 address, one with both.
    if ! names_stay_local; then
      echo "SKIP: a name service outside the namespace would answer instead of its hosts file"
      exit 77
    fi
    need_namespaces
    c=$TOPO_CLIENT
    topo_hosts "$c" "$TOPO_TARGET6 v6only.test" "$TOPO_TARGET dual.test" "$TOPO_TARGET6 dual.test"
    for options in "-d" "-d -6"; do
      run_as_nobody "$work/ours" "$c" $options -w 1000 v6only.test
      expected_trace "Tracing route to v6only.test [$TOPO_TARGET6]" "over a maximum of 30 hops:" \
        -- "${TOPO_HOPS6[@]}" > "$work/expected"
      expect "IPv6-only name, $options" "$work/expected" "$work/ours"
    done
    run_as_nobody "$work/ours" "$c" -d -4 v6only.test
    lines "Unable to resolve target system name v6only.test." > "$work/expected"
    expect "IPv6-only name, -4" "$work/expected" "$work/ours"
    expect_status "IPv6-only name, -4" "$work/ours" 1

    # Without -4 or -6 the system's order of the name's addresses decides.
    first=$(topo_run "$c" getent ahosts dual.test | awk '{ print $1; exit }')
    for options in "" -4 -6; do
      case "$options:$first" in
        -4:* | :*.*) address=$TOPO_TARGET path=("${TOPO_HOPS[@]}") ;;
        *) address=$TOPO_TARGET6 path=("${TOPO_HOPS6[@]}") ;;
      esac
      run_as_nobody "$work/ours" "$c" -d $options -w 1000 dual.test
      expected_trace "Tracing route to dual.test [$address]" "over a maximum of 30 hops:" \
        -- "${path[@]}" > "$work/expected"
      expect "name with both addresses, ${options:-the first in the system order, $first}" \
        "$work/expected" "$work/ours"
    done
    ;;

  unspecified)
    # The unspecified address reaches the host itself, and the answers come from its loopback
    # address: echo and UDP probes must both see that one hop.
    need_namespaces
    c=$TOPO_CLIENT
    for kind in allow refuse; do
      topo_ping_group "$c" "$kind"
      kind=${kind%e}ed
      run_as_nobody "$work/ours" "$c" -d 0
      expected_trace "Tracing route to 0 [0.0.0.0]" "over a maximum of 30 hops:" -- 127.0.0.1 \
        > "$work/expected"
      expect "-d 0, ICMP sockets $kind" "$work/expected" "$work/ours"
      run_as_nobody "$work/ours" "$c" -d ::
      expected_trace "Tracing route to :: over a maximum of 30 hops" -- ::1 > "$work/expected"
      expect "-d ::, ICMP sockets $kind" "$work/expected" "$work/ours"
    done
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
