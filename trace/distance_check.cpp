// The distance check: the largest set of hops whose places the round-trip times allow together.
#include "trace/distance_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <string>
#include <vector>

#include "text/text.h"

namespace trace {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Points computed on an edge lie on it only to rounding; this much (about 6 mm) counts as on it.
constexpr double kAngleTolerance = 1e-9;

using Vector = std::array<double, 3>;

double Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector Cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vector Scaled(const Vector& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

Vector Sum(const Vector& a, const Vector& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

Vector Normalised(const Vector& a) { return Scaled(a, 1 / std::sqrt(Dot(a, a))); }

Vector UnitVector(const model::Coordinates& c) {
  const double latitude = c.latitude * kPi / 180;
  const double longitude = c.longitude * kPi / 180;
  return {std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude),
          std::sin(latitude)};
}

// A located hop as the check sees it: the circle about its place that must hold the user.
struct Circle {
  std::size_t hop;  // index into the route's hops
  double milliseconds;
  double limit;  // km
  Vector centre;
  double angle;  // the limit as an angle at the Earth's centre, at most half a turn
  double cosAngle;
  double cosAngleWithTolerance;
};

bool Holds(const Circle& circle, const Vector& point) {
  return Dot(circle.centre, point) >= circle.cosAngleWithTolerance;
}

// Where the edges of two circles cross: none, or two points (one twice where they touch).
void AddCrossings(const Circle& a, const Circle& b, std::vector<Vector>& points) {
  const double d = std::clamp(Dot(a.centre, b.centre), -1.0, 1.0);
  const double sine2 = 1 - d * d;
  // One centre, or opposite centres: the edges are parallel circles, crossing nowhere or all
  // along; the centres and the points on each edge stand for that.
  if (sine2 < 1e-15) return;
  // The crossing x = p a + q b + t (a × b) lies at a's angle from a and b's from b.
  const double p = (a.cosAngle - d * b.cosAngle) / sine2;
  const double q = (b.cosAngle - d * a.cosAngle) / sine2;
  const double inPlane = p * p + q * q + 2 * p * q * d;
  double t2 = (1 - inPlane) / sine2;
  if (t2 < -1e-12) return;
  t2 = std::max(t2, 0.0);
  const Vector base = Sum(Scaled(a.centre, p), Scaled(b.centre, q));
  const Vector normal = Cross(a.centre, b.centre);
  const double t = std::sqrt(t2);
  points.push_back(Normalised(Sum(base, Scaled(normal, t))));
  points.push_back(Normalised(Sum(base, Scaled(normal, -t))));
}

// A point on the circle's edge, whichever.
Vector EdgePoint(const Circle& c) {
  const Vector axis = std::abs(c.centre[2]) < 0.9 ? Vector{0, 0, 1} : Vector{1, 0, 0};
  const Vector across = Normalised(Cross(c.centre, axis));
  return Sum(Scaled(c.centre, std::cos(c.angle)), Scaled(across, std::sin(c.angle)));
}

// Whether set a (indexes of circles, ascending) is to be trusted before set b of the same size.
bool Preferred(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b,
               const std::vector<Circle>& circles) {
  auto fastest = [&](const std::vector<std::size_t>& set) {
    double best = INFINITY;
    for (const std::size_t i : set) best = std::min(best, circles[i].milliseconds);
    return best;
  };
  const double fa = fastest(a);
  const double fb = fastest(b);
  if (fa != fb) return fa < fb;
  // Circles are in hop order, so comparing indexes compares hop numbers.
  return a < b;
}

text::Text Grouped(long long value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  text::Text out = value < 0 ? u"-" : u"";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
    out += static_cast<char16_t>(digits[i]);
  }
  return out;
}

// A distance as the reasons write it: to 10 km, which is more than a city-centre coordinate
// knows, but never rounded down to the limit it exceeds.
text::Text DistanceText(double kilometres, double limit) {
  long long shown = std::llround(kilometres / 10) * 10;
  if (static_cast<double>(shown) <= limit) shown = static_cast<long long>(std::ceil(kilometres));
  return Grouped(shown) + u" km";
}

text::Text Degrees(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return text::FromAscii(buffer);
}

// The place's most telling name: its city, else its state, country, or coordinates.
text::Text PlaceName(const model::RouteHop& hop) {
  const model::Place& place = *hop.place;
  for (const text::Text* name : {&place.city, &place.state, &place.country, &place.countryCode}) {
    if (!name->empty()) return *name;
  }
  return Degrees(place.coordinates->latitude) + u", " + Degrees(place.coordinates->longitude);
}

// The time as the hop's line shows it: "<1 ms" stays so, though the check counts it as 1 ms.
text::Text TimeText(const model::RouteHop& hop, double milliseconds) {
  for (const model::ProbeTime& time : hop.times) {
    if (time.kind == model::ProbeTime::Kind::kBelowOne) return u"<1 ms";
  }
  return Grouped(std::llround(milliseconds)) + u" ms";
}

text::Text HopList(const std::vector<int>& numbers) {
  text::Text out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += i + 1 == numbers.size() ? u" and " : u", ";
    out += text::FromAscii(std::to_string(numbers[i]));
  }
  return out;
}

