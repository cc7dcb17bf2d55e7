// The route map as the program makes it: scenes with the program's credits, and --svg.
#include "app/route_map.h"

#include "map/svg_writer.h"
#include "platform/files.h"
#include "route_map/scene_builder.h"

namespace app {

namespace {

bool AnyLocated(const model::Route& route) {
  for (const model::RouteHop& hop : route.hops) {
    if (hop.place && hop.place->coordinates) return true;
  }
  return false;
}

}  // namespace

map::SceneBuilder RouteSceneBuilder() {
  return [](const model::Route& route, const map::View& view) {
    // The location data is credited once some of it is shown.
    return route_map::BuildScene(route, view,
                                 AnyLocated(route) ? text::TextView(kLocationCredit) : u"");
  };
}

bool WriteRouteSvg(const model::Route& route, text::TextView file) {
  return WriteRoutesSvg(std::span<const model::Route>(&route, 1), file);
}

bool WriteRoutesSvg(std::span<const model::Route> routes, text::TextView file) {
  bool located = false;
  for (const model::Route& route : routes) located |= AnyLocated(route);
  const map::Scene scene =
      route_map::BuildScene(routes, map::FitRoutes(routes, kSvgWidth, kSvgHeight),
                            located ? text::TextView(kLocationCredit) : u"");
  return platform::WriteWholeFile(file, map::SceneSvg(scene));
}

}  // namespace app
