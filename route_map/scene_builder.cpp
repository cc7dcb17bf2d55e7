// The route map's scene from the route: one marker per place, the path as great-circle arcs,
// labels placed apart, the legend and the data's credit.
#include "route_map/scene_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace route_map {

namespace {

// These sizes are in picture pixels. Label and line heights are fixed, while widths are estimated
// from the text.
constexpr double kLabelHeight = 16;
constexpr double kLabelPadding = 3;
constexpr double kPanelPadding = 6;
constexpr double kPanelLineHeight = 16;
// Kept between the panels and the picture's edges, and also the border that PlaceLabels will not
// let a label cross.
constexpr double kEdgeInset = 4;
// Markers closer than this are moved apart, so that neither hides the other.
constexpr double kStackedPixels = 4;

text::Text Number(double value) {
  // Whole milliseconds as whole numbers; a fraction kept to one place.
  char buffer[32];
  if (value == std::floor(value)) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    // The whole-number test comes before rounding, so 12.96 prints as "13.0" while 13 prints as
    // "13".
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
  }
  return text::FromAscii(buffer);
}

// The other functions dereference hop.place->coordinates only after this test, directly or through
// Trusted, since either the place or its coordinates may be missing.
bool Located(const model::RouteHop& hop) { return hop.place && hop.place->coordinates; }

text::Text Times(const model::RouteHop& hop) {
  text::Text times;
  for (const model::ProbeTime& time : hop.times) {
    if (!times.empty()) times += u"  ";
    times += ProbeTimeText(time);
  }
  return times;
}

// Scene points have longitude as x and negated latitude as y, so north is up in a picture whose y
// grows downwards.
void AddGraticule(map::Scene& scene) {
  const map::Rect& area = scene.view.area;
  constexpr double kStep = 30;
  // A view may reach past the poles; the meridians are cut off there.
  const double top = std::max(area.top, -90.0), bottom = std::min(area.Bottom(), 90.0);
  // Starts at the first multiple of 30 inside the view: a left edge of -170 gives ceil(-5.67) =
  // -5, so the first line is at -150.
  for (double x = std::ceil(area.left / kStep) * kStep; x <= area.Right(); x += kStep) {
    scene.graticule.push_back({{x, top}, {x, bottom}});
  }
  for (double y = -60; y <= 60; y += kStep) {
    if (y < area.top || y > area.Bottom()) continue;
    scene.graticule.push_back({{area.left, y}, {area.Right(), y}});
  }
}

// The hop as a marker names it: "Hop 3", or "Route 2, hop 3" in a scene of several routes.
text::Text HopName(int route, int hop, bool several) {
  const text::Text number = text::FromAscii(std::to_string(hop));
  if (!several) return u"Hop " + number;
  // The route is an index from zero and is shown from one; the hop already carries its own number.
  return u"Route " + text::FromAscii(std::to_string(route + 1)) + u", hop " + number;
}

text::Text Title(const map::MarkerHop& hop, bool several) {
  text::Text title = HopName(hop.route, hop.hop, several) + u": " + hop.address + u"  " + hop.times;
  if (!hop.location.empty()) title += u"\n  " + hop.location;
  if (!hop.doubt.empty()) title += u"\n  Doubted: " + hop.doubt;
  return title;
}

