// The route as one JSON document, for scripts and reports.
#pragma once

#include <string>

#include "model/route.h"

namespace trace {

// UTF-8, ending in a line feed. Keys: target, completed, stopped, start (null while nothing is
// located, or within_km, of_hop), hops; each hop: hop, address (null for a timed-out hop),
// rtt_ms (three entries, null for a probe that timed out, 0.5 for "<1 ms"), location, place
// (null or city, state, country, country_code, latitude, longitude), as (null or number,
// organisation), doubt (null or reason, conflicts_with, within_km, of_hop).
std::string RouteJson(const model::Route& route);

}  // namespace trace
