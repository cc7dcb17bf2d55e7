// Writes the route map of routes given on the command line as SVG, for the tests that read it.
// usage: write_route_svg OUT.svg ROUTE [--next ROUTE ...]
//   ROUTE: HOP:LATITUDE:LONGITUDE[:doubted[:CIRCLES]] | HOP:- | start=WITHIN_KM:CIRCLES ...
//   CIRCLES: LATITUDE/LONGITUDE/KM[,LATITUDE/LONGITUDE/KM...], the bound's area
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/route_map.h"

namespace {

// One cursor walks the list: each strtod stops at the separator after its number and end + 1 steps
// over it. "1/2/30,4/5/60" gives a circle at 1, 2 of radius 30 and one at 4, 5 of radius 60; an
// empty list gives none.
std::vector<model::AreaCircle> Circles(const std::string& list) {
  std::vector<model::AreaCircle> circles;
  const char* at = list.c_str();
  while (*at != '\0') {
    char* end = nullptr;
    model::AreaCircle circle;
    circle.centre.latitude = std::strtod(at, &end);
    circle.centre.longitude = std::strtod(end + 1, &end);
    circle.radiusKilometres = std::strtod(end + 1, &end);
    circles.push_back(circle);
    at = *end == ',' ? end + 1 : end;
  }
  return circles;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: write_route_svg OUT.svg HOP:LAT:LON[:doubted[:CIRCLES]]|HOP:-|"
                         "start=KM:CIRCLES ... [--next ...]\n");
    return 2;
  }
  std::vector<model::Route> routes(1);
  routes.back().target = u"192.0.2.1";
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    // Taken afresh for each argument, because emplace_back may move the routes and leave an older
    // reference dangling.
    model::Route& route = routes.back();
    if (argument == "--next") {
      routes.emplace_back().target = u"192.0.2.1";
      continue;
    }
    // Tested before the hop form, since atoi would read "start=" as hop 0.
    if (argument.rfind("start=", 0) == 0) {
      const std::size_t colon = argument.find(':');
      // Skips the 6 characters of "start="; atoi stops at the colon, so "start=50:1/2/30" gives
      // 50.
      route.start = model::Bound{std::atoi(argument.c_str() + 6), 0,
                                 Circles(argument.substr(colon + 1))};
      continue;
    }
    model::RouteHop hop;
    hop.hop = std::atoi(argument.c_str());
    // The position within this route, so it restarts at 0 after --next and is independent of the
    // hop number.
    hop.entryIndex = static_cast<int>(route.hops.size());
    hop.address = text::FromAscii("198.51.100." + std::to_string(hop.hop));
    hop.times[0] = {model::ProbeTime::Kind::kMilliseconds, 10.0 * hop.hop};
    hop.times[1] = {model::ProbeTime::Kind::kBelowOne, 0};
    const std::size_t first = argument.find(':');
    // "7:-" still adds hop 7 with its address and times, but without place, location or doubt.
    if (argument.compare(first + 1, std::string::npos, "-") != 0) {
      char* end = nullptr;
      const double latitude = std::strtod(argument.c_str() + first + 1, &end);
      const double longitude = std::strtod(end + 1, &end);
      hop.place = model::Place{};
      // The <, > and & are reserved in SVG markup, so they survive as text only when escaped.
      hop.place->city = u"City <" + text::FromAscii(std::to_string(hop.hop)) + u"> & Co";
      hop.place->coordinates = model::Coordinates{latitude, longitude};
      hop.location = hop.place->city + u", Country";
      const std::string rest = end;
      if (rest.rfind(":doubted", 0) == 0) {
        hop.doubt = model::Doubt{u"too far from hop 1 for its time", {1}, {}};
        // ":doubted" is 8 characters and the colon after it the ninth, so the circles begin at 9.
        if (rest.size() > 9) hop.doubt->bound.area = Circles(rest.substr(9));
      }
    }
    route.hops.push_back(hop);
  }
  return app::WriteRoutesSvg(routes, text::FromUtf8(argv[1])) ? 0 : 1;
}
