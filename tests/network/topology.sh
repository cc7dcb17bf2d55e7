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
#   topo_silence NS         NS sends no ICMP of its own (a silent router, or a silent target)
#   topo_ping_group NS allow|refuse   unprivileged ICMP echo sockets in NS allowed or refused
#   topo_run NS CMD...      runs CMD in NS as the unprivileged user nobody (uid/gid 65534)
#   topo_hops_tracert FILE  "HOP ADDRESS" per hop line of tracert output ("*" for a silent hop)
#   topo_hops_traceroute FILE   the same from `traceroute -n` output (first address of a hop)
# Variables set by topo_up:
#   TOPO_CLIENT TOPO_TARGET_NS  the client and target namespaces
#   TOPO_ROUTERS                array of the three router namespaces, nearest first
#   TOPO_TARGET                 the target's address, 203.0.113.2
#   TOPO_HOPS                   array of the addresses a trace from the client must show, in order
#   TOPO_PIDS                   empty; append the pid of every background process you start
#
# Safety: only 198.51.100.0/24 and 203.0.113.0/24, no default route anywhere, forwarding only
# on the routers, veth pairs created inside the namespaces, ICMP rate limits off in each.

TOPO_TARGET=203.0.113.2
TOPO_HOPS=(198.51.100.2 198.51.100.6 198.51.100.10 203.0.113.2)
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

# topo_configure NS "SYSCTL..." BATCH: sets the sysctls (the ICMP rate limit always off) and
# runs the `ip` commands of BATCH, one a line, inside NS.
topo_configure() {
  ip netns exec "$1" sysctl -qw net.ipv4.icmp_ratelimit=0 $2 >/dev/null &&
  ip -n "$1" -batch - <<< "link set lo up
$3"
}

topo_up() {
  local p=$1 ns
  TOPO_CLIENT=$p-c
  TOPO_ROUTERS=("$p-r1" "$p-r2" "$p-r3")
  TOPO_TARGET_NS=$p-t
  for ns in "$TOPO_CLIENT" "${TOPO_ROUTERS[@]}" "$TOPO_TARGET_NS"; do
    ip netns add "$ns" || return 1
  done
  # Each pair is born inside its two namespaces, so nothing ever shows in this one.
  ip -batch - <<EOF || return 1
link add e0 netns $p-c type veth peer name w0 netns $p-r1
link add e0 netns $p-r1 type veth peer name w0 netns $p-r2
link add e0 netns $p-r2 type veth peer name w0 netns $p-r3
link add e0 netns $p-r3 type veth peer name w0 netns $p-t
EOF
  local forward=net.ipv4.ip_forward=1
  topo_configure "$p-c" "" "addr add 198.51.100.1/30 dev e0
link set e0 up
route add 198.51.100.0/24 via 198.51.100.2
route add 203.0.113.0/24 via 198.51.100.2" &&
  topo_configure "$p-r1" "$forward" "addr add 198.51.100.2/30 dev w0
link set w0 up
addr add 198.51.100.5/30 dev e0
link set e0 up
route add 198.51.100.8/30 via 198.51.100.6
route add 203.0.113.0/24 via 198.51.100.6" &&
  topo_configure "$p-r2" "$forward" "addr add 198.51.100.6/30 dev w0
link set w0 up
addr add 198.51.100.9/30 dev e0
link set e0 up
route add 198.51.100.0/30 via 198.51.100.5
route add 203.0.113.0/24 via 198.51.100.10" &&
  topo_configure "$p-r3" "$forward" "addr add 198.51.100.10/30 dev w0
link set w0 up
addr add 203.0.113.1/30 dev e0
link set e0 up
route add 198.51.100.0/24 via 198.51.100.9" &&
  topo_configure "$p-t" "" "addr add 203.0.113.2/30 dev w0
link set w0 up
route add 198.51.100.0/24 via 203.0.113.1"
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
  done
  return 0
}

topo_silence() {
  ip -n "$1" rule add pref 100 iif lo ipproto icmp lookup 100 &&
  ip -n "$1" route add blackhole default table 100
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

topo_hops_tracert() {
  tr -d '\r' < "$1" | awk '/^ *[0-9]+ / { print $1, (/Request timed out/ ? "*" : $NF) }'
}

topo_hops_traceroute() {
  awk 'NR > 1 { a = "*"; for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$/) { a = $i; break }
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
      ;;
    down) topo_down "$prefix" ;;
    *) echo "unknown command $command" >&2; exit 2 ;;
  esac
fi
