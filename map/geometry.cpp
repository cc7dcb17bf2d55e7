// Map coordinates, views and great-circle paths.
#include "map/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace map {

namespace {

constexpr double kEarthRadiusKm = 6371.0088;
constexpr double kRadians = std::numbers::pi / 180;
// How closely a view may show the map, and how far out: a city, or a little more than the world.
constexpr double kNarrowestDegrees = 0.5;
constexpr double kWidestDegrees = 540;
// Between the points of a drawn great circle.
constexpr double kStepDegrees = 1.5;

struct Vector3 {
  double x, y, z;
};

Vector3 ToVector(const model::Coordinates& at) {
  const double lat = at.latitude * kRadians, lon = at.longitude * kRadians;
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

model::Coordinates FromVector(const Vector3& v) {
  return {std::atan2(v.z, std::hypot(v.x, v.y)) / kRadians, std::atan2(v.y, v.x) / kRadians};
}

double Wrap180(double longitude) {
  double wrapped = std::fmod(longitude + 180, 360);
  if (wrapped < 0) wrapped += 360;
  return wrapped - 180;
}

// The area given its width, centred where it was, with the picture's aspect; kept from reaching
// far past the poles, where there is nothing to see.
View Shaped(double centreX, double centreY, double areaWidth, double width, double height) {
  View view;
  view.width = std::max(width, 1.0);
  view.height = std::max(height, 1.0);
  areaWidth = std::clamp(areaWidth, kNarrowestDegrees, kWidestDegrees);
  const double areaHeight = areaWidth * view.height / view.width;
  double top = centreY - areaHeight / 2;
  if (areaHeight >= 180) {
    top = -areaHeight / 2;
  } else {
    top = std::clamp(top, -90.0, 90.0 - areaHeight);
  }
  view.area = {centreX - areaWidth / 2, top, areaWidth, areaHeight};
  return view;
}

}  // namespace

Point Project(const model::Coordinates& at) { return {at.longitude, -at.latitude}; }

model::Coordinates Unproject(Point at) { return {-at.y, Wrap180(at.x)}; }

PixelPoint ToPixels(const View& view, Point at) {
  const double scale = view.Scale();
  return {(at.x - view.area.left) * scale, (at.y - view.area.top) * scale};
}

Point ToMap(const View& view, PixelPoint at) {
  const double scale = view.Scale();
  return {view.area.left + at.x / scale, view.area.top + at.y / scale};
}

View WorldView(double width, double height) {
  // The whole world fits across and down.
  const double areaWidth = std::max(360.0, 180.0 * std::max(width, 1.0) / std::max(height, 1.0));
  return Shaped(0, 0, areaWidth, width, height);
}

View FitView(const std::vector<model::Coordinates>& places, double width, double height) {
  if (places.empty()) return WorldView(width, height);
  // The longitudes on a circle: the view spans all but the widest gap between neighbours.
  std::vector<double> longitudes;
  for (const model::Coordinates& place : places) longitudes.push_back(Wrap180(place.longitude));
  std::sort(longitudes.begin(), longitudes.end());
  double west = longitudes.front(), span = longitudes.back() - longitudes.front();
  for (std::size_t i = 1; i < longitudes.size(); ++i) {
    const double gap = longitudes[i] - longitudes[i - 1];
    if (360 - gap < span) {
      span = 360 - gap;
      west = longitudes[i];
    }
  }
  double north = -90, south = 90;
  for (const model::Coordinates& place : places) {
    north = std::max(north, place.latitude);
    south = std::min(south, place.latitude);
  }
  // A margin around the places, more than a marker's label needs; a lone place shows its region.
  constexpr double kMarginShare = 0.15, kLeastSpan = 20;
  const double spanX = std::max(span * (1 + 2 * kMarginShare), kLeastSpan);
  const double spanY = std::max((north - south) * (1 + 2 * kMarginShare), kLeastSpan / 2);
  const double aspect = std::max(width, 1.0) / std::max(height, 1.0);
  const double areaWidth = std::min(std::max(spanX, spanY * aspect), 360.0 * 1.0);
  return Shaped(west + span / 2, -(north + south) / 2, areaWidth, width, height);
}

View Resized(const View& view, double width, double height) {
  // The scale stays, so a larger window shows more of the map rather than a larger one.
  const double areaWidth = view.area.width * std::max(width, 1.0) / view.width;
  return Shaped(view.CentreX(), view.area.top + view.area.height / 2, areaWidth, width, height);
}

View ZoomedAbout(const View& view, PixelPoint at, double factor) {
  const Point fixed = ToMap(view, at);
  const double areaWidth =
      std::clamp(view.area.width / factor, kNarrowestDegrees, kWidestDegrees);
  const double scale = view.width / areaWidth;
  const double left = fixed.x - at.x / scale, top = fixed.y - at.y / scale;
  const double areaHeight = areaWidth * view.height / view.width;
  View zoomed = Shaped(left + areaWidth / 2, top + areaHeight / 2, areaWidth, view.width,
                       view.height);
  return zoomed;
}

View Panned(const View& view, double dx, double dy) {
  const double scale = view.Scale();
  return Shaped(view.CentreX() - dx / scale, view.area.top + view.area.height / 2 - dy / scale,
                view.area.width, view.width, view.height);
}

double IntoWindow(const View& view, double longitude) {
  const double centre = view.CentreX();
  return centre + Wrap180(longitude - centre);
}

double DistanceKm(const model::Coordinates& a, const model::Coordinates& b) {
  // The haversine form stays accurate for places close together.
  const double dLat = (b.latitude - a.latitude) * kRadians;
  const double dLon = (b.longitude - a.longitude) * kRadians;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(a.latitude * kRadians) *
                                                                 std::cos(b.latitude * kRadians) *
                                                                 std::sin(dLon / 2) *
                                                                 std::sin(dLon / 2);
  return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

std::vector<Point> GreatCircle(const View& view, const model::Coordinates& a,
                               const model::Coordinates& b) {
  const Vector3 u = ToVector(a), v = ToVector(b);
  const double dot = std::clamp(u.x * v.x + u.y * v.y + u.z * v.z, -1.0, 1.0);
  const double angle = std::acos(dot);
  const int steps = std::max(1, static_cast<int>(std::ceil(angle / kRadians / kStepDegrees)));
  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(steps) + 1);
  double previous = IntoWindow(view, a.longitude);
  points.push_back({previous, -a.latitude});
  const double sine = std::sin(angle);
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    model::Coordinates at;
    if (sine < 1e-9) {
      // The same place, or the far side of the Earth, where every great circle is as short: the
      // plain line between them stands for the path.
      at = {a.latitude + (b.latitude - a.latitude) * t,
            a.longitude + Wrap180(b.longitude - a.longitude) * t};
    } else {
      const double p = std::sin((1 - t) * angle) / sine, q = std::sin(t * angle) / sine;
      at = FromVector({p * u.x + q * v.x, p * u.y + q * v.y, p * u.z + q * v.z});
    }
    // On from the point before, never a jump of a whole turn.
    const double x = previous + Wrap180(at.longitude - previous);
    points.push_back({x, -at.latitude});
    previous = x;
  }
  return points;
}

