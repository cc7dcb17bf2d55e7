# Set-up shared by the window benchmarks: a work folder and a private X
# server, all gone again on exit. Source it from bash after tests/support/xvfb.sh.
#   bench_start NAME        makes $work and starts Xvfb (DISPLAY exported); on exit kills every
#                           pid in BENCH_PIDS and the server, removes the namespaces of
#                           BENCH_TOPOLOGY when set (topology.sh) and then $work

BENCH_PIDS=()
BENCH_TOPOLOGY=''

bench_stop() {
  local pid
  for pid in "${BENCH_PIDS[@]}" $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  if [[ -n $BENCH_TOPOLOGY ]]; then topo_down "$BENCH_TOPOLOGY" || true; fi
  wait 2>/dev/null || true
}

bench_start() {
  make_work "$1"
  XVFB_PID=''
  at_exit bench_stop
  xvfb_start "$work" || { echo "Xvfb did not start" >&2; exit 1; }
}
