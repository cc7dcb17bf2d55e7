// Map coordinates, views and great-circle paths.
#include "map/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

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

namespace map {

namespace {

// Across the grid the intersection is traced on, in its longer direction: fine enough that a
// circle of a few hundred km stays round, coarse enough that a scene of many doubted hops is
// built in a few milliseconds.
constexpr int kAreaCells = 192;

// The longitudes and latitudes a circle reaches, in the view's window; all of them where it
// covers a pole or crosses the window's seam.
Rect CircleBox(const View& view, const model::AreaCircle& circle, double radians) {
  const double west = view.CentreX() - 180;
  const double reach = radians / kRadians;
  const double lat = circle.centre.latitude;
  double north = lat + reach, south = lat - reach;
  const double cosLat = std::cos(lat * kRadians);
  const bool pole = north >= 90 || south <= -90 || std::sin(radians) >= cosLat;
  north = std::min(north, 90.0);
  south = std::max(south, -90.0);
  if (pole || reach >= 90) return {west, -north, 360, north - south};
  const double across = std::asin(std::sin(radians) / cosLat) / kRadians;
  const double x = IntoWindow(view, circle.centre.longitude);
  if (x - across < west || x + across > west + 360) return {west, -north, 360, north - south};
  return {x - across, -north, 2 * across, north - south};
}

}  // namespace

std::vector<Contour> CirclesIntersection(const View& view,
                                         std::span<const model::AreaCircle> circles) {
  struct Cap {
    Vector3 centre;
    double cosRadius;
  };
  std::vector<Cap> caps;
  const model::AreaCircle* tightest = nullptr;
  double tightestRadians = std::numbers::pi;
  for (const model::AreaCircle& circle : circles) {
    const double radians = std::max(0.0, circle.radiusKilometres) / kEarthRadiusKm;
    if (radians >= std::numbers::pi) continue;  // the whole Earth
    caps.push_back({ToVector(circle.centre), std::cos(radians)});
    if (radians < tightestRadians) {
      tightestRadians = radians;
      tightest = &circle;
    }
  }
  const double west = view.CentreX() - 180;
  // The region lies inside its tightest circle: the grid covers that circle's box only.
  const Rect box = tightest != nullptr ? CircleBox(view, *tightest, tightestRadians)
                                       : Rect{west, -90, 360, 180};
  const double step = std::max(box.width, box.height) / kAreaCells;
  if (!(step > 0)) return {};
  const int columns = std::max(1, static_cast<int>(std::ceil(box.width / step)));
  const int rows = std::max(1, static_cast<int>(std::ceil(box.height / step)));
  const double stepX = box.width / columns, stepY = box.height / rows;
  // How far inside every circle each node of the grid is (above zero: inside all of them), in the
  // dot product's terms, which vary smoothly enough to place the boundary between two nodes.
  const auto nodeX = [&](int i) { return box.left + i * stepX; };
  const auto nodeY = [&](int j) { return box.top + j * stepY; };
  std::vector<double> cosX(columns + 1), sinX(columns + 1);
  for (int i = 0; i <= columns; ++i) {
    cosX[i] = std::cos(nodeX(i) * kRadians);
    sinX[i] = std::sin(nodeX(i) * kRadians);
  }
  std::vector<double> field(static_cast<std::size_t>(columns + 1) * (rows + 1));
  for (int j = 0; j <= rows; ++j) {
    const double lat = -nodeY(j) * kRadians;
    const double cosLat = std::cos(lat), z = std::sin(lat);
    for (int i = 0; i <= columns; ++i) {
      const double x = cosLat * cosX[i], y = cosLat * sinX[i];
      double least = 1;
      for (const Cap& cap : caps) {
        least = std::min(least, x * cap.centre.x + y * cap.centre.y + z * cap.centre.z -
                                    cap.cosRadius);
      }
      field[static_cast<std::size_t>(j) * (columns + 1) + i] = least;
    }
  }
  // Beyond the grid is outside, so that every boundary closes; the points it puts there are
  // brought back onto the grid's edge, which is the window's seam or a pole where the region
  // reaches it.
  const auto value = [&](int i, int j) {
    if (i < 0 || j < 0 || i > columns || j > rows) return -1.0;
    return field[static_cast<std::size_t>(j) * (columns + 1) + i];
  };
  // A crossing is named by its edge: horizontal edges (i, j)-(i+1, j) even, vertical ones
  // (i, j)-(i, j+1) odd, over the grid grown by one node each side.
  const long long wide = columns + 3;
  const auto horizontal = [&](int i, int j) { return ((j + 1) * wide + (i + 1)) * 2; };
  const auto vertical = [&](int i, int j) { return ((j + 1) * wide + (i + 1)) * 2 + 1; };
  const auto crossing = [&](long long key) {
    const bool across = key % 2 == 0;
    const long long cell = key / 2;
    const int i = static_cast<int>(cell % wide) - 1, j = static_cast<int>(cell / wide) - 1;
    const int i2 = across ? i + 1 : i, j2 = across ? j : j + 1;
    const double a = value(i, j), b = value(i2, j2);
    const double t = a / (a - b);
    const double x = nodeX(i) + (nodeX(i2) - nodeX(i)) * t;
    const double y = nodeY(j) + (nodeY(j2) - nodeY(j)) * t;
    return Point{std::clamp(x, box.left, box.Right()), std::clamp(y, box.top, box.Bottom())};
  };
  // Each crossing joins the two cells beside it: its two neighbours along the boundary.
  std::map<long long, std::array<long long, 2>> links;
  const auto link = [&](long long a, long long b) {
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      auto [found, added] = links.try_emplace(from, std::array<long long, 2>{to, -1});
      if (!added) found->second[1] = to;
    }
  };
  for (int j = -1; j <= rows; ++j) {
    for (int i = -1; i <= columns; ++i) {
      const double a = value(i, j), b = value(i + 1, j), c = value(i + 1, j + 1),
                   d = value(i, j + 1);
      const int inside = (a > 0) | (b > 0) << 1 | (c > 0) << 2 | (d > 0) << 3;
      if (inside == 0 || inside == 15) continue;
      const long long top = horizontal(i, j), right = vertical(i + 1, j),
                      bottom = horizontal(i, j + 1), left = vertical(i, j);
      if (inside == 5 || inside == 10) {
        // A saddle: the corners unlike the cell's middle are cut off.
        const bool middle = (a + b + c + d) / 4 > 0;
        if ((inside == 5) == middle) {
          link(top, right);
          link(bottom, left);
        } else {
          link(top, left);
          link(right, bottom);
        }
        continue;
      }
      std::array<long long, 2> ends{};
      int found = 0;
      if ((a > 0) != (b > 0)) ends[found++] = top;
      if ((b > 0) != (c > 0)) ends[found++] = right;
      if ((d > 0) != (c > 0)) ends[found++] = bottom;
      if ((a > 0) != (d > 0)) ends[found++] = left;
      link(ends[0], ends[1]);
    }
  }
  std::vector<Contour> contours;
  while (!links.empty()) {
    const long long first = links.begin()->first;
    long long previous = -1, at = first;
    Contour contour;
    while (true) {
      const auto found = links.find(at);
      if (found == links.end()) break;
      const Point p = crossing(at);
      if (contour.empty() || !(contour.back() == p)) contour.push_back(p);
      const std::array<long long, 2> next = found->second;
      links.erase(found);
      const long long to = next[0] != previous ? next[0] : next[1];
      previous = at;
      at = to;
      if (at == first || at < 0) break;
    }
    if (contour.size() >= 3) contours.push_back(std::move(contour));
  }
  return contours;
}

bool InsideContours(const std::vector<Contour>& contours, Point at) {
  bool inside = false;
  for (const Contour& contour : contours) {
    for (std::size_t i = 0, j = contour.size() - 1; i < contour.size(); j = i++) {
      const Point& a = contour[i];
      const Point& b = contour[j];
      if ((a.y > at.y) != (b.y > at.y) && at.x < (b.x - a.x) * (at.y - a.y) / (b.y - a.y) + a.x) {
        inside = !inside;
      }
    }
  }
  return inside;
}

}  // namespace map