void AddMarkers(map::Scene& scene, std::span<const model::Route> routes) {
  // One marker per place, and apart from it one for the place's doubted hops, whichever route
  // the hops are of.
  const bool several = routes.size() > 1;
  // The key is the coordinates in ten-thousandths of a degree, about 11 metres of latitude:
  // 39.90004 and 39.9 both give 399000 and share a marker. The value is an index into
  // scene.markers, which stays good when the vector grows and moves its elements.
  std::map<std::tuple<long, long, bool>, std::size_t> byPlace;
  for (std::size_t r = 0; r < routes.size(); ++r) {
    for (const model::RouteHop& hop : routes[r].hops) {
      if (!Located(hop)) continue;
      const model::Coordinates& at = *hop.place->coordinates;
      const bool doubted = hop.doubt.has_value();
      const auto key = std::make_tuple(std::lround(at.latitude * 1e4),
                                       std::lround(at.longitude * 1e4), doubted);
      // The current size is the index the new marker will get, so the push below must come before
      // anything else is added to scene.markers.
      auto [found, added] = byPlace.try_emplace(key, scene.markers.size());
      if (added) {
        map::Marker marker;
        marker.at = {map::IntoWindow(scene.view, at.longitude), -at.latitude};
        marker.doubted = doubted;
        scene.markers.push_back(std::move(marker));
      }
      // Taken only after the push, which may reallocate the vector and leave an earlier reference
      // dangling.
      map::Marker& marker = scene.markers[found->second];
      const int route = static_cast<int>(r);
      // A hop's second entry.
      if (!marker.details.empty() && marker.details.back().hop == hop.hop &&
          marker.details.back().route == route) {
        // The first entry's address and times stand for the hop. Only the marker's last detail is
        // compared, so this relies on a hop's entries following one another; an entry at another
        // place, or with other doubt, still gets a detail on that marker.
        continue;
      }
      // The same number can come in twice from two routes; HopNumbers drops the repeat in the
      // label, while the details keep both.
      marker.hops.push_back(hop.hop);
      map::MarkerHop detail{route, hop.hop, hop.address, Times(hop), hop.location,
                            hop.doubt ? hop.doubt->reason : text::Text(), {}};
      // Title reads the other fields of the detail, so it is built once they are filled.
      detail.title = Title(detail, several);
      marker.details.push_back(std::move(detail));
    }
  }
  // A second pass, because a marker's label and title need its hops from all the routes.
  for (std::size_t i = 0; i < scene.markers.size(); ++i) {
    map::Marker& marker = scene.markers[i];
    marker.label = HopNumbers(marker.hops);
    for (const map::MarkerHop& detail : marker.details) {
      if (!marker.title.empty()) marker.title += u"\n";
      marker.title += detail.title;
    }
    // Moved round the spot by the markers already there.
    const map::PixelPoint at = map::ToPixels(scene.view, marker.at);
    // Counts earlier markers by their true spots, not their nudged ones, so the third marker at
    // one spot counts two and gets a direction of its own.
    int stacked = 0;
    for (std::size_t j = 0; j < i; ++j) {
      const map::PixelPoint other = map::ToPixels(scene.view, scene.markers[j].at);
      if (std::hypot(other.x - at.x, other.y - at.y) < kStackedPixels) ++stacked;
    }
    if (stacked > 0) {
      // Quarter turns from the upper right, as y grows downwards: one earlier marker gives -0.785
      // (up right), two give 0.786 (down right), three 2.357 (down left), four 3.928 (up left).
      const double angle = -0.785 + 1.571 * (stacked - 1);
      // A marker's diameter and one pixel more, so the moved marker clears one drawn on the very
      // same spot.
      const double reach = 2 * map::kMarkerRadius + 1;
      marker.nudge = {reach * std::cos(angle), reach * std::sin(angle)};
    }
  }
}

bool Trusted(const model::RouteHop& hop) { return Located(hop) && !hop.doubt; }

