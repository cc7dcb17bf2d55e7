// The route as one JSON document, for scripts and reports.
#pragma once

#include <optional>
#include <string>

#include "model/route.h"
#include "trace/route_export.h"

namespace trace {

// UTF-8, ending in a line feed. Keys: target, completed, stopped, start (null while nothing is
// located, or within_km, of_hop), hops; each hop: hop, address (null for a timed-out hop),
// rtt_ms (three entries, null for a probe that timed out, 0.5 for "<1 ms"), location, place
// (null or city, state, country, country_code, latitude, longitude), as (null or number,
// organisation), doubt (null or reason, conflicts_with, within_km, of_hop). A hop with figures
// from rounds of probes also has stats (sent, received, loss_pct, last_ms, avg_ms, best_ms,
// worst_ms, stdev_ms, jitter_ms) and addresses (each address, count, location; the most frequent
// first); a hop whose source reported an error for it (a trace read from another tool) has note;
// a watch's document also has rounds and interval_s, after stopped.
std::string RouteJson(const model::Route& route);
std::string RouteJson(const model::Route& route, const std::optional<WatchRun>& watch);

}  // namespace trace
