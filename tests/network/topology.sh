#!/bin/bash
# A throw-away routed path in network namespaces (client - r1 - r2 - r3 - target, or as many
# routers as asked) for traces; its far link may be the lossy relay (tests/network/lossy_relay.cpp).
#
# Source it from bash, or run it as a command:
#   topology.sh up PREFIX [silent-router] [silent-target]   builds the path, prints its variables
#   topology.sh down PREFIX                                 removes everything PREFIX made
#
# Functions (after `. topology.sh`):
#   topo_available          0 when namespaces can be made here; else prints why and returns 1
#   topo_needs TOOL...      for a benchmark: ends it with status 77, saying why, where namespaces
#                           cannot be made or a tool is missing
#   topo_up PREFIX [ROUTERS [RELAY RELAY_OPTION...]]
#                           builds the namespaces PREFIX-c, PREFIX-r1 .. PREFIX-rROUTERS (3 unless
#                           told) and PREFIX-t and sets the variables below; with RELAY (the
#                           lossy_relay program) the last router's link to the target is the
#                           relay, started with the options given (--loss-out 20 --delay-out 30,
#                           say) and a summary file of its own; 1 on failure
#   topo_down PREFIX        kills the pids in TOPO_PIDS, the relay and any process left in the
#                           namespaces, then deletes every namespace of PREFIX (safe to call twice)
#   topo_relay_truth        ends the relay, which writes its summary, and waits for it
#   topo_relay_snapshot FILE  the relay writes its summary so far, which goes to FILE, and counts
#                           again from nothing (one prober after another on the same link)
#   topo_relay_probes FAMILY PROTOCOL HOP [SUMMARY]
#                           from the summary (or a snapshot), of the probes sent to hop HOP (a TTL
#                           of HOP) in one family (4, 6) and protocol (udp, icmp): "SENT LOST_OUT
#                           LOST_BACK ANSWERED UNANSWERED MEAN_MS MIN_MS MAX_MS STDEV_MS
#                           JITTER_MS", zeros when none (lossy_relay.cpp says what each means)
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
#   TOPO_ROUTERS                array of the router namespaces, nearest first
#   TOPO_TARGET                 the target's address, 203.0.113.2
#   TOPO_HOPS                   array of the addresses a trace from the client must show, in order
#   TOPO_TARGET6 TOPO_HOPS6     the same over IPv6, which every link carries as well
#   TOPO_PIDS                   empty; append the pid of every background process you start
#   TOPO_RELAY_PID TOPO_SUMMARY the relay's process and its summary file
#
# Safety: only 198.51.100.0/24, 203.0.113.0/24 and 2001:db8::/32, no default route anywhere,
# forwarding only on the routers, veth pairs created inside the namespaces, ICMP and ICMPv6 rate
# limits off in each. IPv4 link k is 198.51.100.4(k-1)/30 and the target's 203.0.113.0/30; IPv6
# link k is 2001:db8:k::/64; .1 or ::1 is the client's side of a link, .2 or ::2 the far one.
# On each link e0 is the client's side and w0 the far one, the relay's two devices included.

TOPO_TARGET=203.0.113.2
TOPO_HOPS=(198.51.100.2 198.51.100.6 198.51.100.10 203.0.113.2)
TOPO_TARGET6=2001:db8:4::2
TOPO_HOPS6=(2001:db8:1::2 2001:db8:2::2 2001:db8:3::2 2001:db8:4::2)
TOPO_PIDS=()
TOPO_ROUTER_COUNT=3
TOPO_RELAY_PID=''
TOPO_RELAY_WORK=''
TOPO_SUMMARY=''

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

# The IPv4 address of one side (1 towards the client, 2 beyond) of link LINK, and its network.
topo_v4() {
  if (($1 > TOPO_ROUTER_COUNT)); then
    echo "203.0.113.$2"
  else
    echo "198.51.100.$((4 * ($1 - 1) + $2))"
  fi
}
topo_v4_net() {
  if (($1 > TOPO_ROUTER_COUNT)); then
    echo 203.0.113.0/30
  else
    echo "198.51.100.$((4 * ($1 - 1)))/30"
  fi
}

