// The distance check: which hops' places the round-trip times rule out, and why.
#pragma once

#include <optional>

#include "model/place.h"
#include "model/route.h"

namespace trace {

// The mean radius of the Earth (IUGG), in kilometres; distances are taken on a sphere of it.
inline constexpr double kEarthRadiusKilometres = 6371.0088;

// Light in fibre covers about 200 km per millisecond one way, so an answer after r ms came from
// within 100 km per ms of the user...
inline constexpr double kKilometresPerMillisecond = 100;
// ...give or take the metropolitan area that one city-centre coordinate stands for.
inline constexpr double kPlaceSlackKilometres = 200;
// How far the start can be from a route's origin (a probe's published address, say).
inline constexpr double kOriginSlackKilometres = 200;

// The great-circle distance between two places on that sphere, in kilometres.
double GreatCircleKilometres(const model::Coordinates& a, const model::Coordinates& b);

// A hop's time for the check, "<1 ms" and anything below 1 ms counted as 1 ms: its best time
// where it has statistics of answered probes; else the smallest of its replies that came from
// the hop's own address, where it has replies; else the smallest of its three probes. None when
// nothing answered.
std::optional<double> CheckTime(const model::RouteHop& hop);

// How far from the user the hop can be: 100 km per ms of its time, plus 200 km.
double LimitKilometres(double milliseconds);

// Sets the doubt of every hop of the route, and its start, afresh.
//
// A hop is located when its place has coordinates and a probe answered. Its limit R holds the
// user: the user lies within R of every hop whose place is right, so the places that can all be
// right together are those whose circles (radius R about the place) share a point on Earth.
// The trusted hops are the largest such set; between sets of one size, the one holding the hop
// of the smallest time wins (the nearest hop says the most), and between those, the one whose
// hop numbers, in order, come first. Every other located hop is doubted, with a reason that
// names the trusted hop it misses by the most; with fewer than two located hops nothing is.
//
// A route's origin is one more circle, of kOriginSlackKilometres about it, that always holds the
// user: only sets that share a point with it count, and a hop that cannot is doubted even when it
// is the only one located, its reason saying that it conflicts with the trace's start.
//
// Bounds, in whole kilometres rounded to the nearest: a doubted hop d can still lie within
// R_i + R_d of every trusted hop i (the user is within R_i of i, and d within R_d of the user).
// Its bound is the tightest of these, of the trusted hop i that gives it, the smaller hop number
// between equal ones; its area is all of those circles, with one of kOriginSlackKilometres + R_d
// about the origin where there is one. The route's start is within the smallest R_i of the
// trusted hops, of that hop (ties alike), and its area is the trusted circles themselves, with
// the origin's. Where the origin is the only trusted circle, the bound is of hop 0: the origin.
// A route with nothing located and no origin has no start. A doubted hop's reason ends with its
// bound: "It can be within 1,900 km of hop 2 (Johannesburg)."
//
// Which hops share a point is found exactly, not by sampling the globe: if circles share a point
// at all, their common area has a corner where two of their edges cross, or is bounded by one
// whole edge, or is a whole circle holding its own centre. So the edges' pairwise crossings, one
// point on each edge and each centre are the only points to try; each is counted against every
// circle. For n located hops that is about 2n² points and 2n³ tests: 30 hops take well under
// 1 ms.
void CheckDistances(model::Route& route);

}  // namespace trace
