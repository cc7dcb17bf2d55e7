// What every painter of the scene shares: its colours, the marker under the pointer, text widths.
#include "map/scene.h"

#include <cmath>

namespace map {

const Palette& PaletteFor(bool dark) {
  // The doubted colour stays apart from the path's in both, and the text keeps its contrast
  // against the water it mostly lies on.
  static const Palette light{
      {0xdd, 0xe8, 0xf0}, {0xf4, 0xf1, 0xe8}, {0xa8, 0xa4, 0x9a}, {0xc4, 0xd3, 0xde},
      {0x1f, 0x5f, 0xbf}, {0x1f, 0x5f, 0xbf}, {0xff, 0xff, 0xff}, {0x9a, 0x8a, 0x80},
      {0x1a, 0x1a, 0x1a}, {0xff, 0xff, 0xff}, {0xff, 0xff, 0xff}, {0x30, 0x30, 0x30}};
  static const Palette dark_{
      {0x14, 0x1c, 0x26}, {0x2c, 0x33, 0x3b}, {0x5a, 0x63, 0x6d}, {0x25, 0x30, 0x3c},
      {0x5c, 0xa8, 0xff}, {0x5c, 0xa8, 0xff}, {0x14, 0x1c, 0x26}, {0x9a, 0x94, 0x90},
      {0xee, 0xee, 0xee}, {0x14, 0x1c, 0x26}, {0x22, 0x28, 0x30}, {0xdd, 0xdd, 0xdd}};
  return dark ? dark_ : light;
}

int MarkerAt(const Scene& scene, PixelPoint at) {
  // The nearest within reach, so that a pointer between two close markers takes the one it is on.
  constexpr double kReach = kMarkerRadius + 3;
  int best = -1;
  double bestDistance = kReach;
  for (std::size_t i = 0; i < scene.markers.size(); ++i) {
    const Marker& marker = scene.markers[i];
    const PixelPoint centre = ToPixels(scene.view, marker.at);
    const double distance =
        std::hypot(centre.x + marker.nudge.x - at.x, centre.y + marker.nudge.y - at.y);
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

double EstimatedTextWidth(text::TextView value, double fontPixels) {
  // Digits and most letters of a sans-serif face are about 0.55 em wide; wide ones and CJK more.
  double ems = 0;
  for (const char16_t c : value) {
    if (c >= 0x2e80) {
      ems += 1.0;
    } else if (c == u' ' || c == u',' || c == u'.' || c == u'-' || c == u'i' || c == u'l') {
      ems += 0.33;
    } else if (c == u'M' || c == u'W' || c == u'm' || c == u'w') {
      ems += 0.85;
    } else {
      ems += 0.6;
    }
  }
  return ems * fontPixels;
}

}  // namespace map

namespace map {

View FitRoute(const model::Route& route, double width, double height) {
  std::vector<model::Coordinates> places;
  for (const model::RouteHop& hop : route.hops) {
    if (hop.place && hop.place->coordinates) places.push_back(*hop.place->coordinates);
  }
  return FitView(places, width, height);
}

}  // namespace map
