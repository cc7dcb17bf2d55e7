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

// The route's origin among the circles, in place of an index into its hops.
constexpr std::size_t kOrigin = static_cast<std::size_t>(-1);

// A located hop as the check sees it: the circle about its place that must hold the user.
struct Circle {
  std::size_t hop;  // index into the route's hops, or kOrigin
  double milliseconds;
  bool belowOne;  // its time is written "<1 ms"
  double limit;  // km
  model::Coordinates place;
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
text::Text TimeText(const Circle& circle) {
  if (circle.belowOne) return u"<1 ms";
  return Grouped(std::llround(circle.milliseconds)) + u" ms";
}

text::Text HopName(const model::Route& route, const Circle& circle) {
  const model::RouteHop& hop = route.hops[circle.hop];
  return u"hop " + text::FromAscii(std::to_string(hop.hop)) + u" (" + PlaceName(hop) + u")";
}

// The time the check takes for a hop, and whether it is written "<1 ms".
struct CheckedTime {
  double milliseconds;
  bool belowOne;
};

std::optional<CheckedTime> TimeOf(const model::RouteHop& hop) {
  using Kind = model::ProbeTime::Kind;
  if (hop.stats && hop.stats->received > 0) {
    return CheckedTime{std::max(hop.stats->bestMs, 1.0), hop.stats->bestMs < 1};
  }
  std::optional<CheckedTime> best;
  auto consider = [&best](const model::ProbeTime& time) {
    if (time.kind == Kind::kTimedOut) return;
    const CheckedTime t{time.kind == Kind::kBelowOne ? 1 : std::max(time.milliseconds, 1.0),
                        time.kind == Kind::kBelowOne};
    if (!best || t.milliseconds < best->milliseconds ||
        (t.milliseconds == best->milliseconds && t.belowOne)) {
      best = t;
    }
  };
  if (!hop.replies.empty()) {
    // Another responder's answer says nothing of how far the hop's own address is.
    for (const model::Reply& reply : hop.replies) {
      if (!reply.address.empty() && reply.address == hop.address) consider(reply.time);
    }
    return best;
  }
  for (const model::ProbeTime& time : hop.times) consider(time);
  return best;
}

text::Text HopList(const std::vector<int>& numbers) {
  text::Text out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += i + 1 == numbers.size() ? u" and " : u", ";
    out += text::FromAscii(std::to_string(numbers[i]));
  }
  return out;
}

// The tightest of the circles about the trusted hops, each widened by extra: the smallest radius,
// the earlier hop between equal ones (the circles are in hop order), the origin only where no hop
// is trusted; and the area of all of them.
model::Bound BoundOf(const model::Route& route, const std::vector<Circle>& circles,
                     const std::vector<std::size_t>& trusted, double extra) {
  model::Bound bound;
  const Circle* tightest = nullptr;
  for (const std::size_t i : trusted) {
    const Circle& t = circles[i];
    bound.area.push_back({t.place, t.limit + extra});
    if (t.hop == kOrigin) continue;
    if (tightest == nullptr || t.limit < tightest->limit) tightest = &t;
  }
  if (tightest != nullptr) {
    bound.withinKilometres = static_cast<int>(std::llround(tightest->limit + extra));
    bound.ofHop = route.hops[tightest->hop].hop;
  } else if (!bound.area.empty()) {
    bound.withinKilometres = static_cast<int>(std::llround(bound.area.front().radiusKilometres));
    bound.ofHop = 0;
  }
  return bound;
}

