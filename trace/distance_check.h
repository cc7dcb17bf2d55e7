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

// The great-circle distance between two places on that sphere, in kilometres.
double GreatCircleKilometres(const model::Coordinates& a, const model::Coordinates& b);

// A hop's time for the check: the smallest of its answered probes, "<1 ms" counted as 1 ms;
// none when no probe answered.
std::optional<double> CheckTime(const model::RouteHop& hop);

// How far from the user the hop can be: 100 km per ms of its time, plus 200 km.
double LimitKilometres(double milliseconds);

// Sets the doubt of every hop of the route afresh.
//
// A hop is located when its place has coordinates and a probe answered. Its limit R holds the
// user: the user lies within R of every hop whose place is right, so the places that can all be
// right together are those whose circles (radius R about the place) share a point on Earth.
// The trusted hops are the largest such set; between sets of one size, the one holding the hop
// of the smallest time wins (the nearest hop says the most), and between those, the one whose
// hop numbers, in order, come first. Every other located hop is doubted, with a reason that
// names the trusted hop it misses by the most; with fewer than two located hops nothing is.
//
// Which hops share a point is found exactly, not by sampling the globe: if circles share a point
// at all, their common area has a corner where two of their edges cross, or is bounded by one
// whole edge, or is a whole circle holding its own centre. So the edges' pairwise crossings, one
// point on each edge and each centre are the only points to try; each is counted against every
// circle. For n located hops that is about 2n² points and 2n³ tests: 30 hops take well under
// 1 ms.
void CheckDistances(model::Route& route);

}  // namespace trace
