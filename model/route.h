// The route of one trace as data: one hop per hop entry of the list, built by the same walk.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "model/place.h"
#include "text/text.h"

namespace model {

// One probe's round-trip time: a number of milliseconds, "<1 ms", or no answer.
struct ProbeTime {
  enum class Kind { kTimedOut, kBelowOne, kMilliseconds };
  Kind kind = Kind::kTimedOut;
  double milliseconds = 0;  // for kMilliseconds only
  friend bool operator==(const ProbeTime&, const ProbeTime&) = default;
};

// A circle on the Earth's surface: every point within radiusKilometres of centre.
struct AreaCircle {
  Coordinates centre;
  double radiusKilometres = 0;
  friend bool operator==(const AreaCircle&, const AreaCircle&) = default;
};

// Where something can be: within withinKilometres of hop ofHop (the tightest of the circles; hop
// 0 is the route's origin, where no hop bounds it), and more precisely inside every circle of
// area at once (their intersection).
struct Bound {
  int withinKilometres = 0;
  int ofHop = 0;
  std::vector<AreaCircle> area;
  friend bool operator==(const Bound&, const Bound&) = default;
};

// Why a hop's place cannot be right, and the trusted hops it conflicts with.
struct Doubt {
  text::Text reason;
  std::vector<int> conflictsWith;  // hop numbers
  Bound bound;                     // where the hop can be, given the trusted hops
  friend bool operator==(const Doubt&, const Doubt&) = default;
};

// One answer (or silence) to one probe: who answered and after how long.
struct Reply {
  text::Text address;  // empty for a probe that timed out
  ProbeTime time;
  friend bool operator==(const Reply&, const Reply&) = default;
};

// An address that answered at a hop's time to live, with how many of its probes it answered:
// load-balanced paths give a hop several.
struct Responder {
  text::Text address;
  int count = 0;
  std::optional<Place> place;
  text::Text location;
  friend bool operator==(const Responder&, const Responder&) = default;
};

// A hop's figures over rounds of probes, in milliseconds; where each is defined, it is computed.
struct HopStats {
  int sent = 0;
  int received = 0;
  double lossPercent = 0;
  double lastMs = 0, avgMs = 0, bestMs = 0, worstMs = 0, stdevMs = 0, jitterMs = 0;
  friend bool operator==(const HopStats&, const HopStats&) = default;
};

struct RouteHop {
  int hop = 0;
  int entryIndex = 0;  // the index of its entry in the hop list
  text::Text address;  // empty for a hop that timed out
  std::array<ProbeTime, 3> times{};
  std::optional<Place> place;  // none for special-purpose addresses or where the data has none
  text::Text location;         // the location text its list entry shows
  text::Text entry;            // the whole list entry
  std::optional<Doubt> doubt;
  // Every reply in probe order where there are more than the list entry's three, or other
  // responders than address (a trace read from another tool); empty otherwise.
  std::vector<Reply> replies;
  // Every address that answered at this hop, the most frequent first (rounds of probes, traces
  // read from other tools); empty for a single trace of our own.
  std::vector<Responder> responders;
  std::optional<HopStats> stats;  // over rounds of probes
  text::Text note;                // an error the source reported for this hop
  friend bool operator==(const RouteHop&, const RouteHop&) = default;
};

struct Route {
  text::Text target;  // the host text
  std::vector<RouteHop> hops;
  bool completed = false;  // "Trace complete." was read
  bool stopped = false;    // the trace was stopped before it completed
  // Where the trace started, given its located hops (none while nothing is located).
  std::optional<Bound> start;
  // A point the start is known to lie near (within kOriginSlackKilometres), such as the public
  // address of the probe that made a trace read from elsewhere; the distance check trusts it.
  std::optional<Coordinates> origin;
  friend bool operator==(const Route&, const Route&) = default;
};

}  // namespace model
