// Builds the route map's scene from a trace's route: markers, arcs, labels, legend and credit.
#pragma once

#include "map/scene.h"
#include "model/route.h"
#include "text/text.h"

namespace route_map {

// The scene of the route in the view. locationCredit is the credit of the location data the
// places came from (the picture names it beside the map's own), empty where there is none.
map::Scene BuildScene(const model::Route& route, const map::View& view,
                      text::TextView locationCredit);

// "8-11" for hops that follow one another, ", " between runs: "3, 8-11".
text::Text HopNumbers(const std::vector<int>& hops);

// A probe time as the list shows it: "45 ms", "<1 ms", "*".
text::Text ProbeTimeText(const model::ProbeTime& time);

}  // namespace route_map
