// What every painter of the scene shares: its colours, the marker under the pointer, text widths.
#include "map/scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace map {

// Both palettes are built once and returned by reference, so the result stays valid while the
// program runs. The colours are given by position in the order of Palette's fields: a field added
// in the middle there needs its colour at the same place in both.
const Palette& PaletteFor(bool dark) {
  // The doubted colour stays apart from the path's in both, the text keeps its contrast against
  // the water it mostly lies on, and the areas' colours stand apart from land, water and path.
  static const Palette light{
      {0xdd, 0xe8, 0xf0}, {0xf4, 0xf1, 0xe8}, {0xa8, 0xa4, 0x9a}, {0xc4, 0xd3, 0xde},
      {0x1f, 0x5f, 0xbf}, {0x1f, 0x5f, 0xbf}, {0xff, 0xff, 0xff}, {0x9a, 0x8a, 0x80},
      {0x1a, 0x1a, 0x1a}, {0xff, 0xff, 0xff}, {0xff, 0xff, 0xff}, {0x30, 0x30, 0x30},
      {0xe0, 0x6a, 0x1b}, {0x2e, 0x8b, 0x3e}};
  static const Palette dark_{
      {0x14, 0x1c, 0x26}, {0x2c, 0x33, 0x3b}, {0x5a, 0x63, 0x6d}, {0x25, 0x30, 0x3c},
      {0x5c, 0xa8, 0xff}, {0x5c, 0xa8, 0xff}, {0x14, 0x1c, 0x26}, {0x9a, 0x94, 0x90},
      {0xee, 0xee, 0xee}, {0x14, 0x1c, 0x26}, {0x22, 0x28, 0x30}, {0xdd, 0xdd, 0xdd},
      {0xff, 0x9a, 0x4d}, {0x6f, 0xcf, 0x7f}};
  return dark ? dark_ : light;
}

namespace {

// The box around the points in pixels, widened by the margin on every side: points at x 10 and 30
// with a margin of 3 give left 7 and width 26. It needs at least one point, since with none the
// starting extremes would remain and make the size negative.
PixelRect Around(const View& view, const std::vector<Point>& points, double margin) {
  double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
  for (const Point& point : points) {
    const PixelPoint p = ToPixels(view, point);
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
  }
  return {left - margin, top - margin, right - left + 2 * margin, bottom - top + 2 * margin};
}

PixelRect MarkerBox(const View& view, const Marker& marker) {
  const PixelPoint c = ToPixels(view, marker.at);
  // Two pixels more than the marker's radius, so the box is 14 pixels square about the nudged
  // centre.
  constexpr double r = kMarkerRadius + 2;
  return {c.x + marker.nudge.x - r, c.y + marker.nudge.y - r, 2 * r, 2 * r};
}

// The route and hop numbers are left out, as they alone do not call for a repaint.
bool SameArc(const Arc& a, const Arc& b) { return a.dashed == b.dashed && a.points == b.points; }

// The marker counts because Shaded picks areas by it: the same contours under another marker
// answer to another hover. The box needs no test of its own, as ChangedAreas gets here only when
// both views are equal.
bool SameArea(const Area& a, const Area& b) {
  return a.marker == b.marker && a.contours == b.contours;
}

// The halo reaches a pixel past a label's box.
PixelRect Grown(PixelRect box) {
  return PixelRect{box.left - 2, box.top - 2, box.width + 4, box.height + 4};
}

// Titles and hop details are left out, so a new probe time alone does not repaint the marker. The
// label's text is compared with the scene's labels instead.
bool SameMarker(const Marker& a, const Marker& b) {
  return a.at == b.at && a.nudge == b.nudge && a.doubted == b.doubted;
}

bool SameLegend(const Scene& a, const Scene& b) {
  if (a.legend.size() != b.legend.size() || !(a.legendBox == b.legendBox)) return false;
  for (std::size_t i = 0; i < a.legend.size(); ++i) {
    if (a.legend[i].swatch != b.legend[i].swatch || a.legend[i].text != b.legend[i].text) {
      return false;
    }
  }
  return true;
}

}  // namespace

