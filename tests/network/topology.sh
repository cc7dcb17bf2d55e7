#!/bin/bash
# A throw-away routed path in network namespaces (client - r1 - r2 - r3 - target) for traces.
#
# Source it from bash, or run it as a command:
#   topology.sh up PREFIX [silent-router] [silent-target]   builds the path, prints its variables
#   topology.sh down PREFIX                                 removes everything PREFIX made
#
# Functions (after `. topology.sh`):
#   topo_available          0 when namespaces can be made here; else prints why and returns 1
#   topo_up PREFIX          builds the namespaces PREFIX-c, PREFIX-r1, PREFIX-r2, PREFIX-r3,
#                           PREFIX-t and sets the variables below; 1 on failure
#   topo_down PREFIX        kills the pids in TOPO_PIDS and any process left in the namespaces,
#                           then deletes every namespace of PREFIX (safe to call twice)
#   topo_silence NS         NS sends no ICMP or ICMPv6 of its own (a silent router, or a silent
#                           target); neighbour discovery still works
#   topo_ping_group NS allow|refuse   unprivileged ICMP echo sockets in NS allowed or refused
#   topo_run NS CMD...      runs CMD in NS as the unprivileged user nobody (uid/gid 65534)
#   topo_hops_tracert FILE  "HOP ADDRESS" per hop line of tracert output ("*" for a silent hop)
#   topo_hops_traceroute FILE   the same from `traceroute -n` or `traceroute -6 -n` output (first
#                           address of a hop)
#   topo_check_demo_list FILE   FILE holds, a line each, what a trace of the clean path to
#                           TOPO_TARGET lists with the demo database beside the program: the
#                           header, every hop of TOPO_HOPS ending in its address and its
#                           documentation range's name, and the final line naming the target;
#                           calls the caller's fail, naming the first line that differs
#   topo_hosts NS LINE...   NS's own hosts file (/etc/netns/NS/hosts, what `ip netns exec` shows
#                           as /etc/hosts): localhost and the lines given; and its own resolver
#                           file naming its loopback address, where nobody answers, so that
#                           names come from the file alone; topo_down removes both
# Variables set by topo_up:
#   TOPO_CLIENT TOPO_TARGET_NS  the client and target namespaces
#   TOPO_ROUTERS                array of the three router namespaces, nearest first
#   TOPO_TARGET                 the target's address, 203.0.113.2
#   TOPO_HOPS                   array of the addresses a trace from the client must show, in order
#   TOPO_TARGET6 TOPO_HOPS6     the same over IPv6, which every link carries as well
#   TOPO_PIDS                   empty; append the pid of every background process you start
#
# Safety: only 198.51.100.0/24, 203.0.113.0/24 and 2001:db8::/32, no default route anywhere,
# forwarding only on the routers, veth pairs created inside the namespaces, ICMP and ICMPv6 rate
# limits off in each. IPv6 link k is 2001:db8:k::/64, ::1 on the client's side, ::2 beyond.

TOPO_TARGET=203.0.113.2
TOPO_HOPS=(198.51.100.2 198.51.100.6 198.51.100.10 203.0.113.2)
TOPO_TARGET6=2001:db8:4::2
TOPO_HOPS6=(2001:db8:1::2 2001:db8:2::2 2001:db8:3::2 2001:db8:4::2)
TOPO_PIDS=()

topo_available() {
  if [ "$(id -u)" != 0 ]; then
    echo "network namespaces need root; not running as root"
    return 1
  fi
  local probe="tracert-probe-$$-$RANDOM"
  if ! ip netns add "$probe" 2>/dev/null; then
    echo "cannot create a network namespace here (ip netns add refused)"
    return 1
  fi
  ip netns del "$probe"
  if ! command -v setpriv >/dev/null; then
    echo "setpriv is missing; cannot run the tracer unprivileged"
    return 1
  fi
  return 0
}

# The hardware address of link K's side S (1 towards the client, 2 beyond): fixed, so that each
# side's IPv6 neighbour can be written down. A host's first neighbour solicitation in a new
# namespace goes unanswered for a second (measured), which would show as a silent first hop.
topo_mac() { printf '02:00:00:00:%02x:%02x' "$1" "$2"; }
topo_neighbours() {  # DEVICE LINK SIDE_OF_THE_NEIGHBOUR: the permanent IPv6 neighbour entry
  echo "neigh replace 2001:db8:$2::$3 lladdr $(topo_mac "$2" "$3") dev $1 nud permanent"
}

# topo_configure NS BATCH: runs the `ip` commands of BATCH, one a line, inside NS.
topo_configure() {
  ip -n "$1" -batch - <<< "link set lo up
$2"
}