topo_up() {
  local p=$1 routers=${2:-3} relay=${3:-}
  shift $(($# < 3 ? $# : 3))
  ((routers >= 1 && routers <= 60)) || { echo "topo_up: 1 to 60 routers" >&2; return 1; }
  TOPO_ROUTER_COUNT=$routers
  TOPO_CLIENT=$p-c
  TOPO_TARGET_NS=$p-t
  TOPO_ROUTERS=()
  local i ns nodes
  for ((i = 1; i <= routers; i++)); do TOPO_ROUTERS+=("$p-r$i"); done
  nodes=("$TOPO_CLIENT" "${TOPO_ROUTERS[@]}" "$TOPO_TARGET_NS")
  TOPO_TARGET=$(topo_v4 $((routers + 1)) 2)
  TOPO_TARGET6=2001:db8:$((routers + 1))::2
  TOPO_HOPS=() TOPO_HOPS6=()
  for ((i = 1; i <= routers + 1; i++)); do
    TOPO_HOPS+=("$(topo_v4 "$i" 2)")
    TOPO_HOPS6+=("2001:db8:$i::2")
  done
  # Before any link exists: the ICMP and ICMPv6 rate limits off, forwarding on the routers, and
  # no duplicate address detection, which would keep every IPv6 address (the link-local ones
  # that neighbour discovery uses too) tentative for a second and swallow the first probes.
  local sysctls="net.ipv4.icmp_ratelimit=0 net.ipv6.icmp.ratelimit=0
                 net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0"
  for ns in "${nodes[@]}"; do
    ip netns add "$ns" || return 1
    case $ns in
      "$p"-r*) ip netns exec "$ns" sysctl -qw $sysctls net.ipv4.ip_forward=1 \
                 net.ipv6.conf.all.forwarding=1 >/dev/null ;;
      *) ip netns exec "$ns" sysctl -qw $sysctls >/dev/null ;;
    esac || return 1
  done
  # Each pair is born inside its two namespaces, so nothing ever shows in this one; with a relay
  # the last link is its pair of TUN devices instead.
  local batch="" links=$((routers + 1))
  [ -n "$relay" ] && links=$routers
  for ((i = 1; i <= links; i++)); do
    batch+="link add e0 netns ${nodes[i - 1]} address $(topo_mac "$i" 1) type veth"
    batch+=" peer name w0 netns ${nodes[i]} address $(topo_mac "$i" 2)
"
  done
  ip -batch - <<<"$batch" || return 1
  if [ -n "$relay" ]; then
    topo_relay_start "$relay" "$@" || return 1
  fi

  # Each node: its addresses, the permanent IPv6 neighbours of its veth links, and routes to
  # every link beyond its far neighbour and behind its near one.
  local n link j config
  for ((n = 0; n <= routers + 1; n++)); do
    config=""
    if ((n > 0)); then  # w0, towards the client
      config+="addr add $(topo_v4 "$n" 2)/30 dev w0
addr add 2001:db8:$n::2/64 dev w0 nodad
link set w0 up
route add 198.51.100.0/24 via $(topo_v4 "$n" 1)
route add 2001:db8::/32 via 2001:db8:$n::1
"
      ((n <= links)) && config+="$(topo_neighbours w0 "$n" 1)
"
    fi
    if ((n <= routers)); then  # e0, towards the target
      link=$((n + 1))
      config+="addr add $(topo_v4 "$link" 1)/30 dev e0
addr add 2001:db8:$link::1/64 dev e0 nodad
link set e0 up
"
      ((link <= links)) && config+="$(topo_neighbours e0 "$link" 2)
"
      for ((j = link + 1; j <= routers + 1; j++)); do
        config+="route add $(topo_v4_net "$j") via $(topo_v4 "$link" 2)
route add 2001:db8:$j::/64 via 2001:db8:$link::2
"
      done
    fi
    topo_configure "${nodes[n]}" "$config" || return 1
  done
}

