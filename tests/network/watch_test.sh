#!/bin/bash
# Rounds of the terminal program's watch across a namespace chain whose far link is the lossy
# relay, run as an unprivileged user; each hop's figures are read from the JSON document and set
# against what the relay counted of the same probes.
# Usage: watch_test.sh CASE PROGRAM RELAY [DATABASE]      Exit 0 passed, 1 failed, 77 skipped.
#   lossy          loss both ways and a jittered delay on the far link
#   silent-router  the middle router of two sends no Time Exceeded
#   target-stops   the target stops answering while the watch runs
#   (each of the three over IPv6 as CASE-ipv6)
#   relay          the relay itself against traceroute's own count of the same probes, and the
#                  same drops again from the same seed (PROGRAM is not run)
set -u
case=${1:-} program=${2:-} relay=${3:-} database=${4:-}
if [ -z "$case" ] || [ ! -x "$program" ] || [ ! -x "$relay" ]; then
  echo "usage: $0 lossy|silent-router|target-stops[-ipv6]|relay PROGRAM RELAY [DATABASE]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/topology.sh"
fail_goes_on=yes
. "$here/../support/test_lib.sh"

if ! why=$(topo_available); then
  echo "SKIP: $why"
  exit 77
fi
require_tools python3

prefix="wat$$-$RANDOM"
make_work watch-network
at_exit 'topo_down "$prefix"'
trap 'exit 130' INT TERM
fail_shows="watch.err watch.hops"
# What runs as nobody runs from a copy that nobody can reach.
copy_for_nobody "$work" "$program" tracert-location-cli
[ -z "$database" ] || copy_for_nobody "$work" "$database" qqwry.dat

rounds=40
family=4
case $case in *-ipv6) family=6 case=${case%-ipv6} ;; esac

# build ROUTERS RELAY_OPTION...: the chain, and the target and hop addresses in the family.
build() {
  local routers=$1
  shift
  if ! topo_up "$prefix" "$routers" "$relay" --seed 35 "$@"; then
    fail "could not build the chain"
    exit 1
  fi
  if [ "$family" = 6 ]; then
    target=$TOPO_TARGET6 hops=("${TOPO_HOPS6[@]}")
  else
    target=$TOPO_TARGET hops=("${TOPO_HOPS[@]}")
  fi
}

watch_command() {
  topo_run "$TOPO_CLIENT" env -i PATH=/usr/bin:/bin "$work/tracert-location-cli" --json \
    --watch --rounds "$rounds" --interval 0.1 "$target"
}

# After the watch: its exit status, and the hops of its document in $work/watch.hops.
read_watch() {  # STATUS
  [ "$1" = 0 ] || fail "the watch exited $1"
  if ! python3 "$here/watch_hops.py" "$work/watch.json" >"$work/watch.hops" 2>>"$work/watch.err"
  then
    fail "the document does not read as a watch's"
    head -c 3000 "$work/watch.json"
    finish
  fi
  local got
  got=$(awk '$1 == "rounds" { print $2 }' "$work/watch.hops")
  [ "$got" = "$rounds" ] || fail "the document says $got rounds, not $rounds"
}

# column NAME NAMES...: where NAME stands among NAMES, from 1.
column() {
  local name=$1 i=1 each
  shift
  for each; do
    [ "$each" = "$name" ] && { echo "$i"; return; }
    i=$((i + 1))
  done
  echo "no figure $name" >&2
  return 1
}
# figure HOP NAME: one figure of a hop, as watch_hops.py prints it ("-" for null, "" when the
# document has no such hop).
figure() {
  awk -v hop="$1" -v c="$(column "$2" hop address sent received loss last avg best worst stdev \
    jitter)" '$1 == hop { print $c }' "$work/watch.hops"
}
# truth HOP NAME: what the relay counted of the probes to one hop.
truth() {
  topo_relay_probes "$family" udp "$1" | cut -d' ' -f"$(column "$2" sent lost_out lost_back answered \
    unanswered mean min max stdev jitter)"
}
# near NAME VALUE EXPECTED TOLERANCE: VALUE is a number within TOLERANCE of EXPECTED.
near() {
  if awk -v v="$2" -v e="$3" -v t="$4" \
      'BEGIN { exit !(v ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/ && v - e <= t && e - v <= t) }'; then
    echo "ok: $1 $2 (expected $3 +- $4)"
  else
    fail "$1 is $2, expected $3 +- $4"
  fi
}
# below NAME VALUE LIMIT: VALUE is a number less than LIMIT.
below() {
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/ && v < l) }'; then
    echo "ok: $1 $2 (below $3)"
  else
    fail "$1 is $2, expected below $3"
  fi
}
same() {  # NAME VALUE EXPECTED
  if [ "$2" = "$3" ]; then echo "ok: $1 $2"; else fail "$1 is '$2', expected '$3'"; fi
}

