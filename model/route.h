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

// Why a hop's place cannot be right, and the trusted hops it conflicts with.
struct Doubt {
  text::Text reason;
  std::vector<int> conflictsWith;  // hop numbers
  friend bool operator==(const Doubt&, const Doubt&) = default;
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
  friend bool operator==(const RouteHop&, const RouteHop&) = default;
};

struct Route {
  text::Text target;  // the host text
  std::vector<RouteHop> hops;
  bool completed = false;  // "Trace complete." was read
  bool stopped = false;    // the trace was stopped before it completed
  friend bool operator==(const Route&, const Route&) = default;
};

}  // namespace model
