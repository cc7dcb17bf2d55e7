// The route as one JSON document: a line per hop, so that a diff or a grep finds a hop whole.
#include "trace/route_json.h"

#include <cstdio>

#include "text/text.h"
#include "trace/route_export.h"

namespace trace {
namespace {

std::string Quoted(text::TextView value) {
  std::string out = "\"";
  for (const char c : text::ToUtf8(value)) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test below
    // 0x20, so the comparison needs the unsigned value.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Brings its own colon and space, so callers append the value directly; the separating commas are
// left to them.
std::string Key(const char* name) { return Quoted(text::FromAscii(name)) + ": "; }

// An unknown place is null as a whole; a known one always has the same six keys, so readers need
// not test for a missing one.
std::string Place(const std::optional<model::Place>& place) {
  if (!place) return "null";
  std::string out = "{";
  out += Key("city") + Quoted(place->city) + ", " + Key("state") + Quoted(place->state) + ", " +
         Key("country") + Quoted(place->country) + ", " + Key("country_code") +
         Quoted(place->countryCode) + ", ";
  if (place->coordinates) {
    out += Key("latitude") + NumberText(place->coordinates->latitude) + ", " + Key("longitude") +
           NumberText(place->coordinates->longitude);
  } else {
    // The coordinates are one optional pair, so both keys turn null together.
    out += Key("latitude") + "null, " + Key("longitude") + "null";
  }
  return out + "}";
}

// The AS data is stored in the place but written as a sibling of it, so a hop can have a place
// object and a null here, when its AS number is 0.
std::string As(const std::optional<model::Place>& place) {
  if (!place || place->asNumber == 0) return "null";
  // Appended rather than "{" + ...: GCC 12 at -O3 takes that for an overlapping copy.
  std::string out = "{";
  out += Key("number") + std::to_string(place->asNumber) + ", " + Key("organisation") +
         Quoted(place->asOrganisation);
  return out + "}";
}

// Where a doubted hop or the start can be: "within_km" and "of_hop", the tightest bound.
std::string Within(const model::Bound& bound) {
  // Members only, without braces: Doubt appends them after its own keys, while Start wraps them
  // alone, as in {"within_km": 1900, "of_hop": 2}.
  std::string out = Key("within_km");
  out += std::to_string(bound.withinKilometres) + ", ";
  out += Key("of_hop");
  out += std::to_string(bound.ofHop);
  return out;
}

std::string Doubt(const std::optional<model::Doubt>& doubt) {
  if (!doubt) return "null";
  std::string out = "{";
  out += Key("reason") + Quoted(doubt->reason) + ", " + Key("conflicts_with") + "[";
  // With no conflicting hops the loop adds nothing and the array is a valid [].
  for (std::size_t i = 0; i < doubt->conflictsWith.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(doubt->conflictsWith[i]);
  }
  out += "], ";
  out += Within(doubt->bound);
  return out + "}";
}

// Null when the route has no start bound; an of_hop of 0 means that the bound is about the origin.
std::string Start(const std::optional<model::Bound>& start) {
  if (!start) return "null";
  std::string out = "{";
  out += Within(*start);
  return out + "}";
}

// Takes the figures themselves rather than an optional, because Hop leaves the whole key out when
// there are none.
std::string Stats(const model::HopStats& stats) {
  return "{" + Key("sent") + std::to_string(stats.sent) + ", " + Key("received") +
         std::to_string(stats.received) + ", " + Key("loss_pct") + NumberText(stats.lossPercent) +
         ", " + Key("last_ms") + NumberText(stats.lastMs) + ", " + Key("avg_ms") +
         NumberText(stats.avgMs) + ", " + Key("best_ms") + NumberText(stats.bestMs) + ", " +
         Key("worst_ms") + NumberText(stats.worstMs) + ", " + Key("stdev_ms") +
         NumberText(stats.stdevMs) + ", " + Key("jitter_ms") + NumberText(stats.jitterMs) + "}";
}

std::string Addresses(const std::vector<model::Responder>& responders) {
  std::string out = "[";
  for (std::size_t i = 0; i < responders.size(); ++i) {
    if (i > 0) out += ", ";
    out += "{" + Key("address") + Quoted(responders[i].address) + ", " + Key("count") +
           std::to_string(responders[i].count) + ", " + Key("location") +
           Quoted(responders[i].location) + "}";
  }
  return out + "]";
}

// Writes no line break of its own, which together with the escaping in Quoted keeps each hop on a
// single line.
std::string Hop(const model::RouteHop& hop) {
  std::string out = "{";
  out += Key("hop") + std::to_string(hop.hop) + ", " + Key("address") +
         (hop.address.empty() ? std::string("null") : Quoted(hop.address)) + ", " + Key("rtt_ms") +
         "[";
  for (std::size_t i = 0; i < hop.times.size(); ++i) {
    if (i > 0) out += ", ";
    const std::optional<double> ms = ExportedMilliseconds(hop.times[i]);
    // A timed-out probe keeps its slot as null, so positions still match the probes: "<1 ms", a
    // timeout and 12 ms give [0.5, null, 12].
    out += ms ? NumberText(*ms) : "null";
  }
  out += "], " + Key("location") + Quoted(hop.location) + ", " + Key("place") + Place(hop.place) +
         ", " + Key("as") + As(hop.place) + ", " + Key("doubt") + Doubt(hop.doubt);
  // From here on keys are left out instead of set to null. Each brings its own leading comma, so
  // any combination of the three stays valid after the doubt, which is always written.
  if (hop.stats) out += ", " + Key("stats") + Stats(*hop.stats);
  if (!hop.responders.empty()) out += ", " + Key("addresses") + Addresses(hop.responders);
  if (!hop.note.empty()) out += ", " + Key("note") + Quoted(hop.note);
  return out + "}";
}

}  // namespace

std::string RouteJson(const model::Route& route) { return RouteJson(route, std::nullopt); }

// Every member before the hops ends in its own comma and line break. The two watch members can
// therefore be present or absent without leaving a stray comma, since start and hops always
// follow.
std::string RouteJson(const model::Route& route, const std::optional<WatchRun>& watch) {
  std::string out = "{\n  ";
  out += Key("target") + Quoted(route.target) + ",\n  " + Key("completed") +
         (route.completed ? "true" : "false") + ",\n  " + Key("stopped") +
         (route.stopped ? "true" : "false") + ",\n  ";
  if (watch) {
    out += Key("rounds") + std::to_string(watch->rounds) + ",\n  " + Key("interval_s") +
           NumberText(watch->intervalSeconds) + ",\n  ";
  }
  out += Key("start") + Start(route.start) + ",\n  " + Key("hops") + "[";
  for (std::size_t i = 0; i < route.hops.size(); ++i) {
    // The comma goes before every hop but the first, because JSON allows none after the last.
    out += i == 0 ? "\n    " : ",\n    ";
    out += Hop(route.hops[i]);
  }
  // Without hops the bracket closes at once, giving "hops": [] on one line.
  out += route.hops.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace trace