topo_up() {
  local p=$1 ns
  TOPO_CLIENT=$p-c
  TOPO_ROUTERS=("$p-r1" "$p-r2" "$p-r3")
  TOPO_TARGET_NS=$p-t
  # Before any link exists: the ICMP and ICMPv6 rate limits off, forwarding on the routers, and
  # no duplicate address detection, which would keep every IPv6 address (the link-local ones
  # that neighbour discovery uses too) tentative for a second and swallow the first probes.
  local sysctls="net.ipv4.icmp_ratelimit=0 net.ipv6.icmp.ratelimit=0
                 net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0"
  for ns in "$TOPO_CLIENT" "${TOPO_ROUTERS[@]}" "$TOPO_TARGET_NS"; do
    ip netns add "$ns" || return 1
    case $ns in
      "$p"-r?) ip netns exec "$ns" sysctl -qw $sysctls net.ipv4.ip_forward=1 \
                 net.ipv6.conf.all.forwarding=1 >/dev/null ;;
      *) ip netns exec "$ns" sysctl -qw $sysctls >/dev/null ;;
    esac || return 1
  done
  # Each pair is born inside its two namespaces, so nothing ever shows in this one.
  ip -batch - <<EOF || return 1
link add e0 netns $p-c address $(topo_mac 1 1) type veth peer name w0 netns $p-r1 address $(topo_mac 1 2)
link add e0 netns $p-r1 address $(topo_mac 2 1) type veth peer name w0 netns $p-r2 address $(topo_mac 2 2)
link add e0 netns $p-r2 address $(topo_mac 3 1) type veth peer name w0 netns $p-r3 address $(topo_mac 3 2)
link add e0 netns $p-r3 address $(topo_mac 4 1) type veth peer name w0 netns $p-t address $(topo_mac 4 2)
EOF
  topo_configure "$p-c" "addr add 198.51.100.1/30 dev e0
addr add 2001:db8:1::1/64 dev e0
link set e0 up
route add 198.51.100.0/24 via 198.51.100.2
route add 203.0.113.0/24 via 198.51.100.2
route add 2001:db8::/32 via 2001:db8:1::2
$(topo_neighbours e0 1 2)" &&
  topo_configure "$p-r1" "addr add 198.51.100.2/30 dev w0
addr add 2001:db8:1::2/64 dev w0
link set w0 up
addr add 198.51.100.5/30 dev e0
addr add 2001:db8:2::1/64 dev e0
link set e0 up
route add 198.51.100.8/30 via 198.51.100.6
route add 203.0.113.0/24 via 198.51.100.6
route add 2001:db8::/32 via 2001:db8:2::2
$(topo_neighbours w0 1 1)
$(topo_neighbours e0 2 2)" &&
  topo_configure "$p-r2" "addr add 198.51.100.6/30 dev w0
addr add 2001:db8:2::2/64 dev w0
link set w0 up
addr add 198.51.100.9/30 dev e0
addr add 2001:db8:3::1/64 dev e0
link set e0 up
route add 198.51.100.0/30 via 198.51.100.5
route add 203.0.113.0/24 via 198.51.100.10
route add 2001:db8:1::/64 via 2001:db8:2::1
route add 2001:db8::/32 via 2001:db8:3::2
$(topo_neighbours w0 2 1)
$(topo_neighbours e0 3 2)" &&
  topo_configure "$p-r3" "addr add 198.51.100.10/30 dev w0
addr add 2001:db8:3::2/64 dev w0
link set w0 up
addr add 203.0.113.1/30 dev e0
addr add 2001:db8:4::1/64 dev e0
link set e0 up
route add 198.51.100.0/24 via 198.51.100.9
route add 2001:db8::/32 via 2001:db8:3::1
$(topo_neighbours w0 3 1)
$(topo_neighbours e0 4 2)" &&
  topo_configure "$p-t" "addr add 203.0.113.2/30 dev w0
addr add 2001:db8:4::2/64 dev w0
link set w0 up
route add 198.51.100.0/24 via 203.0.113.1
route add 2001:db8::/32 via 2001:db8:4::1
$(topo_neighbours w0 4 1)"
}

topo_down() {
  local p=$1 ns pid
  for pid in "${TOPO_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  TOPO_PIDS=()
  for ns in "$p-c" "$p-r1" "$p-r2" "$p-r3" "$p-t"; do
    [ -e "/run/netns/$ns" ] || continue
    # A process still inside would keep the namespace alive after its name is gone.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill "$pid" 2>/dev/null
    done
    ip netns del "$ns" 2>/dev/null
    rm -rf "/etc/netns/$ns"
  done
  return 0
}