model::Doubt DoubtOf(const model::Route& route, const std::vector<Circle>& circles,
                     std::size_t doubted, const std::vector<std::size_t>& trusted) {
  const Circle& d = circles[doubted];
  const model::RouteHop& hop = route.hops[d.hop];
  model::Doubt doubt;
  double worstExcess = -INFINITY;
  const Circle* worst = nullptr;
  double worstDistance = 0;
  for (const std::size_t i : trusted) {
    const Circle& t = circles[i];
    const double distance =
        GreatCircleKilometres(*hop.place->coordinates, *route.hops[t.hop].place->coordinates);
    const double excess = distance - (d.limit + t.limit);
    if (excess <= 0) continue;
    doubt.conflictsWith.push_back(route.hops[t.hop].hop);
    if (excess > worstExcess) {
      worstExcess = excess;
      worst = &t;
      worstDistance = distance;
    }
  }
  if (worst != nullptr) {
    // Only the fastest probe of each counts: it bounds the distance most tightly.
    const model::RouteHop& other = route.hops[worst->hop];
    const double bound = d.limit + worst->limit;
    // "<1 ms" stands for at most 1 ms in the limit, and the reason's time and sum agree with it.
    doubt.reason = PlaceName(hop) + u" is " + DistanceText(worstDistance, bound) + u" from hop " +
                   text::FromAscii(std::to_string(other.hop)) + u" (" + PlaceName(other) +
                   u"): answering in " + TimeText(hop, d.milliseconds) + u" and " +
                   TimeText(other, worst->milliseconds) + u" they can be at most " +
                   Grouped(std::llround(bound)) + u" km apart";
    return doubt;
  }
  // Within reach of each trusted hop alone, but the trusted hops' common area lies outside its
  // circle: no one of them conflicts with it, so it conflicts with all.
  for (const std::size_t i : trusted) doubt.conflictsWith.push_back(route.hops[circles[i].hop].hop);
  doubt.reason = PlaceName(hop) + u" is within reach of each of hops " +
                 HopList(doubt.conflictsWith) +
                 u" alone but not of them together: answering in " +
                 TimeText(hop, d.milliseconds) + u" it must lie within " +
                 Grouped(std::llround(d.limit)) + u" km of where they place the user";
  return doubt;
}

}  // namespace

double GreatCircleKilometres(const model::Coordinates& a, const model::Coordinates& b) {
  // The haversine form stays exact for near and for far-apart places; near-antipodal pairs
  // lose only what the clamp of the root's argument loses.
  const double la = a.latitude * kPi / 180;
  const double lb = b.latitude * kPi / 180;
  const double dLatitude = lb - la;
  const double dLongitude = (b.longitude - a.longitude) * kPi / 180;
  const double h = std::sin(dLatitude / 2) * std::sin(dLatitude / 2) +
                   std::cos(la) * std::cos(lb) * std::sin(dLongitude / 2) *
                       std::sin(dLongitude / 2);
  return 2 * kEarthRadiusKilometres * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

std::optional<double> CheckTime(const model::RouteHop& hop) {
  std::optional<double> best;
  for (const model::ProbeTime& time : hop.times) {
    double ms = 0;
    switch (time.kind) {
      case model::ProbeTime::Kind::kTimedOut: continue;
      case model::ProbeTime::Kind::kBelowOne: ms = 1; break;
      case model::ProbeTime::Kind::kMilliseconds: ms = std::max(time.milliseconds, 1.0); break;
    }
    if (!best || ms < *best) best = ms;
  }
  return best;
}

double LimitKilometres(double milliseconds) {
  return kKilometresPerMillisecond * milliseconds + kPlaceSlackKilometres;
}

void CheckDistances(model::Route& route) {
  std::vector<Circle> circles;
  for (std::size_t i = 0; i < route.hops.size(); ++i) {
    model::RouteHop& hop = route.hops[i];
    hop.doubt.reset();
    const std::optional<double> time = CheckTime(hop);
    if (!time || !hop.place || !hop.place->coordinates) continue;
    Circle c{};
    c.hop = i;
    c.milliseconds = *time;
    c.limit = LimitKilometres(*time);
    c.centre = UnitVector(*hop.place->coordinates);
    c.angle = std::min(c.limit / kEarthRadiusKilometres, kPi);
    c.cosAngle = std::cos(c.angle);
    c.cosAngleWithTolerance = std::cos(std::min(c.angle + kAngleTolerance, kPi));
    circles.push_back(c);
  }
  if (circles.size() < 2) return;

  std::vector<Vector> points;
  points.reserve(circles.size() * (circles.size() + 1));
  for (const Circle& c : circles) {
    points.push_back(c.centre);
    points.push_back(EdgePoint(c));
  }
  for (std::size_t i = 0; i < circles.size(); ++i) {
    for (std::size_t j = i + 1; j < circles.size(); ++j) {
      AddCrossings(circles[i], circles[j], points);
    }
  }

  std::vector<std::size_t> trusted;
  std::vector<std::size_t> holding;
  for (const Vector& point : points) {
    holding.clear();
    for (std::size_t i = 0; i < circles.size(); ++i) {
      if (Holds(circles[i], point)) holding.push_back(i);
    }
    if (holding.size() > trusted.size() ||
        (holding.size() == trusted.size() && Preferred(holding, trusted, circles))) {
      trusted = holding;
    }
  }

  std::size_t next = 0;
  for (std::size_t i = 0; i < circles.size(); ++i) {
    if (next < trusted.size() && trusted[next] == i) {
      ++next;
      continue;
    }
    route.hops[circles[i].hop].doubt = DoubtOf(route, circles, i, trusted);
  }
}

}  // namespace trace