// The path runs through the trusted hops in hop order, as the doubted ones cannot be where the
// data puts them: a stretch is solid between hops that follow one another, and dashed across
// hops without a trusted place (none, a doubted one, or no answer at all).
void AddArcs(map::Scene& scene, const model::Route& route, int routeIndex) {
  const model::RouteHop* previous = nullptr;
  for (const model::RouteHop& hop : route.hops) {
    if (!Trusted(hop)) continue;
    // Two entries of one hop are alternatives, not a step of the path, so no arc joins them.
    if (previous != nullptr && previous->hop != hop.hop) {
      const model::Coordinates& from = *previous->place->coordinates;
      const model::Coordinates& to = *hop.place->coordinates;
      if (!(from == to)) {
        // From hop 3 to hop 4 is solid; from 3 to 6 is dashed, since 4 and 5 gave no trusted
        // place.
        const bool dashed = hop.hop > previous->hop + 1;
        for (std::vector<map::Point>& piece :
             map::CutAtSeam(scene.view, map::GreatCircle(scene.view, from, to))) {
          // An arc cut at the seam becomes several pieces, which share the style, route and hop
          // numbers of the one stretch.
          scene.arcs.push_back({std::move(piece), dashed, routeIndex, previous->hop, hop.hop});
        }
      }
    }
    // Moves on even where no arc was drawn. With hops 3 and 4 at one place and 5 elsewhere, the
    // arc runs from 4 to 5 and is solid; left at 3, it would come out dashed.
    previous = &hop;
  }
}

// Leaves route, hop and marker to the caller. The contours can come back empty, which callers and
// later steps read as nothing to draw.
map::Area MakeArea(const map::View& view, const model::Bound& bound) {
  map::Area area;
  area.contours = map::CirclesIntersection(view, bound.area);
  area.box = map::ContoursBox(view, area.contours);
  return area;
}

// Finds the doubted marker that holds the hop, so AddMarkers must have run. Undoubted markers are
// passed over because another entry of the same hop may sit on one.
int MarkerOf(const map::Scene& scene, int route, int hop) {
  for (std::size_t i = 0; i < scene.markers.size(); ++i) {
    if (!scene.markers[i].doubted) continue;
    for (const map::MarkerHop& detail : scene.markers[i].details) {
      if (detail.route == route && detail.hop == hop) return static_cast<int>(i);
    }
  }
  return map::kNoMarker;
}

void AddAreas(map::Scene& scene, std::span<const model::Route> routes) {
  for (std::size_t r = 0; r < routes.size(); ++r) {
    int last = 0;
    for (const model::RouteHop& hop : routes[r].hops) {
      if (!hop.doubt || hop.doubt->bound.area.empty() || !Located(hop) || hop.hop == last) {
        continue;
      }
      // Set before the area is computed, so a hop gives at most one area, and a later entry is not
      // tried even if this one's circles have nothing in common.
      last = hop.hop;
      map::Area area = MakeArea(scene.view, hop.doubt->bound);
      if (area.contours.empty()) continue;
      area.route = static_cast<int>(r);
      area.hop = hop.hop;
      area.marker = MarkerOf(scene, area.route, hop.hop);
      scene.areas.push_back(std::move(area));
    }
  }
  // The start of a single trace, where its first hops bound it to a region: wider, it would say
  // no more than the continent does.
  if (routes.size() == 1 && routes[0].start && !routes[0].start->area.empty() &&
      routes[0].start->withinKilometres <= kStartAreaMostKilometres) {
    // Otherwise scene.start keeps its empty contours, by which the legend and the "Start" label
    // know to leave it out.
    scene.start = MakeArea(scene.view, *routes[0].start);
  }
}

// The box is as wide as its longest line, with extra for what stands beside the text. Two lines
// make it 2 * 16 + 6 = 38 high.
map::PixelRect PanelBox(const std::vector<text::Text>& lines, double left, double top,
                        double extra) {
  double width = 0;
  for (const text::Text& line : lines) {
    width = std::max(width, map::EstimatedTextWidth(line, map::kPanelFontPixels));
  }
  return {left, top, width + extra + 2 * kPanelPadding,
          kPanelLineHeight * static_cast<double>(lines.size()) + kPanelPadding};
}