# Neighbour discovery is sent on a route of its own, past these rules.
topo_silence() {
  ip -n "$1" rule add pref 100 iif lo ipproto icmp lookup 100 &&
  ip -n "$1" route add blackhole default table 100 &&
  ip -n "$1" -6 rule add pref 100 iif lo ipproto ipv6-icmp lookup 100 &&
  ip -n "$1" -6 route add blackhole default table 100
}

topo_hosts() {
  local ns=$1
  shift
  mkdir -p "/etc/netns/$ns" &&
  printf '%s\n' "127.0.0.1 localhost" "::1 localhost" "$@" > "/etc/netns/$ns/hosts" &&
  echo "nameserver 127.0.0.1" > "/etc/netns/$ns/resolv.conf"
}

topo_ping_group() {
  local range="1 0"
  [ "$2" = allow ] && range="0 2147483647"
  ip netns exec "$1" sysctl -qw net.ipv4.ping_group_range="$range"
}

topo_run() {
  local ns=$1
  shift
  ip netns exec "$ns" setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}

# The demo database's name for an address of the path: its documentation range.
topo_demo_location() {
  case $1 in
    198.51.100.*) echo 'Documentation (TEST-NET-2, RFC 5737, 198.51.100.0/24)' ;;
    203.0.113.*) echo 'Documentation (TEST-NET-3, RFC 5737, 203.0.113.0/24)' ;;
  esac
}

# The spaces that take an IPv4 address's text to the location column.
topo_pad() { printf '%*s' $((15 - ${#1})) ''; }

topo_check_demo_list() {
  local file=$1 lines=$((1 + ${#TOPO_HOPS[@]} + 1)) i address line hop
  [[ $(wc -l <"$file") == "$lines" ]] || { cat -A "$file" >&2; fail "expected $lines lines"; }
  line=$(sed -n 1p "$file")
  [[ $line == "Tracing route to $TOPO_TARGET over a maximum of 30 hops$(topo_pad '')" ]] ||
    fail "header line: [$line]"
  for i in "${!TOPO_HOPS[@]}"; do
    address=${TOPO_HOPS[$i]}
    line=$(sed -n "$((i + 2))p" "$file")
    hop=$(printf '%3d' $((i + 1)))
    [[ $line == "$hop "* ]] || fail "line $((i + 2)) is not hop $((i + 1)): [$line]"
    [[ $line == *"  $address $(topo_pad "$address")$(topo_demo_location "$address")" ]] ||
      fail "line $((i + 2)) does not end in $address and its location: [$line]"
  done
  line=$(sed -n "${lines}p" "$file")
  [[ $line == "Trace complete.  $TOPO_TARGET  $(topo_demo_location "$TOPO_TARGET")" ]] ||
    fail "final line: [$line]"
}

topo_hops_tracert() {
  tr -d '\r' < "$1" | awk '/^ *[0-9]+ / { print $1, (/Request timed out/ ? "*" : $NF) }'
}

topo_hops_traceroute() {
  awk 'NR > 1 { a = "*"
                for (i = 2; i <= NF; i++)
                  if ($i ~ /^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$/ || $i ~ /^[0-9a-f]*:[0-9a-f:.]*$/) { a = $i; break }
                print $1, a }' "$1"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  command=$1 prefix=$2
  if [ -z "$command" ] || [ -z "$prefix" ]; then
    echo "usage: $0 up PREFIX [silent-router] [silent-target] | down PREFIX" >&2
    exit 2
  fi
  case $command in
    up)
      topo_available >&2 || exit 77
      if ! topo_up "$prefix"; then
        topo_down "$prefix"
        exit 1
      fi
      shift 2
      for extra in "$@"; do
        case $extra in
          silent-router) topo_silence "${TOPO_ROUTERS[1]}" ;;
          silent-target) topo_silence "$TOPO_TARGET_NS" ;;
          *) echo "unknown variant $extra" >&2; topo_down "$prefix"; exit 2 ;;
        esac
      done
      echo "TOPO_CLIENT=$TOPO_CLIENT"
      echo "TOPO_ROUTERS=(${TOPO_ROUTERS[*]})"
      echo "TOPO_TARGET_NS=$TOPO_TARGET_NS"
      echo "TOPO_TARGET=$TOPO_TARGET"
      echo "TOPO_HOPS=(${TOPO_HOPS[*]})"
      echo "TOPO_TARGET6=$TOPO_TARGET6"
      echo "TOPO_HOPS6=(${TOPO_HOPS6[*]})"
      ;;
    down) topo_down "$prefix" ;;
    *) echo "unknown command $command" >&2; exit 2 ;;
  esac
fi
