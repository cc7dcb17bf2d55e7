// The route map as the program makes it: the scene builder the windows get, the data's credit,
// and the SVG that the terminal program writes with --svg FILE.
#pragma once

#include <optional>
#include <span>

#include "map/scene.h"
#include "model/route.h"
#include "text/text.h"

namespace app {

// The credit of the location data that the places come from: the bundled world file's.
inline constexpr char16_t kLocationCredit[] = u"IP Geolocation by DB-IP";

// Builds the map's scene of a route, with the credits that the program owes.
map::SceneBuilder RouteSceneBuilder();

// The size of the picture --svg writes, in pixels.
inline constexpr double kSvgWidth = 1280;
inline constexpr double kSvgHeight = 800;

// The route's map as SVG, fitted to its located hops, written whole or not at all; of several
// routes in one picture (each its own path, the markers shared by place) for WriteRoutesSvg.
bool WriteRouteSvg(const model::Route& route, text::TextView file);
bool WriteRoutesSvg(std::span<const model::Route> routes, text::TextView file);

}  // namespace app
