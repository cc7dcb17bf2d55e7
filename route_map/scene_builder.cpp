// The route map's scene from the route: one marker per place, the path as great-circle arcs,
// labels placed apart, the legend and the data's credit.
#include "route_map/scene_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

namespace route_map {

namespace {

constexpr double kLabelHeight = 16;
constexpr double kLabelPadding = 3;
constexpr double kPanelPadding = 6;
constexpr double kPanelLineHeight = 16;
constexpr double kEdgeInset = 4;
// Markers closer than this are moved apart, so that neither hides the other.
constexpr double kStackedPixels = 4;

text::Text Number(double value) {
  // Whole milliseconds as whole numbers; a fraction kept to one place.
  char buffer[32];
  if (value == std::floor(value)) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
  }
  return text::FromAscii(buffer);
}

bool Located(const model::RouteHop& hop) { return hop.place && hop.place->coordinates; }

text::Text Times(const model::RouteHop& hop) {
  text::Text times;
  for (const model::ProbeTime& time : hop.times) {
    if (!times.empty()) times += u"  ";
    times += ProbeTimeText(time);
  }
  return times;
}

text::Text Title(const map::MarkerHop& hop) {
  text::Text title = u"Hop " + text::FromAscii(std::to_string(hop.hop)) + u": " + hop.address +
                     u"  " + hop.times;
  if (!hop.location.empty()) title += u"\n  " + hop.location;
  if (!hop.doubt.empty()) title += u"\n  Doubted: " + hop.doubt;
  return title;
}

void AddGraticule(map::Scene& scene) {
  const map::Rect& area = scene.view.area;
  constexpr double kStep = 30;
  const double top = std::max(area.top, -90.0), bottom = std::min(area.Bottom(), 90.0);
  for (double x = std::ceil(area.left / kStep) * kStep; x <= area.Right(); x += kStep) {
    scene.graticule.push_back({{x, top}, {x, bottom}});
  }
  for (double y = -60; y <= 60; y += kStep) {
    if (y < area.top || y > area.Bottom()) continue;
    scene.graticule.push_back({{area.left, y}, {area.Right(), y}});
  }
}

void AddMarkers(map::Scene& scene, const model::Route& route) {
  // One marker per place, and apart from it one for the place's doubted hops.
  std::map<std::tuple<long, long, bool>, std::size_t> byPlace;
  for (const model::RouteHop& hop : route.hops) {
    if (!Located(hop)) continue;
    const model::Coordinates& at = *hop.place->coordinates;
    const bool doubted = hop.doubt.has_value();
    const auto key = std::make_tuple(std::lround(at.latitude * 1e4), std::lround(at.longitude * 1e4),
                                     doubted);
    auto [found, added] = byPlace.try_emplace(key, scene.markers.size());
    if (added) {
      map::Marker marker;
      marker.at = {map::IntoWindow(scene.view, at.longitude), -at.latitude};
      marker.doubted = doubted;
      scene.markers.push_back(std::move(marker));
    }
    map::Marker& marker = scene.markers[found->second];
    if (!marker.hops.empty() && marker.hops.back() == hop.hop) continue;  // a hop's second entry
    marker.hops.push_back(hop.hop);
    map::MarkerHop detail{hop.hop, hop.address, Times(hop), hop.location,
                          hop.doubt ? hop.doubt->reason : text::Text(), {}};
    detail.title = Title(detail);
    marker.details.push_back(std::move(detail));
  }
  for (std::size_t i = 0; i < scene.markers.size(); ++i) {
    map::Marker& marker = scene.markers[i];
    marker.label = HopNumbers(marker.hops);
    for (const map::MarkerHop& detail : marker.details) {
      if (!marker.title.empty()) marker.title += u"\n";
      marker.title += detail.title;
    }
    // Moved round the spot by the markers already there.
    const map::PixelPoint at = map::ToPixels(scene.view, marker.at);
    int stacked = 0;
    for (std::size_t j = 0; j < i; ++j) {
      const map::PixelPoint other = map::ToPixels(scene.view, scene.markers[j].at);
      if (std::hypot(other.x - at.x, other.y - at.y) < kStackedPixels) ++stacked;
    }
    if (stacked > 0) {
      const double angle = -0.785 + 1.571 * (stacked - 1);
      const double reach = 2 * map::kMarkerRadius + 1;
      marker.nudge = {reach * std::cos(angle), reach * std::sin(angle)};
    }
  }
}

void AddArcs(map::Scene& scene, const model::Route& route) {
  const model::RouteHop* previous = nullptr;
  bool gap = false;
  for (const model::RouteHop& hop : route.hops) {
    if (!Located(hop)) {
      // A hop without a place, or one that did not answer: the path across it is not known.
      if (previous != nullptr) gap = true;
      continue;
    }
    if (previous != nullptr && hop.hop > previous->hop + 1) gap = true;
    if (previous != nullptr && previous->hop != hop.hop) {
      const model::Coordinates& from = *previous->place->coordinates;
      const model::Coordinates& to = *hop.place->coordinates;
      if (!(from == to)) {
        const bool doubted = previous->doubt.has_value() || hop.doubt.has_value();
        for (std::vector<map::Point>& piece :
             map::CutAtSeam(scene.view, map::GreatCircle(scene.view, from, to))) {
          scene.arcs.push_back({std::move(piece), gap, doubted});
        }
      }
    }
    previous = &hop;
    gap = false;
  }
}

map::PixelRect PanelBox(const std::vector<text::Text>& lines, double left, double top,
                        double extra) {
  double width = 0;
  for (const text::Text& line : lines) {
    width = std::max(width, map::EstimatedTextWidth(line, map::kPanelFontPixels));
  }
  return {left, top, width + extra + 2 * kPanelPadding,
          kPanelLineHeight * static_cast<double>(lines.size()) + kPanelPadding};
}

void AddPanels(map::Scene& scene, const model::Route& route, text::TextView locationCredit) {
  const map::View& view = scene.view;
  bool anyDoubted = false, anyDashed = false;
  for (const map::Marker& marker : scene.markers) anyDoubted |= marker.doubted;
  for (const map::Arc& arc : scene.arcs) anyDashed |= arc.dashed;
  scene.legend.push_back({map::LegendSwatch::Hop, u"Hop at its place"});
  scene.legend.push_back({map::LegendSwatch::Path, u"Path between hops"});
  if (anyDashed) scene.legend.push_back({map::LegendSwatch::Unplaced, u"Across hops without a place"});
  if (anyDoubted) {
    scene.legend.push_back({map::LegendSwatch::Doubted, u"Doubted: too far for its time"});
  }
  std::vector<text::Text> lines;
  for (const map::LegendItem& item : scene.legend) lines.push_back(item.text);
  scene.legendBox = PanelBox(lines, kEdgeInset, 0, map::kLegendSwatchWidth + 6);
  scene.legendBox.top = view.height - kEdgeInset - scene.legendBox.height;

  scene.credit = text::Text(u"Map: ") + map::kOutlineCredit;
  if (!locationCredit.empty()) scene.credit += u" \u00b7 Locations: " + text::Text(locationCredit);
  scene.creditBox = PanelBox({scene.credit}, 0, 0, 0);
  scene.creditBox.left = view.width - kEdgeInset - scene.creditBox.width;
  scene.creditBox.top = view.height - kEdgeInset - scene.creditBox.height;

  scene.caption = scene.markers.empty() ? text::Text(u"No hop has a place yet")
                                        : text::Text(u"Route to ") + route.target;
  if (route.target.empty() && !scene.markers.empty()) scene.caption = u"Route";
  scene.captionBox = PanelBox({scene.caption}, kEdgeInset, kEdgeInset, 0);
}

void PlaceLabels(map::Scene& scene) {
  const map::View& view = scene.view;
  const map::PixelRect picture{kEdgeInset, kEdgeInset, view.width - 2 * kEdgeInset,
                               view.height - 2 * kEdgeInset};
  std::vector<map::PixelRect> taken{scene.legendBox, scene.creditBox, scene.captionBox};
  std::vector<map::PixelPoint> centres;
  for (const map::Marker& marker : scene.markers) {
    const map::PixelPoint at = map::ToPixels(view, marker.at);
    centres.push_back({at.x + marker.nudge.x, at.y + marker.nudge.y});
    constexpr double r = map::kMarkerRadius + 1;
    taken.push_back({centres.back().x - r, centres.back().y - r, 2 * r, 2 * r});
  }
  for (std::size_t i = 0; i < scene.markers.size(); ++i) {
    const map::Marker& marker = scene.markers[i];
    const map::PixelPoint c = centres[i];
    const double w = map::EstimatedTextWidth(marker.label, map::kLabelFontPixels) +
                     2 * kLabelPadding;
    const double h = kLabelHeight;
    const double d = map::kMarkerRadius + 3;
    // Right, left, above, below, then the corners, then the same a step further out.
    std::vector<map::PixelRect> candidates;
    for (const double far : {0.0, 14.0, 30.0}) {
      const double e = d + far;
      const std::array<map::PixelRect, 8> around{{
          {c.x + e, c.y - h / 2, w, h},
          {c.x - e - w, c.y - h / 2, w, h},
          {c.x - w / 2, c.y - e - h, w, h},
          {c.x - w / 2, c.y + e, w, h},
          {c.x + e * 0.7, c.y - e * 0.7 - h, w, h},
          {c.x + e * 0.7, c.y + e * 0.7, w, h},
          {c.x - e * 0.7 - w, c.y - e * 0.7 - h, w, h},
          {c.x - e * 0.7 - w, c.y + e * 0.7, w, h},
      }};
      candidates.insert(candidates.end(), around.begin(), around.end());
    }
    for (const map::PixelRect& box : candidates) {
      if (!picture.Contains(box)) continue;
      bool free = true;
      for (const map::PixelRect& other : taken) {
        if (box.Intersects(other)) {
          free = false;
          break;
        }
      }
      if (!free) continue;
      // Where none fits, the marker goes without: its hover still tells its hops.
      taken.push_back(box);
      scene.labels.push_back({static_cast<int>(i), box, marker.label});
      break;
    }
  }
}

}  // namespace

text::Text HopNumbers(const std::vector<int>& hops) {
  std::vector<int> sorted = hops;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  text::Text numbers;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    if (!numbers.empty()) numbers += u", ";
    numbers += text::FromAscii(std::to_string(sorted[i]));
    if (j > i) numbers += u"-" + text::FromAscii(std::to_string(sorted[j]));
    i = j + 1;
  }
  return numbers;
}

text::Text ProbeTimeText(const model::ProbeTime& time) {
  switch (time.kind) {
    case model::ProbeTime::Kind::kTimedOut: return u"*";
    case model::ProbeTime::Kind::kBelowOne: return u"<1 ms";
    case model::ProbeTime::Kind::kMilliseconds: return Number(time.milliseconds) + u" ms";
  }
  return u"*";
}

map::Scene BuildScene(const model::Route& route, const map::View& view,
                      text::TextView locationCredit) {
  map::Scene scene;
  scene.view = view;
  scene.outline = map::CountryOutline(map::DetailFor(view));
  AddGraticule(scene);
  AddMarkers(scene, route);
  AddArcs(scene, route);
  AddPanels(scene, route, locationCredit);
  PlaceLabels(scene);
  return scene;
}

}  // namespace route_map
