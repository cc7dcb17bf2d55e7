#!/usr/bin/env bash
# A trace command for the route map's tests: plays the route file named by the target (the last
# argument) from FAKE_ROUTE_DIR, one hop a line in the usual layout. With FAKE_ROUTE_GATES set, a
# hop waits until the file hop-N appears in that folder, so that a test sees the hops come one by
# one; otherwise the hops come at FAKE_ROUTE_PAUSE seconds apart (0.05 when unset).
set -u
target=${!#}
route=${FAKE_ROUTE_DIR:?}/$target.route
[[ -f $route ]] || { printf 'Unable to resolve target system name %s.\r\n' "$target"; exit 1; }
printf '\r\nTracing route to %s over a maximum of 30 hops\r\n\r\n' "$target"
n=0
while IFS= read -r line; do
  n=$((n + 1))
  if [[ -n ${FAKE_ROUTE_GATES:-} ]]; then
    while [[ ! -e $FAKE_ROUTE_GATES/hop-$n ]]; do sleep 0.02; done
  else
    sleep "${FAKE_ROUTE_PAUSE:-0.05}"
  fi
  printf '%s\r\n' "$line"
done <"$route"
printf '\r\nTrace complete.\r\n'