// An empty result means that nothing differs, which SameDrawing relies on. The boxes may overlap
// and are not merged.
std::vector<PixelRect> ChangedAreas(const Scene& before, const Scene& after) {
  const View& view = after.view;
  // Past this point both scenes have the same view, so one view converts the points of either to
  // pixels. The outline is compared by address, as scenes share it.
  if (!(before.view == after.view) || before.outline != after.outline) {
    return {{0, 0, view.width, view.height}};
  }
  std::vector<PixelRect> areas;
  // Item by item: one that differs, or that only one of them has, is repainted where either
  // scene has it.
  constexpr double kPenMargin = 3;
  // Items are paired by index. With three arcs before and the same three plus one after, only the
  // fourth adds a box; an item inserted at the front would make the later pairs differ too.
  for (std::size_t i = 0; i < std::max(before.arcs.size(), after.arcs.size()); ++i) {
    const bool inBefore = i < before.arcs.size(), inAfter = i < after.arcs.size();
    if (inBefore && inAfter && SameArc(before.arcs[i], after.arcs[i])) continue;
    if (inBefore) areas.push_back(Around(view, before.arcs[i].points, kPenMargin));
    if (inAfter) areas.push_back(Around(view, after.arcs[i].points, kPenMargin));
  }
  for (std::size_t i = 0; i < std::max(before.markers.size(), after.markers.size()); ++i) {
    const bool inBefore = i < before.markers.size(), inAfter = i < after.markers.size();
    if (inBefore && inAfter && SameMarker(before.markers[i], after.markers[i])) continue;
    if (inBefore) areas.push_back(MarkerBox(view, before.markers[i]));
    if (inAfter) areas.push_back(MarkerBox(view, after.markers[i]));
  }
  // Label boxes are already in pixels, so they only grow by the halo.
  for (std::size_t i = 0; i < std::max(before.labels.size(), after.labels.size()); ++i) {
    const bool inBefore = i < before.labels.size(), inAfter = i < after.labels.size();
    if (inBefore && inAfter && before.labels[i].box == after.labels[i].box &&
        before.labels[i].text == after.labels[i].text) {
      continue;
    }
    if (inBefore) areas.push_back(Grown(before.labels[i].box));
    if (inAfter) areas.push_back(Grown(after.labels[i].box));
  }
  for (std::size_t i = 0; i < std::max(before.areas.size(), after.areas.size()); ++i) {
    const bool inBefore = i < before.areas.size(), inAfter = i < after.areas.size();
    if (inBefore && inAfter && SameArea(before.areas[i], after.areas[i])) continue;
    if (inBefore) areas.push_back(before.areas[i].box);
    if (inAfter) areas.push_back(after.areas[i].box);
  }
  if (!SameArea(before.start, after.start)) {
    areas.push_back(before.start.box);
    areas.push_back(after.start.box);
  }
  // A missing label counts as the zero rectangle, so a label that appears or goes shows up as a
  // change of box.
  const auto startLabelBox = [](const Scene& scene) {
    return scene.startLabel ? Grown(scene.startLabel->box) : PixelRect{};
  };
  if (!(startLabelBox(before) == startLabelBox(after))) {
    areas.push_back(startLabelBox(before));
    areas.push_back(startLabelBox(after));
  }
  // Both boxes are needed for a panel that moves or shrinks: the old one to clear what was there,
  // the new one to paint it.
  if (!SameLegend(before, after)) {
    areas.push_back(before.legendBox);
    areas.push_back(after.legendBox);
  }
  if (before.caption != after.caption || !(before.captionBox == after.captionBox)) {
    areas.push_back(before.captionBox);
    areas.push_back(after.captionBox);
  }
  if (before.credit != after.credit || !(before.creditBox == after.creditBox)) {
    areas.push_back(before.creditBox);
    areas.push_back(after.creditBox);
  }
  return areas;
}

// Anything new that a scene draws has to be compared in ChangedAreas, or it will not count here
// either.
bool SameDrawing(const Scene& a, const Scene& b) { return ChangedAreas(a, b).empty(); }

std::vector<PixelRect> ShadingChanged(const Scene& scene, int before, int after) {
  std::vector<PixelRect> boxes;
  if (before == after) return boxes;
  for (const Area& area : scene.areas) {
    // Going from marker 2 to marker 3 gives the areas of both; going from none to marker 2 gives
    // only those of 2. An area shaded both times is left alone.
    if (Shaded(area, before) != Shaded(area, after)) boxes.push_back(area.box);
  }
  return boxes;
}

