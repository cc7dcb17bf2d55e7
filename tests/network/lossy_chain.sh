#!/bin/bash
# A routed chain of network namespaces (client - ROUTERS routers - target) whose far link, the
# last router's to the target, is the lossy relay, which counts the fate of every probe.
#
# Source it from bash (it sources topology.sh for topo_available, topo_silence, topo_run and
# topo_ping_group):
#   chain_up PREFIX ROUTERS RELAY [RELAY_OPTION...]
#                       builds PREFIX-c, PREFIX-r1..PREFIX-rROUTERS, PREFIX-t; RELAY is the
#                       lossy_relay program, started in the last router with the options given
#                       (--loss-out 20 --delay-out 30 --jitter-out 5, say) and a summary file of
#                       its own; 1 on failure
#   chain_truth         ends the relay (which writes its summary) and waits for it
#   chain_snapshot FILE the relay writes its summary so far, which goes to FILE, and counts
#                       again from nothing (one prober after another on the same link)
#   chain_probes FAMILY PROTOCOL HOP [SUMMARY]
#                       from the summary (or a snapshot), for the probes sent to hop HOP (a TTL
#                       of HOP) of one family (4, 6) and protocol (udp, icmp): "SENT LOST_OUT
#                       LOST_BACK ANSWERED UNANSWERED MEAN_MS MIN_MS MAX_MS STDEV_MS JITTER_MS",
#                       zeros when none
#   chain_needs TOOL... for a benchmark: ends it with status 77, saying why, where namespaces
#                       cannot be made or a tool is missing
#   chain_down PREFIX   ends the relay and every process left in the namespaces, then deletes
#                       them (safe to call twice)
# Variables set by chain_up:
#   CHAIN_CLIENT CHAIN_TARGET_NS CHAIN_ROUTERS (array, nearest first) CHAIN_RELAY_PID
#   CHAIN_TARGET CHAIN_HOPS     the target (203.0.113.2) and the addresses of hops 1..ROUTERS+1
#   CHAIN_TARGET6 CHAIN_HOPS6   the same over IPv6
#   CHAIN_SUMMARY               the relay's summary file (lossy_relay.cpp says what it holds)
#
# Safety as in topology.sh: documentation prefixes only, no default route anywhere, forwarding
# on the routers alone, every link born inside its namespaces, rate limits off in each.
# IPv4 link k (1..ROUTERS) is 198.51.100.4(k-1)/30, the target's link 203.0.113.0/30; IPv6 link k
# is 2001:db8:k::/64; the near side of a link is .1 or ::1, the far side .2 or ::2.

chain_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$chain_here/topology.sh"

CHAIN_RELAY_PID=''
CHAIN_SUMMARY=''
CHAIN_WORK=''

chain_v4() {  # LINK SIDE: the IPv4 address of one side of a link
  local link=$1 side=$2
  if ((link > CHAIN_ROUTER_COUNT)); then
    echo "203.0.113.$side"
  else
    echo "198.51.100.$((4 * (link - 1) + side))"
  fi
}
chain_v4_net() {
  local link=$1
  if ((link > CHAIN_ROUTER_COUNT)); then
    echo 203.0.113.0/30
  else
    echo "198.51.100.$((4 * (link - 1)))/30"
  fi
}

