// The route map as the program makes it: scenes with the program's credits, and --svg.
#include "app/route_map.h"

#include <algorithm>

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

std::optional<SvgRequest> ReadSvgRequest(text::TextView arguments) {
  constexpr text::TextView kOption = u"--svg";
  if (arguments.substr(0, kOption.size()) != kOption) return std::nullopt;
  text::TextView rest = arguments.substr(kOption.size());
  if (!rest.empty() && rest.front() != u' ' && rest.front() != u'=') return std::nullopt;
  const bool joined = !rest.empty() && rest.front() == u'=';
  if (!rest.empty()) rest.remove_prefix(1);
  while (!joined && !rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  SvgRequest request;
  std::size_t end = 0;
  if (!rest.empty() && rest.front() == u'"') {
    end = rest.find(u'"', 1);
    if (end == text::TextView::npos) return SvgRequest{};
    request.file = text::Text(rest.substr(1, end - 1));
    ++end;
  } else {
    end = std::min(rest.find(u' '), rest.size());
    request.file = text::Text(rest.substr(0, end));
  }
  rest.remove_prefix(end);
  while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  request.host = text::Text(rest);
  return request;
}

bool WriteRouteSvg(const model::Route& route, text::TextView file) {
  const map::Scene scene =
      RouteSceneBuilder()(route, map::FitRoute(route, kSvgWidth, kSvgHeight));
  return platform::WriteWholeFile(file, map::SceneSvg(scene));
}

}  // namespace app