std::vector<std::vector<Point>> CutAtSeam(const View& view, const std::vector<Point>& path) {
  std::vector<std::vector<Point>> pieces;
  if (path.empty()) return pieces;
  const double west = view.CentreX() - 180, east = view.CentreX() + 180;
  // Which turn each point lies in: 0 inside the window, -1 west of it, 1 east of it.
  auto turn = [&](double x) { return static_cast<int>(std::floor((x - west) / 360)); };
  std::vector<Point> piece;
  int current = turn(path.front().x);
  piece.push_back({path.front().x - 360.0 * current, path.front().y});
  for (std::size_t i = 1; i < path.size(); ++i) {
    const Point& from = path[i - 1];
    const Point& to = path[i];
    const int next = turn(to.x);
    if (next != current) {
      // Where the segment meets the seam between the two turns.
      const double seam = next > current ? east + 360.0 * current : west + 360.0 * current;
      const double t = (seam - from.x) / (to.x - from.x);
      const double y = from.y + (to.y - from.y) * t;
      piece.push_back({seam - 360.0 * current, y});
      pieces.push_back(std::move(piece));
      piece.clear();
      current = next;
      piece.push_back({seam - 360.0 * current, y});
    }
    piece.push_back({to.x - 360.0 * current, to.y});
  }
  pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace map
