// The route as CSV: a header row and one row per hop, for spreadsheets and scripts.
#pragma once

#include <string>

#include "model/route.h"

namespace trace {

// The columns, in order, as the header row names them.
inline constexpr const char* kRouteCsvHeader =
    "hop,address,rtt1_ms,rtt2_ms,rtt3_ms,location,city,state,country_code,country,latitude,"
    "longitude,as_number,as_organisation,doubt,doubt_within_km,doubt_of_hop";

// UTF-8, RFC 4180: rows end in CR LF, a field holding a comma, a quote or a line break is
// quoted and its quotes doubled. A timed-out probe and anything unknown is an empty field;
// "<1 ms" is 0.5; the doubt columns hold the reason of a doubted hop and where it can be: within
// so many km of which hop.
std::string RouteCsv(const model::Route& route);

// A watch's route: one row per hop with its figures, quoted as above; times with no reply to
// give them, and whatever is unknown, are empty fields.
inline constexpr const char* kWatchCsvHeader =
    "hop,address,location,country_code,as_number,sent,received,loss_pct,last_ms,avg_ms,best_ms,"
    "worst_ms,stdev_ms,jitter_ms,doubt";
std::string WatchCsv(const model::Route& route);

}  // namespace trace