chain_up() {
  local p=$1 routers=$2 relay=$3
  shift 3
  ((routers >= 1 && routers <= 60)) || { echo "chain_up: 1 to 60 routers" >&2; return 1; }
  CHAIN_ROUTER_COUNT=$routers
  CHAIN_CLIENT=$p-c CHAIN_TARGET_NS=$p-t CHAIN_ROUTERS=()
  local i ns nodes=() sysctls="net.ipv4.icmp_ratelimit=0 net.ipv6.icmp.ratelimit=0
                 net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0"
  for ((i = 1; i <= routers; i++)); do CHAIN_ROUTERS+=("$p-r$i"); done
  nodes=("$CHAIN_CLIENT" "${CHAIN_ROUTERS[@]}" "$CHAIN_TARGET_NS")
  for ns in "${nodes[@]}"; do
    ip netns add "$ns" || return 1
    if [[ $ns == "$p"-r* ]]; then
      ip netns exec "$ns" sysctl -qw $sysctls net.ipv4.ip_forward=1 \
        net.ipv6.conf.all.forwarding=1 >/dev/null || return 1
    else
      ip netns exec "$ns" sysctl -qw $sysctls >/dev/null || return 1
    fi
  done
  CHAIN_TARGET=$(chain_v4 $((routers + 1)) 2)
  CHAIN_TARGET6=2001:db8:$((routers + 1))::2
  CHAIN_HOPS=() CHAIN_HOPS6=()
  for ((i = 1; i <= routers + 1; i++)); do
    CHAIN_HOPS+=("$(chain_v4 "$i" 2)")
    CHAIN_HOPS6+=("2001:db8:$i::2")
  done

  # Links 1..ROUTERS are veth pairs; the last one, to the target, is the relay's.
  local batch=""
  for ((i = 1; i <= routers; i++)); do
    batch+="link add e0 netns ${nodes[i - 1]} address $(topo_mac "$i" 1) type veth"
    batch+=" peer name w0 netns ${nodes[i]} address $(topo_mac "$i" 2)
"
  done
  ip -batch - <<<"$batch" || return 1

  CHAIN_WORK=$(mktemp -d "${TMPDIR:-/tmp}/lossy-chain-XXXXXX") || return 1
  CHAIN_SUMMARY=$CHAIN_WORK/summary
  mkfifo "$CHAIN_WORK/ready" || return 1
  ip netns exec "${CHAIN_ROUTERS[-1]}" "$relay" --far-netns "/run/netns/$CHAIN_TARGET_NS" \
    --device e0 --summary "$CHAIN_SUMMARY" "$@" >"$CHAIN_WORK/ready" &
  CHAIN_RELAY_PID=$!
  local ready=''
  read -r ready <"$CHAIN_WORK/ready"
  [[ $ready == ready ]] || { echo "chain_up: the relay did not start" >&2; return 1; }

  # Each node: its addresses, and routes to every link beyond its far neighbour and behind its
  # near one.
  local n config link
  for ((n = 0; n <= routers + 1; n++)); do
    config=""
    if ((n > 0)); then  # the link towards the client, on w0 (the target's relay device is e0)
      local near_dev=w0
      ((n == routers + 1)) && near_dev=e0
      config+="addr add $(chain_v4 "$n" 2)/30 dev $near_dev
addr add 2001:db8:$n::2/64 dev $near_dev nodad
link set $near_dev up
"
      ((n <= routers)) && config+="$(topo_neighbours $near_dev "$n" 1)
"
      config+="route add 198.51.100.0/24 via $(chain_v4 "$n" 1)
route add 2001:db8::/32 via 2001:db8:$n::1
"
    fi
    if ((n <= routers)); then  # the link towards the target, on e0
      link=$((n + 1))
      config+="addr add $(chain_v4 "$link" 1)/30 dev e0
addr add 2001:db8:$link::1/64 dev e0 nodad
link set e0 up
"
      ((link <= routers)) && config+="$(topo_neighbours e0 "$link" 2)
"
      local j
      for ((j = link + 1; j <= routers + 1; j++)); do
        config+="route add $(chain_v4_net "$j") via $(chain_v4 "$link" 2)
route add 2001:db8:$j::/64 via 2001:db8:$link::2
"
      done
    fi
    topo_configure "${nodes[n]}" "$config" || return 1
  done
}

chain_truth() {
  [[ -n $CHAIN_RELAY_PID ]] || return 1
  kill -TERM "$CHAIN_RELAY_PID" 2>/dev/null
  wait "$CHAIN_RELAY_PID"
  CHAIN_RELAY_PID=''
  [[ -s $CHAIN_SUMMARY ]]
}

chain_snapshot() {
  [[ -n $CHAIN_RELAY_PID ]] || return 1
  rm -f "$CHAIN_SUMMARY"
  kill -USR1 "$CHAIN_RELAY_PID" || return 1
  # The summary is renamed into place whole: its name appearing is the event waited for.
  while [[ ! -e $CHAIN_SUMMARY ]]; do
    kill -0 "$CHAIN_RELAY_PID" 2>/dev/null || return 1
    sleep 0.01
  done
  cp "$CHAIN_SUMMARY" "$1"
}

chain_probes() {
  local family=$1 protocol=$2 hop=$3 summary=${4:-$CHAIN_SUMMARY}
  awk -v f="$family" -v p="$protocol" -v ttl=$((hop - CHAIN_ROUTER_COUNT)) '
    $1 == "probes" && $2 == f && $3 == p && $4 == ttl {
      print $5, $6, $7, $8, $9, $10, $11, $12, $13, $14
      found = 1
    }
    END { if (!found) print "0 0 0 0 0 0 0 0 0 0" }' "$summary"
}

chain_needs() {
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

chain_down() {
  local p=$1 ns pid
  if [[ -n $CHAIN_RELAY_PID ]]; then
    kill "$CHAIN_RELAY_PID" 2>/dev/null
    wait "$CHAIN_RELAY_PID" 2>/dev/null
    CHAIN_RELAY_PID=''
  fi
  for ns in /run/netns/"$p"-*; do
    ns=${ns#/run/netns/}
    [[ $ns == "$p-c" || $ns == "$p-t" || $ns =~ ^$p-r[0-9]+$ ]] || continue
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill "$pid" 2>/dev/null
    done
    ip netns del "$ns" 2>/dev/null
  done
  [[ -z $CHAIN_WORK ]] || rm -rf "$CHAIN_WORK"
  CHAIN_WORK=''
  return 0
}
