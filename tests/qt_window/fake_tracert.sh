#!/bin/sh
# A stand-in for the trace command in the window tests: a fixed trace per host, lines in CR LF.
# Called as: tracert -d HOST
host=$2
# Each run leaves its arguments in the log a test names, so tests can count the traces started,
# and its process id in another, so tests can see that it was ended.
if [ -n "$FAKE_TRACERT_LOG" ]; then echo "$*" >>"$FAKE_TRACERT_LOG"; fi
if [ -n "$FAKE_TRACERT_PIDS" ]; then echo "$$" >>"$FAKE_TRACERT_PIDS"; fi
case $host in
  # Whole traces in one write each, so that the first read of the window holds all of it.
  192.0.2.9)
    printf '%s\r\n' '' 'Tracing route to 192.0.2.9 over a maximum of 30 hops' '' \
      '  1    <1 ms    <1 ms    <1 ms  198.51.100.2 ' \
      '  2     *        *        *     Request timed out.' \
      '  3     5 ms     4 ms     6 ms  192.0.2.9 ' '' 'Trace complete.'
    ;;
  127.0.0.1)
    printf '%s\r\n' '' 'Tracing route to 127.0.0.1 over a maximum of 30 hops' '' \
      '  1    <1 ms    <1 ms    <1 ms  127.0.0.1 ' '' 'Trace complete.'
    ;;
  world.test)
    # Public addresses that the world database's fixture names, behind a private one.
    printf '\r\nTracing route to world.test [9.9.9.9]\r\nover a maximum of 30 hops:\r\n\r\n'
    printf '  1    <1 ms    <1 ms    <1 ms  192.168.1.1 \r\n'
    printf '  2     9 ms     8 ms     9 ms  8.8.8.8 \r\n'
    printf '  3    12 ms    11 ms    12 ms  193.0.14.129 \r\n'
    printf '  4    20 ms    19 ms    21 ms  9.9.9.9 \r\n'
    printf '\r\nTrace complete.\r\n'
    ;;
  slow.test)
    # A trace that never completes on its own: one more hop every tenth of a second.
    printf '\r\nTracing route to slow.test [192.0.2.9]\r\nover a maximum of 30 hops:\r\n\r\n'
    n=1
    while [ $n -le 30 ]; do
      printf '%3d     1 ms     1 ms     1 ms  198.51.100.%d \r\n' $n $n
      n=$((n + 1))
      sleep 0.1
    done
    ;;
  steps.test)
    # Output in pieces far enough apart to arrive in reads of their own: a hop line cut in two,
    # and twice a piece that changes nothing in the list, a blank line.
    printf '\r\nTracing route to 192.0.2.9 over a maximum of 30 hops\r\n\r\n'
    for piece in '  1    <1 ms' '    <1 ms    <1 ms  198.51.100.2 \r\n' '\r\n' '\r\n' \
      '  2     5 ms     4 ms     6 ms  192.0.2.9 \r\n' '\r\nTrace complete.\r\n'; do
      sleep 0.4
      printf "$piece"
    done
    ;;
  silent.test)
    # Writes nothing and keeps its output open, as a trace command stuck on a host does.
    exec sleep 600
    ;;
  *)
    printf 'Unable to resolve target system name %s.\r\n' "$host"
    ;;
esac
