// A watch's route as the model holds it: the shown hops of the rounds, each address with its
// place from the world store, and the distance check over them.
#pragma once

#include <map>
#include <optional>

#include "location/location.h"
#include "model/route.h"
#include "text/text.h"
#include "trace/watch/rounds.h"

namespace trace::watch {

// The places already looked up, by address; a watch asks for the same few addresses every
// round. It holds no more than the rounds keep (kMostResponders per hop).
class PlaceCache {
 public:
  explicit PlaceCache(location::Databases databases) : databases_(std::move(databases)) {}
  struct Found {
    std::optional<model::Place> place;
    text::Text location;
  };
  const Found& Lookup(const text::Text& address);

 private:
  location::Databases databases_;
  std::map<text::Text, Found> found_;
};

// Hop by hop up to rounds.ShownHops(): the hop's address is its most frequent responder (empty
// when none answered), its times the last three probes, its stats and every responder with its
// place and location; then the distance check. completed: the target has answered.
model::Route WatchRoute(const Rounds& rounds, const text::Text& target, PlaceCache& places);

}  // namespace trace::watch
