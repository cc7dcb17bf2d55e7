// The route as CSV rows, quoted as RFC 4180 asks.
#include "trace/route_csv.h"

#include <vector>

#include "text/text.h"
#include "trace/route_export.h"

namespace trace {
namespace {

// A value without a comma, quote, CR or LF passes through unchanged. Otherwise it is wrapped in
// quotes with each inner quote doubled, so that a "b" becomes "a ""b""".
std::string Field(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Converting first is sound because the characters that force quoting are ASCII, and no byte of a
// multi-byte UTF-8 sequence equals one of them.
std::string Field(text::TextView value) { return Field(text::ToUtf8(value)); }

// Joins the cells as they are and quotes nothing, so free text must have gone through Field
// before. An empty string still takes its place between commas, which keeps later cells under
// their headings.
std::string Joined(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    row += fields[i];
  }
  return row + "\r\n";
}

// The cells must stay in the order of kWatchCsvHeader: eight here, six times from the loop, then
// the doubt, 15 in all.
std::string WatchRow(const model::RouteHop& hop) {
  const model::Place place = hop.place.value_or(model::Place{});
  const model::HopStats stats = hop.stats.value_or(model::HopStats{});
  std::vector<std::string> fields{std::to_string(hop.hop), Field(hop.address),
                                  Field(hop.location), Field(place.countryCode),
                                  place.asNumber != 0 ? std::to_string(place.asNumber) : "",
                                  std::to_string(stats.sent), std::to_string(stats.received),
                                  NumberText(stats.lossPercent)};
  for (const double ms : {stats.lastMs, stats.avgMs, stats.bestMs, stats.worstMs, stats.stdevMs,
                          stats.jitterMs}) {
    // With no reply received the six times stay empty, so a silent hop cannot be read as one that
    // answered in 0 ms.
    fields.push_back(stats.received > 0 ? NumberText(ms) : "");
  }
  fields.push_back(hop.doubt ? Field(hop.doubt->reason) : "");
  return Joined(fields);
}

std::string Row(const model::RouteHop& hop) {
  std::vector<std::string> fields;
  fields.push_back(std::to_string(hop.hop));
  fields.push_back(Field(hop.address));
  for (const model::ProbeTime& time : hop.times) {
    const std::optional<double> ms = ExportedMilliseconds(time);
    // The test is on the optional, not on the number, so a measured 0 ms is written as 0 and only
    // a timed-out probe leaves the cell empty.
    fields.push_back(ms ? NumberText(*ms) : "");
  }
  fields.push_back(Field(hop.location));
  const model::Place place = hop.place.value_or(model::Place{});
  fields.push_back(Field(place.city));
  fields.push_back(Field(place.state));
  fields.push_back(Field(place.countryCode));
  fields.push_back(Field(place.country));
  // Presence decides here too: a latitude of 0 is a real place on the equator and is written.
  fields.push_back(place.coordinates ? NumberText(place.coordinates->latitude) : "");
  fields.push_back(place.coordinates ? NumberText(place.coordinates->longitude) : "");
  fields.push_back(place.asNumber != 0 ? std::to_string(place.asNumber) : "");
  fields.push_back(Field(place.asOrganisation));
  fields.push_back(hop.doubt ? Field(hop.doubt->reason) : "");
  fields.push_back(hop.doubt ? std::to_string(hop.doubt->bound.withinKilometres) : "");
  // Hop 0 stands for the route's origin, so a 0 in this cell is a value, while an empty cell means
  // no doubt.
  fields.push_back(hop.doubt ? std::to_string(hop.doubt->bound.ofHop) : "");
  return Joined(fields);
}

}  // namespace

// A route without hops still gives the header row.
std::string RouteCsv(const model::Route& route) {
  std::string out = std::string(kRouteCsvHeader) + "\r\n";
  for (const model::RouteHop& hop : route.hops) out += Row(hop);
  return out;
}

std::string WatchCsv(const model::Route& route) {
  std::string out = std::string(kWatchCsvHeader) + "\r\n";
  for (const model::RouteHop& hop : route.hops) out += WatchRow(hop);
  return out;
}

}  // namespace trace
