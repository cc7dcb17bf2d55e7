// Map coordinates, the view of the map in pixels, and great-circle paths between places.
#pragma once

#include <span>
#include <vector>

#include "model/place.h"
#include "model/route.h"

namespace map {

// Map coordinates in degrees, an equirectangular projection: x is the longitude east and y the
// latitude south (minus the latitude), so that y grows down the picture as pixels do. x is not
// kept to -180..180: a view across the 180th meridian takes its longitudes as whole turns shift
// them, and a path that crosses it goes on past it.
struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Logical pixels of the picture, from its top-left corner.
struct PixelPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct Rect {
  double left = 0, top = 0, width = 0, height = 0;
  double Right() const { return left + width; }
  double Bottom() const { return top + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct PixelRect {
  double left = 0, top = 0, width = 0, height = 0;
  double Right() const { return left + width; }
  double Bottom() const { return top + height; }
  bool Intersects(const PixelRect& other) const {
    return left < other.Right() && other.left < Right() && top < other.Bottom() &&
           other.top < Bottom();
  }
  bool Contains(const PixelRect& other) const {
    return other.left >= left && other.top >= top && other.Right() <= Right() &&
           other.Bottom() <= Bottom();
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

Point Project(const model::Coordinates& at);
model::Coordinates Unproject(Point at);  // the longitude brought back to -180..180

// What part of the map a picture of so many pixels shows. The area has the picture's aspect, so
// that a degree is as long across as down.
struct View {
  Rect area{-180, -90, 360, 180};
  double width = 1280;  // logical pixels
  double height = 800;
  double Scale() const { return width / area.width; }  // pixels per degree
  double CentreX() const { return area.left + area.width / 2; }
  friend bool operator==(const View&, const View&) = default;
};

PixelPoint ToPixels(const View& view, Point at);
Point ToMap(const View& view, PixelPoint at);

// The whole world in a picture of that size.
View WorldView(double width, double height);

// The smallest view that holds every place with a margin, taking the 180th meridian as no edge
// (a route from Asia to America is shown across the Pacific); the whole world when none is given.
View FitView(const std::vector<model::Coordinates>& places, double width, double height);

// The same part of the map, centred where it was, in a picture of another size.
View Resized(const View& view, double width, double height);

// Zoomed by factor (above 1 is closer) about a point of the picture, which stays where it is.
View ZoomedAbout(const View& view, PixelPoint at, double factor);

// Moved so that the map follows the pointer by so many pixels.
View Panned(const View& view, double dx, double dy);

// The longitude shifted by whole turns into the view's window, centre - 180 to centre + 180.
double IntoWindow(const View& view, double longitude);

// Great-circle distance in km on a sphere of the Earth's mean radius.
double DistanceKm(const model::Coordinates& a, const model::Coordinates& b);

// The shorter great-circle path from a to b as map points every few degrees, starting at a's
// longitude shifted into the view's window and running on without a jump of longitude.
std::vector<Point> GreatCircle(const View& view, const model::Coordinates& a,
                               const model::Coordinates& b);

// A path of map points in pieces, cut where it crosses the view's seam (the meridian half a turn
// from the view's centre) and the remainder shifted a whole turn, so that each piece lies in the
// view's window and none crosses the picture.
std::vector<std::vector<Point>> CutAtSeam(const View& view, const std::vector<Point>& path);

// The part of the Earth inside every circle at once, as contours of map points in the view's
// window of longitudes: cut at its seam as the arcs are, and along the map's top or bottom edge
// where it covers a pole. They are filled even-odd, as a region may hold a hole (inside a circle
// of more than half the Earth and outside another). None where the circles share no point; a
// circle that reaches round the whole Earth leaves the others as they are.
using Contour = std::vector<Point>;
std::vector<Contour> CirclesIntersection(const View& view,
                                         std::span<const model::AreaCircle> circles);

// Whether a map point lies inside contours filled even-odd.
bool InsideContours(const std::vector<Contour>& contours, Point at);

}  // namespace map