# The figures of a hop whose answers all came, and its Loss % from its own Sent and Received.
check_loss_consistent() {  # HOP
  local sent received
  sent=$(figure "$1" sent) received=$(figure "$1" received)
  near "hop $1 Loss %" "$(figure "$1" loss)" \
    "$(awk -v s="$sent" -v r="$received" 'BEGIN { print s ? 100 * (s - r) / s : 0 }')" 0.1
}

# A hop past the relay against the relay's counts: Sent and Received within a probe of them
# (the last probe may be in flight when the watch ends), the delays within TOLERANCE ms of the
# relay's: no round trip is shorter than the relay held it, so Best cannot fall below its least
# (but for the rounding of the document's figures).
check_against_relay() {  # HOP TOLERANCE_MS
  local hop=$1 tolerance=$2 lost
  near "hop $hop Sent against the relay's probes" "$(figure "$hop" sent)" "$(truth "$hop" sent)" 1
  near "hop $hop Received against the relay's answered probes" "$(figure "$hop" received)" \
    "$(truth "$hop" answered)" 1
  lost=$(($(truth "$hop" sent) - $(truth "$hop" answered)))
  near "hop $hop lost probes against the relay's $(truth "$hop" lost_out) dropped out," \
    "$(($(figure "$hop" sent) - $(figure "$hop" received)))" "$lost" 1
  check_loss_consistent "$hop"
  near "hop $hop Avg against the relay's mean delay" "$(figure "$hop" avg)" \
    "$(truth "$hop" mean)" "$tolerance"
  near "hop $hop Best against the relay's least delay" "$(figure "$hop" best)" \
    "$(awk -v m="$(truth "$hop" min)" -v t="$tolerance" 'BEGIN { print m + t / 2 }')" \
    "$(awk -v t="$tolerance" 'BEGIN { print t / 2 + 0.1 }')"
  near "hop $hop Worst against the relay's greatest delay" "$(figure "$hop" worst)" \
    "$(awk -v m="$(truth "$hop" max)" -v t="$tolerance" 'BEGIN { print m + t / 2 }')" \
    "$(awk -v t="$tolerance" 'BEGIN { print t / 2 + 0.1 }')"
  near "hop $hop StDev against the relay's" "$(figure "$hop" stdev)" "$(truth "$hop" stdev)" 1
  near "hop $hop Jitter against the relay's" "$(figure "$hop" jitter)" "$(truth "$hop" jitter)" 1
}

# A hop before the relay on clean links: every probe answered.
check_clean_hop() {  # HOP ADDRESS
  same "hop $1 address" "$(figure "$1" address)" "$2"
  near "hop $1 Sent" "$(figure "$1" sent)" "$rounds" 1
  same "hop $1 Received" "$(figure "$1" received)" "$(figure "$1" sent)"
  near "hop $1 Loss %" "$(figure "$1" loss)" 0 0
}

