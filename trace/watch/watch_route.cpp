// The rounds' figures turned into the route model that the tables, documents and map read.
#include "trace/watch/watch_route.h"

#include "trace/distance_check.h"

namespace trace::watch {

// Builds a new model route from the rounds' figures on each call, while the places stay cached
// between calls. WatchRoute has Lookup fill in every responder of a shown hop. Lookup asks the
// databases only on a miss, and its reference survives later inserts because std::map does not
// move its nodes.
const PlaceCache::Found& PlaceCache::Lookup(const text::Text& address) {
  const auto known = found_.find(address);
  if (known != found_.end()) return known->second;
  Found found{location::LookupPlace(databases_, address),
              location::LookupLocation(databases_, address)};
  return found_.emplace(address, std::move(found)).first->second;
}

model::Route WatchRoute(const Rounds& rounds, const text::Text& target, PlaceCache& places) {
  model::Route route;
  route.target = target;
  route.completed = rounds.TargetHop() > 0;
  for (int ttl = 1; ttl <= rounds.ShownHops(); ++ttl) {
    const HopFigures& figures = rounds.Hop(ttl);
    model::RouteHop hop;
    hop.hop = ttl;
    hop.entryIndex = ttl;
    hop.times = figures.LastThree();
    hop.stats = figures.Stats();
    hop.responders = figures.Responders();
    for (model::Responder& responder : hop.responders) {
      const PlaceCache::Found& found = places.Lookup(responder.address);
      responder.place = found.place;
      responder.location = found.location;
    }
    // Runs after the loop above, so the front responder already has its place and location to
    // copy; a silent hop skips this.
    if (!hop.responders.empty()) {
      hop.address = hop.responders.front().address;
      hop.place = hop.responders.front().place;
      hop.location = hop.responders.front().location;
    }
    route.hops.push_back(std::move(hop));
  }
  CheckDistances(route);
  return route;
}

}  // namespace trace::watch