// The legend names every style the picture draws, and those alone.
void AddLegend(map::Scene& scene) {
  bool hop = false, doubted = false, path = false, dashed = false;
  // The conditional picks which flag is set: a doubted marker sets doubted, another sets hop. The
  // arcs below work the same way.
  for (const map::Marker& marker : scene.markers) (marker.doubted ? doubted : hop) = true;
  for (const map::Arc& arc : scene.arcs) (arc.dashed ? dashed : path) = true;
  if (hop) scene.legend.push_back({map::LegendSwatch::Hop, u"Hop at its place"});
  if (doubted) {
    scene.legend.push_back({map::LegendSwatch::Doubted, u"Doubted: too far for its time"});
  }
  if (path) scene.legend.push_back({map::LegendSwatch::Path, u"Path between hops"});
  if (dashed) {
    scene.legend.push_back({map::LegendSwatch::Unplaced, u"Across unplaced or doubted hops"});
  }
  if (!scene.areas.empty()) {
    scene.legend.push_back({map::LegendSwatch::Area, u"Where a doubted hop can be"});
  }
  if (!scene.start.contours.empty()) {
    scene.legend.push_back({map::LegendSwatch::Start, u"Where the trace started"});
  }
}

text::Text Caption(const map::Scene& scene, std::span<const model::Route> routes) {
  // Markers come only from routes, so past this line there is at least one route and routes[0] may
  // be read.
  if (scene.markers.empty()) return u"No hop has a place yet";
  if (routes.size() == 1) {
    return routes[0].target.empty() ? text::Text(u"Route") : u"Route to " + routes[0].target;
  }
  const text::Text count = text::FromAscii(std::to_string(routes.size()));
  for (const model::Route& route : routes) {
    // One differing or empty target is enough to name none and give just the count.
    if (route.target != routes[0].target || route.target.empty()) return count + u" routes";
  }
  return count + u" routes to " + routes[0].target;
}

void AddPanels(map::Scene& scene, std::span<const model::Route> routes,
               text::TextView locationCredit) {
  const map::View& view = scene.view;
  // Reads the markers, arcs, areas and start, so all of them must be in the scene by now.
  AddLegend(scene);
  std::vector<text::Text> lines;
  for (const map::LegendItem& item : scene.legend) lines.push_back(item.text);
  if (!lines.empty()) {
    scene.legendBox = PanelBox(lines, kEdgeInset, 0, map::kLegendSwatchWidth + 6);
    // The box is anchored at the bottom, so its top can be set only once its height is known.
    scene.legendBox.top = view.height - kEdgeInset - scene.legendBox.height;
  }

  scene.credit = text::Text(u"Map: ") + map::kOutlineCredit;
  if (!locationCredit.empty()) scene.credit += u" \u00b7 Locations: " + text::Text(locationCredit);
  scene.creditBox = PanelBox({scene.credit}, 0, 0, 0);
  scene.creditBox.left = view.width - kEdgeInset - scene.creditBox.width;
  scene.creditBox.top = view.height - kEdgeInset - scene.creditBox.height;

  scene.caption = Caption(scene, routes);
  scene.captionBox = PanelBox({scene.caption}, kEdgeInset, kEdgeInset, 0);
}

// The first of the candidates inside the picture that overlaps nothing taken.
std::optional<map::PixelRect> FreeBox(const std::vector<map::PixelRect>& candidates,
                                      const map::PixelRect& picture,
                                      const std::vector<map::PixelRect>& taken) {
  // The order of the candidates is the order of preference; a box that merely fits better later on
  // is not looked for.
  for (const map::PixelRect& box : candidates) {
    if (!picture.Contains(box)) continue;
    bool free = true;
    for (const map::PixelRect& other : taken) {
      if (box.Intersects(other)) {
        free = false;
        break;
      }
    }
    if (free) return box;
  }
  return std::nullopt;
}

