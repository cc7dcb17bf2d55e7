// Builds the route map's scene from a trace's route: markers, arcs, labels, legend and credit.
#pragma once

#include <span>

#include "map/scene.h"
#include "model/route.h"
#include "text/text.h"

namespace route_map {

// The scene of the route in the view. locationCredit is the credit of the location data the
// places came from (the picture names it beside the map's own), empty where there is none.
map::Scene BuildScene(const model::Route& route, const map::View& view,
                      text::TextView locationCredit);

// The scene of several routes at once (traces of one target from many probes, say): each route's
// path its own arcs (Arc::route), the markers shared by place, every doubted hop's area; a start
// area only for a single route, where it tells where the one trace began.
map::Scene BuildScene(std::span<const model::Route> routes, const map::View& view,
                      text::TextView locationCredit);

// The start's area is drawn only where the tightest bound of the start is at most this far: a
// region about the size of a large country, and the first trusted hop's answer within 18 ms
// (100 km a millisecond and 200 km of slack). A wider one would cover most of a continent and
// say no more than the route's own markers.
inline constexpr int kStartAreaMostKilometres = 2000;

// "8-11" for hops that follow one another, ", " between runs: "3, 8-11".
text::Text HopNumbers(const std::vector<int>& hops);

// A probe time as the list shows it: "45 ms", "<1 ms", "*".
text::Text ProbeTimeText(const model::ProbeTime& time);

}  // namespace route_map