case $case in
  lossy)
    # Drops both ways, so that a lost answer counts as much as a lost probe.
    build 1 --loss-out 15 --loss-back 10 --delay-out 20 --jitter-out 5 --delay-back 5
    watch_command >"$work/watch.json" 2>"$work/watch.err"
    status=$?
    topo_relay_truth || fail "the relay wrote no summary"
    read_watch "$status"
    check_clean_hop 1 "${hops[0]}"
    below "hop 1 Worst" "$(figure 1 worst)" "$(truth 2 min)"
    same "hop 2 address" "$(figure 2 address)" "$target"
    # The seed's draws must have dropped something each way, or the case shows nothing.
    [ "$(truth 2 lost_out)" -gt 0 ] && [ "$(truth 2 lost_back)" -gt 0 ] ||
      fail "the relay dropped $(truth 2 lost_out) probes and $(truth 2 lost_back) answers"
    check_against_relay 2 3
    ;;

  silent-router)
    build 2 --delay-out 5
    topo_silence "${TOPO_ROUTERS[1]}"
    watch_command >"$work/watch.json" 2>"$work/watch.err"
    status=$?
    topo_relay_truth || fail "the relay wrote no summary"
    read_watch "$status"
    check_clean_hop 1 "${hops[0]}"
    same "silent hop 2 address" "$(figure 2 address)" "-"
    near "silent hop 2 Sent" "$(figure 2 sent)" "$rounds" 1
    same "silent hop 2 Received" "$(figure 2 received)" 0
    near "silent hop 2 Loss %" "$(figure 2 loss)" 100 0
    # No reply gives no time: a null, or the 0 that mtr's reports show.
    for name in last avg best worst stdev jitter; do
      value=$(figure 2 "$name")
      if [ "$value" = - ] || awk -v v="$value" 'BEGIN { exit !(v == "0" || v == "0.0") }'; then
        echo "ok: silent hop 2 $name $value"
      else
        fail "silent hop 2 $name is $value, not null or 0"
      fi
    done
    same "hop 3 address" "$(figure 3 address)" "$target"
    check_against_relay 3 3
    ;;

  target-stops)
    build 1 --delay-out 2 --log "$work/relay.log"
    watch_command >"$work/watch.json" 2>"$work/watch.err" &
    watch=$!
    TOPO_PIDS+=("$watch")
    # The target falls silent once a quarter of the rounds have had their answers through.
    while (($(grep -c " back pass [0-9.]* $family 17 1$" "$work/relay.log") < rounds / 4))
    do
      kill -0 "$watch" 2>/dev/null || break
      sleep 0.02
    done
    topo_silence "$TOPO_TARGET_NS"
    wait "$watch"
    status=$?
    topo_relay_truth || fail "the relay wrote no summary"
    read_watch "$status"
    check_clean_hop 1 "${hops[0]}"
    same "hop 2 address" "$(figure 2 address)" "$target"
    answered=$(truth 2 answered)
    ((answered >= rounds / 4 && answered < rounds - 2)) ||
      fail "the target answered $answered probes: it did not stop while the watch ran"
    [ "$(truth 2 lost_out)" = 0 ] || fail "the relay dropped probes it was not told to"
    near "hop 2 Sent against the relay's probes" "$(figure 2 sent)" "$(truth 2 sent)" 1
    near "hop 2 Received against the probes the target answered" "$(figure 2 received)" \
      "$answered" 1
    check_loss_consistent 2
    ;;

  relay)
    require_tools traceroute
    # One probe at a time to the target, each given up after half a second (no adaptive waits):
    # a "*" is a probe or answer the relay dropped, and a time its delay both ways.
    for run in first second; do
      build 1 --loss-out 20 --loss-back 10 --delay-out 20 --jitter-out 5 --delay-back 5
      for ((i = 0; i < 3; i++)); do
        ip netns exec "$TOPO_CLIENT" traceroute -n -f 2 -m 2 -q 10 -N 1 -w 0.5,0,0 "$target"
      done | awk 'NR > 1 && $1 == 2 { for (i = 3; i <= NF; i++) if ($i == "*") print "*";
                                      else if ($(i + 1) == "ms") print $i }' >"$work/$run"
      topo_relay_truth || fail "the relay wrote no summary"
      same "$run run: probes sent" "$(truth 2 sent)" 30
      same "$run run: probes traceroute saw lost" "$(grep -c '^\*$' "$work/$run")" \
        "$(($(truth 2 lost_out) + $(truth 2 lost_back)))"
      near "$run run: traceroute's mean time" \
        "$(awk '$1 != "*" { s += $1; n++ } END { print n ? s / n : "none" }' "$work/$run")" \
        "$(truth 2 mean)" 1
      [ "$(truth 2 lost_out)" -gt 0 ] && [ "$(truth 2 lost_back)" -gt 0 ] ||
        fail "the seed dropped $(truth 2 lost_out) probes and $(truth 2 lost_back) answers"
      topo_down "$prefix"
    done
    same "the second run's losses" "$(grep -n '^\*$' "$work/second" | cut -d: -f1 | tr '\n' ' ')" \
      "$(grep -n '^\*$' "$work/first" | cut -d: -f1 | tr '\n' ' ')"
    ;;

  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac

finish "passed"