PixelRect ContoursBox(const View& view, const std::vector<Contour>& contours) {
  std::vector<Point> all;
  for (const Contour& contour : contours) all.insert(all.end(), contour.begin(), contour.end());
  // Around cannot take an empty list, so no contours give a box of zero size.
  if (all.empty()) return {};
  return Around(view, all, 1);
}

int MarkerAt(const Scene& scene, PixelPoint at) {
  // The nearest within reach, so that a pointer between two close markers takes the one it is on.
  constexpr double kReach = kMarkerRadius + 3;
  int best = -1;
  // Starting at the reach makes one comparison do both jobs: a marker farther than 8 pixels never
  // qualifies, and each one accepted narrows the search. At equal distances the later marker wins.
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

// Adds a width in ems for each UTF-16 unit and scales the sum by the font size: "10 ms" at 12
// pixels is 0.6 + 0.6 + 0.33 + 0.85 + 0.6 = 2.98 ems, or 35.76 pixels. A character outside the
// basic plane has two units and counts as 2 ems.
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
  // The span refers to the caller's route itself, so no route is copied.
  return FitRoutes(std::span<const model::Route>(&route, 1), width, height);
}

View FitRoutes(std::span<const model::Route> routes, double width, double height) {
  std::vector<model::Coordinates> places;
  for (const model::Route& route : routes) {
    for (const model::RouteHop& hop : route.hops) {
      // Hops without coordinates are passed over; if no hop has them, FitView gets an empty list
      // and shows the whole world.
      if (hop.place && hop.place->coordinates) places.push_back(*hop.place->coordinates);
    }
  }
  return FitView(places, width, height);
}

View FollowRoute(const View& current, const model::Route& route, double width, double height) {
  const View fitted = FitRoute(route, width, height);
  // A view made for another picture size is not kept, even if its hops still lie inside.
  if (current.width != width || current.height != height) return fitted;
  // Inside the middle of the view: a tenth of it off each edge.
  const double insetX = current.area.width / 10, insetY = current.area.height / 10;
  bool any = false;
  for (const model::RouteHop& hop : route.hops) {
    if (!hop.place || !hop.place->coordinates) continue;
    any = true;
    const model::Coordinates& at = *hop.place->coordinates;
    // The shift makes the longitude comparable with the area's edges: in a view centred on 180, a
    // place at -170 is tested as 190. The latitude is negated because map y grows southwards.
    const double x = IntoWindow(current, at.longitude), y = -at.latitude;
    if (x < current.area.left + insetX || x > current.area.Right() - insetX ||
        y < current.area.top + insetY || y > current.area.Bottom() - insetY) {
      return fitted;
    }
  }
  // Without a located hop the loop has tested nothing, so the current view is not kept on its
  // account.
  if (!any) return fitted;
  // Zooms in only when the hops need less than half the present width: from 100 degrees, a fit of
  // 40 is taken and one of 60 is not. The gap keeps small changes of the fit from moving the map.
  return fitted.area.width < current.area.width / 2 ? fitted : current;
}

bool TakeRoute(const model::Route& route, model::Route& shown, bool& viewChosen, int& hovered,
               int& selected) {
  // Tested first, so a repeat of the shown route, even an empty one, leaves the chosen view and
  // the markers untouched.
  if (route == shown) return false;
  if (route.hops.empty()) {
    viewChosen = false;
    hovered = selected = kNoMarker;
  }
  shown = route;
  return true;
}

std::vector<PixelRect> TakeScene(Scene& shown, Scene scene, int& hovered, int& selected) {
  // The comparison has to come before the move, which overwrites the old scene and empties the new
  // one.
  std::vector<PixelRect> changed = ChangedAreas(shown, scene);
  shown = std::move(scene);
  // Markers only come as a route grows, so an index stays its marker while there is one.
  const int markers = static_cast<int>(shown.markers.size());
  if (hovered >= markers) hovered = kNoMarker;
  if (selected >= markers) selected = kNoMarker;
  return changed;
}

}  // namespace map