// Places labels greedily in marker order: each takes its first free spot and is never moved for a
// later one. The panels' boxes must be set before.
void PlaceLabels(map::Scene& scene) {
  const map::View& view = scene.view;
  const map::PixelRect picture{kEdgeInset, kEdgeInset, view.width - 2 * kEdgeInset,
                               view.height - 2 * kEdgeInset};
  std::vector<map::PixelRect> taken{scene.legendBox, scene.creditBox, scene.captionBox};
  std::vector<map::PixelPoint> centres;
  for (const map::Marker& marker : scene.markers) {
    const map::PixelPoint at = map::ToPixels(view, marker.at);
    // The nudge is in pixels, so it is added after the conversion and stays the same size at any
    // zoom.
    centres.push_back({at.x + marker.nudge.x, at.y + marker.nudge.y});
    constexpr double r = map::kMarkerRadius + 1;
    // All markers are taken before the first label is placed, so no label covers a marker that
    // comes later in the list.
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
      // The factor 0.7 is about the cosine of 45 degrees, so a corner box starts about as far from
      // the centre as a side one: with e = 10 it is 7 across and 7 down, 9.9 away.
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
    // Where none fits, the marker goes without: its hover still tells its hops.
    if (const std::optional<map::PixelRect> box = FreeBox(candidates, picture, taken)) {
      // Makes the labels after this one keep clear of it.
      taken.push_back(*box);
      scene.labels.push_back({static_cast<int>(i), *box, marker.label});
    }
  }
  // The start comes last, so the hops' labels have first choice of the room.
  if (scene.start.contours.empty()) return;
  // "Start" just outside its area, below, above or to a side, where no other label is.
  const map::PixelRect& around = scene.start.box;
  const text::Text start = u"Start";
  const double w = map::EstimatedTextWidth(start, map::kLabelFontPixels) + 2 * kLabelPadding;
  const double h = kLabelHeight, midX = around.left + around.width / 2 - w / 2;
  const double midY = around.top + around.height / 2 - h / 2;
  // The last candidate lies one label height below the area's middle, for an area so large that
  // the spots outside it fall off the picture.
  const std::vector<map::PixelRect> candidates{{midX, around.Bottom(), w, h},
                                               {midX, around.top - h, w, h},
                                               {around.Right(), midY, w, h},
                                               {around.left - w, midY, w, h},
                                               {midX, midY + h, w, h}};
  if (const std::optional<map::PixelRect> box = FreeBox(candidates, picture, taken)) {
    // Belongs to no marker, hence kNoMarker in place of an index.
    scene.startLabel = map::Label{map::kNoMarker, *box, start};
  }
}

}  // namespace

// Takes the hops in any order and with repeats: 9, 3, 8, 8, 10 sorts to 3, 8, 9, 10 and gives "3,
// 8-10". An empty list gives empty text.
text::Text HopNumbers(const std::vector<int>& hops) {
  std::vector<int> sorted = hops;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  text::Text numbers;
  // The loop has no step of its own: i jumps past the run that j has just measured.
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
  // Reached only by a kind outside the enumeration, which is shown like a timeout.
  return u"*";
}

map::Scene BuildScene(const model::Route& route, const map::View& view,
                      text::TextView locationCredit) {
  // A span over the caller's route, without a copy. Its size of one is what leaves route numbers
  // out of the titles and allows the start area.
  return BuildScene(std::span<const model::Route>(&route, 1), view, locationCredit);
}

map::Scene BuildScene(std::span<const model::Route> routes, const map::View& view,
                      text::TextView locationCredit) {
  map::Scene scene;
  // Set first, since the steps below read the view from the scene.
  scene.view = view;
  scene.outline = map::CountryOutline(map::DetailFor(view));
  AddGraticule(scene);
  AddMarkers(scene, routes);
  for (std::size_t r = 0; r < routes.size(); ++r) AddArcs(scene, routes[r], static_cast<int>(r));
  AddAreas(scene, routes);
  AddPanels(scene, routes, locationCredit);
  // Last, as it works round the finished panels and the nudged markers.
  PlaceLabels(scene);
  return scene;
}

}  // namespace route_map
