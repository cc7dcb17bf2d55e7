// The route map as one scene of plain data, which the window of each toolkit and the SVG writer
// paint as it stands: nothing here knows how it is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "map/geometry.h"
#include "map/outline.h"
#include "model/route.h"
#include "text/text.h"

namespace map {

// An sRGB colour.
struct Colour {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// The scene's colours, for a light or a dark desktop: painters choose one, the scene is the same.
struct Palette {
  Colour water, land, border, graticule, path, marker, markerRing, doubted, text, halo, panel,
      panelText, area, start;
};
// How much of the area's colour covers the map under it: light, so that the coasts show through.
constexpr double kAreaOpacity = 0.28;
constexpr double kStartOpacity = 0.16;
const Palette& PaletteFor(bool dark);

// A marker stands for every hop at one place; doubted hops of a place have a marker of their own.
struct MarkerHop {
  int route = 0;  // index of its route in a scene of several
  int hop = 0;
  text::Text address;
  text::Text times;     // "45 ms  44 ms  *"
  text::Text location;  // the whole location text of the list entry
  text::Text doubt;     // the reason, for a doubted hop
  text::Text title;     // all of the above as lines of text
};

struct Marker {
  Point at;                 // in the view's window of longitudes
  PixelPoint nudge;         // moved off a marker at the same spot, in pixels
  text::Text label;         // the hop numbers: "3", "8-11", "2, 5"
  std::vector<int> hops;    // in hop order
  std::vector<MarkerHop> details;
  bool doubted = false;
  text::Text title;         // everything known of its hops, for a tooltip and the SVG's <title>
};

// One piece of the path between two trusted hops (located, not doubted), cut where it crosses the
// view's seam, so that it never runs across the whole picture. A stretch that crosses it is two
// arcs of the same two hops.
struct Arc {
  std::vector<Point> points;
  bool dashed = false;  // across hops without a place, or with a doubted one
  int route = 0;        // index of its route in a scene of several
  int fromHop = 0, toHop = 0;
};

// Where a doubted hop can be, or where the trace started: the intersection of its bound's
// circles, as CirclesIntersection gives it. Its box, in pixels, is what a window repaints when it
// shades the area or stops.
struct Area {
  std::vector<Contour> contours;
  int route = 0;
  int hop = 0;      // the doubted hop; 0 for the start
  int marker = -1;  // index into Scene::markers of the doubted hop's marker; -1 for the start
  PixelRect box;
};

// A marker's label, placed in pixels where it overlaps no other label, marker or panel, inside
// the view.
struct Label {
  int marker = 0;  // index into Scene::markers
  PixelRect box;   // the text's box; the text is drawn left-aligned, centred in its height
  text::Text text;
};

enum class LegendSwatch { Hop, Doubted, Path, Unplaced, Area, Start };
struct LegendItem {
  LegendSwatch swatch;
  text::Text text;
};

// Text sizes in logical pixels; the painters scale them with the display.
constexpr double kLabelFontPixels = 12;
constexpr double kPanelFontPixels = 11;
constexpr double kMarkerRadius = 5;
constexpr double kLegendSwatchWidth = 22;

struct Scene {
  View view;
  const Outline* outline = nullptr;  // shared by every scene; none where the build had no data
  std::vector<std::vector<Point>> graticule;  // lines every 30 degrees inside the view
  std::vector<Arc> arcs;
  std::vector<Area> areas;  // one per doubted hop with a bound
  Area start;               // no contours where the start is not bound to a region
  std::vector<Marker> markers;
  std::vector<Label> labels;
  std::optional<Label> startLabel;  // "Start", beside its area where there is room
  std::vector<LegendItem> legend;
  PixelRect legendBox;  // bottom left; its items stacked one a line
  text::Text credit;
  PixelRect creditBox;  // bottom right
  text::Text caption;   // the route's target, or a note that nothing is located yet
  PixelRect captionBox;
};

// Which doubted hops' areas a picture shades: a document every one (kEveryArea), a window those of
// the marker hovered or selected (its index; kNoMarker for none).
inline constexpr int kEveryArea = -2;
inline constexpr int kNoMarker = -1;
inline bool Shaded(const Area& area, int shading) {
  return shading == kEveryArea || (shading >= 0 && area.marker == shading);
}

// The box in pixels around contours, as Area::box holds it.
PixelRect ContoursBox(const View& view, const std::vector<Contour>& contours);

// Where a window repaints when it shades the areas of another marker: the boxes of the areas one
// shading shades and the other does not.
std::vector<PixelRect> ShadingChanged(const Scene& scene, int before, int after);

// The two scenes paint the same picture: they differ at most in what a hover tells. A window
// repaints only for a scene that does not, as most changes of a route (a probe's time, a hop
// without a place) leave the picture as it was.
bool SameDrawing(const Scene& a, const Scene& b);

// Where the picture of after differs from that of before, in pixels of the picture: the boxes of
// the markers, arcs, labels and panels that one has and the other has not (the whole picture
// when the view moved). A window repaints only these, as a hop adds a marker and an arc to a
// picture that otherwise stays.
std::vector<PixelRect> ChangedAreas(const Scene& before, const Scene& after);

// The index of the marker under a point of the picture, or -1.
int MarkerAt(const Scene& scene, PixelPoint at);

// Every ring of the outline that shows in the view, with the shift of whole turns that puts it
// there (a ring may show twice, at both edges of a view of the whole world).
template <class Visit>
void ForEachVisibleRing(const Scene& scene, Visit visit) {
  if (scene.outline == nullptr) return;
  const Rect& area = scene.view.area;
  for (const Ring& ring : scene.outline->rings) {
    for (double shift = -720; shift <= 720; shift += 360) {
      // A ring that only touches the view's edge shows nothing.
      if (ring.bounds.left + shift >= area.Right() || ring.bounds.Right() + shift <= area.left) {
        continue;
      }
      if (ring.bounds.top >= area.Bottom() || ring.bounds.Bottom() <= area.top) continue;
      visit(ring, shift);
    }
  }
}

// Estimated width of a text in the label font: the scene is laid out before any font is known.
double EstimatedTextWidth(text::TextView value, double fontPixels);

}  // namespace map

namespace map {

// Builds the scene of a route for a view: the front ends get it from the program, which builds it
// from the route, and call it again whenever the route or the view changes.
using SceneBuilder = std::function<Scene(const model::Route& route, const View& view)>;

// The view that fits a route's located hops in a picture of that size (the whole world while
// none is located); FitRoutes those of several routes at once.
View FitRoute(const model::Route& route, double width, double height);
View FitRoutes(std::span<const model::Route> routes, double width, double height);

// The view a window that follows the route keeps as a hop comes: the one it has while every
// located hop lies well inside it and it is not much wider than they need, else the fitted one.
// So the map moves only for a place that needs room, not with each hop.
View FollowRoute(const View& current, const model::Route& route, double width, double height);

// A window's map takes the route the list's builder gives, which mostly tells again of the one
// shown: false for that one, with nothing changed. An emptied route starts another trace, so the
// view the user chose and the markers hovered and selected are forgotten with the old one.
bool TakeRoute(const model::Route& route, model::Route& shown, bool& viewChosen, int& hovered,
               int& selected);

// A window's map takes the scene built anew for its route and view in place of shown; returns
// where the window repaints (ChangedAreas). A marker hovered or selected that the new scene has
// no more is forgotten.
std::vector<PixelRect> TakeScene(Scene& shown, Scene scene, int& hovered, int& selected);

}  // namespace map
