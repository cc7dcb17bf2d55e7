// The distance check on a 30-hop route with every hop located, its bounds and areas included:
// the time of one run.
#include <benchmark/benchmark.h>

#include <cmath>

#include "trace/distance_check.h"

namespace {

// Beijing to Mountain View as the data often places it: the first half of the hops around
// Beijing and Guangzhou, the second half at the owner's seat, each place a little apart so that
// every pair of circles is a pair to cross.
model::Route ThirtyHops() {
  model::Route route;
  for (int i = 0; i < 30; ++i) {
    model::RouteHop hop;
    hop.hop = i + 1;
    hop.entryIndex = i + 1;
    const double ms = 1 + 3.0 * i;
    hop.times = {{{model::ProbeTime::Kind::kMilliseconds, ms},
                  {model::ProbeTime::Kind::kMilliseconds, ms + 1},
                  {model::ProbeTime::Kind::kTimedOut, 0}}};
    model::Place place;
    place.city = u"Somewhere";
    const double jitter = 0.05 * i;
    place.coordinates = i < 15 ? model::Coordinates{39.9 - jitter * 3, 116.4 - jitter}
                               : model::Coordinates{37.4 + jitter, -122.1 + jitter};
    hop.place = place;
    route.hops.push_back(hop);
  }
  return route;
}

void BM_CheckDistances30Hops(benchmark::State& state) {
  model::Route route = ThirtyHops();
  for (auto _ : state) {
    trace::CheckDistances(route);
    benchmark::DoNotOptimize(route);
  }
  // Half the hops doubted, each with an area of the 15 trusted hops' circles: the bounds' work
  // is in the figure.
  int doubted = 0;
  for (const model::RouteHop& hop : route.hops) doubted += hop.doubt ? 1 : 0;
  state.counters["doubted"] = doubted;
  state.counters["start_km"] = route.start ? route.start->withinKilometres : -1;
}
BENCHMARK(BM_CheckDistances30Hops)->Unit(benchmark::kMicrosecond);

// The same with an origin near the first hop: one circle more, which every set must hold.
void BM_CheckDistances30HopsWithOrigin(benchmark::State& state) {
  model::Route route = ThirtyHops();
  route.origin = model::Coordinates{39.9, 116.4};
  for (auto _ : state) {
    trace::CheckDistances(route);
    benchmark::DoNotOptimize(route);
  }
}
BENCHMARK(BM_CheckDistances30HopsWithOrigin)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