# The relay on the last router's link to the target, started by topo_up: its devices are that
# link's e0 and w0.
topo_relay_start() {
  local relay=$1
  shift
  TOPO_RELAY_WORK=$(mktemp -d "${TMPDIR:-/tmp}/lossy-relay-XXXXXX") || return 1
  TOPO_SUMMARY=$TOPO_RELAY_WORK/summary
  mkfifo "$TOPO_RELAY_WORK/ready" || return 1
  ip netns exec "${TOPO_ROUTERS[-1]}" "$relay" --far-netns "/run/netns/$TOPO_TARGET_NS" \
    --device e0 --far-device w0 --summary "$TOPO_SUMMARY" "$@" >"$TOPO_RELAY_WORK/ready" &
  TOPO_RELAY_PID=$!
  local ready=''
  read -r ready <"$TOPO_RELAY_WORK/ready"
  [ "$ready" = ready ] || { echo "topo_up: the relay did not start" >&2; return 1; }
}

topo_relay_truth() {
  [ -n "$TOPO_RELAY_PID" ] || return 1
  kill -TERM "$TOPO_RELAY_PID" 2>/dev/null
  wait "$TOPO_RELAY_PID"
  TOPO_RELAY_PID=''
  [ -s "$TOPO_SUMMARY" ]
}

topo_relay_snapshot() {
  [ -n "$TOPO_RELAY_PID" ] || return 1
  rm -f "$TOPO_SUMMARY"
  kill -USR1 "$TOPO_RELAY_PID" || return 1
  # The summary is renamed into place whole: its name appearing is the event waited for.
  while [ ! -e "$TOPO_SUMMARY" ]; do
    kill -0 "$TOPO_RELAY_PID" 2>/dev/null || return 1
    sleep 0.01
  done
  cp "$TOPO_SUMMARY" "$1"
}

topo_relay_probes() {
  local family=$1 protocol=$2 hop=$3 summary=${4:-$TOPO_SUMMARY}
  awk -v f="$family" -v p="$protocol" -v ttl=$((hop - TOPO_ROUTER_COUNT)) '
    $1 == "probes" && $2 == f && $3 == p && $4 == ttl {
      print $5, $6, $7, $8, $9, $10, $11, $12, $13, $14
      found = 1
    }
    END { if (!found) print "0 0 0 0 0 0 0 0 0 0" }' "$summary"
}

topo_needs() {
  local why tool
  if ! why=$(topo_available); then
    echo "cannot run: $why" >&2
    exit 77
  fi
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "cannot run: $tool is missing (scripts/install-deps.sh test installs it)" >&2
      exit 77
    fi
  done
}

topo_down() {
  local p=$1 ns pid
  for pid in "${TOPO_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  TOPO_PIDS=()
  if [ -n "$TOPO_RELAY_PID" ]; then
    kill "$TOPO_RELAY_PID" 2>/dev/null
    wait "$TOPO_RELAY_PID" 2>/dev/null
    TOPO_RELAY_PID=''
  fi
  for ns in /run/netns/"$p"-*; do
    ns=${ns#/run/netns/}
    [[ $ns == "$p-c" || $ns == "$p-t" || $ns =~ ^$p-r[0-9]+$ ]] || continue
    # A process still inside would keep the namespace alive after its name is gone.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill "$pid" 2>/dev/null
    done
    ip netns del "$ns" 2>/dev/null
    rm -rf "/etc/netns/$ns"
  done
  [ -z "$TOPO_RELAY_WORK" ] || rm -rf "$TOPO_RELAY_WORK"
  TOPO_RELAY_WORK=''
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