text::Text BoundSentence(const model::Route& route, const model::Bound& bound) {
  text::Text of = u"the trace's start";
  for (const model::RouteHop& hop : route.hops) {
    if (bound.ofHop != 0 && hop.hop == bound.ofHop && hop.place) {
      of = u"hop " + text::FromAscii(std::to_string(hop.hop)) + u" (" + PlaceName(hop) + u")";
      break;
    }
  }
  return u"It can be within " + Grouped(bound.withinKilometres) + u" km of " + of + u".";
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
    const double distance = GreatCircleKilometres(*hop.place->coordinates, t.place);
    const double excess = distance - (d.limit + t.limit);
    if (excess <= 0) continue;
    if (t.hop != kOrigin) doubt.conflictsWith.push_back(route.hops[t.hop].hop);
    if (excess > worstExcess) {
      worstExcess = excess;
      worst = &t;
      worstDistance = distance;
    }
  }
  if (worst != nullptr && worst->hop == kOrigin) {
    const double bound = d.limit + worst->limit;
    doubt.reason = PlaceName(hop) + u" is " + DistanceText(worstDistance, bound) +
                   u" from the trace's start (" + Degrees(worst->place.latitude) + u", " +
                   Degrees(worst->place.longitude) + u"): answering in " + TimeText(d) +
                   u" it can be at most " + Grouped(std::llround(bound)) + u" km from it";
  } else if (worst != nullptr) {
    // Only the fastest probe of each counts: it bounds the distance most tightly.
    const double bound = d.limit + worst->limit;
    // "<1 ms" stands for at most 1 ms in the limit, and the reason's time and sum agree with it.
    doubt.reason = PlaceName(hop) + u" is " + DistanceText(worstDistance, bound) + u" from " +
                   HopName(route, *worst) + u": answering in " + TimeText(d) + u" and " +
                   TimeText(*worst) + u" they can be at most " + Grouped(std::llround(bound)) +
                   u" km apart";
  } else {
    // Within reach of each trusted hop alone, but the trusted hops' common area lies outside its
    // circle: no one of them conflicts with it, so it conflicts with all.
    bool origin = false;
    for (const std::size_t i : trusted) {
      if (circles[i].hop == kOrigin) {
        origin = true;
      } else {
        doubt.conflictsWith.push_back(route.hops[circles[i].hop].hop);
      }
    }
    text::Text others;
    if (!doubt.conflictsWith.empty()) {
      others = (doubt.conflictsWith.size() == 1 ? u"hop " : u"hops ") +
               HopList(doubt.conflictsWith);
    }
    if (origin) others += others.empty() ? u"the trace's start" : u" and the trace's start";
    doubt.reason = PlaceName(hop) + u" is within reach of each of " + others +
                   u" alone but not of them together: answering in " + TimeText(d) +
                   u" it must lie within " + Grouped(std::llround(d.limit)) +
                   u" km of where they place the user";
  }
  doubt.bound = BoundOf(route, circles, trusted, d.limit);
  doubt.reason += u". " + BoundSentence(route, doubt.bound);
  return doubt;
}

Circle MakeCircle(std::size_t hop, CheckedTime time, double limit,
                  const model::Coordinates& place) {
  Circle c{};
  c.hop = hop;
  c.milliseconds = time.milliseconds;
  c.belowOne = time.belowOne;
  c.limit = limit;
  c.place = place;
  c.centre = UnitVector(place);
  c.angle = std::min(c.limit / kEarthRadiusKilometres, kPi);
  c.cosAngle = std::cos(c.angle);
  c.cosAngleWithTolerance = std::cos(std::min(c.angle + kAngleTolerance, kPi));
  return c;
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
  const std::optional<CheckedTime> time = TimeOf(hop);
  if (!time) return std::nullopt;
  return time->milliseconds;
}

double LimitKilometres(double milliseconds) {
  return kKilometresPerMillisecond * milliseconds + kPlaceSlackKilometres;
}

void CheckDistances(model::Route& route) {
  std::vector<Circle> circles;
  for (std::size_t i = 0; i < route.hops.size(); ++i) {
    model::RouteHop& hop = route.hops[i];
    hop.doubt.reset();
    const std::optional<CheckedTime> time = TimeOf(hop);
    if (!time || !hop.place || !hop.place->coordinates) continue;
    circles.push_back(
        MakeCircle(i, *time, LimitKilometres(time->milliseconds), *hop.place->coordinates));
  }
  // Last, so that indexes still compare as hop numbers; never the fastest, so that the choice
  // between sets, all of which hold it, stays the hops' own.
  if (route.origin) {
    circles.push_back(
        MakeCircle(kOrigin, {INFINITY, false}, kOriginSlackKilometres, *route.origin));
  }
  const Circle* origin = route.origin ? &circles.back() : nullptr;

  std::vector<std::size_t> trusted;
  if (circles.size() < 2) {
    for (std::size_t i = 0; i < circles.size(); ++i) trusted.push_back(i);
  } else {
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

    std::vector<std::size_t> holding;
    for (const Vector& point : points) {
      // The start lies near the origin: a point away from it is no place for the user.
      if (origin != nullptr && !Holds(*origin, point)) continue;
      holding.clear();
      for (std::size_t i = 0; i < circles.size(); ++i) {
        if (Holds(circles[i], point)) holding.push_back(i);
      }
      if (holding.size() > trusted.size() ||
          (holding.size() == trusted.size() && Preferred(holding, trusted, circles))) {
        trusted = holding;
      }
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
  route.start.reset();
  if (!trusted.empty()) route.start = BoundOf(route, circles, trusted, 0);
}

}  // namespace trace
