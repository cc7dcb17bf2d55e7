// Writes the route map of a route given on the command line as SVG, for the tests that read it.
// usage: write_route_svg OUT.svg HOP:LATITUDE:LONGITUDE[:doubted] | HOP:- ...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/route_map.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: write_route_svg OUT.svg HOP:LAT:LON[:doubted]|HOP:- ...\n");
    return 2;
  }
  model::Route route;
  route.target = u"192.0.2.1";
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    model::RouteHop hop;
    hop.hop = std::atoi(argument.c_str());
    hop.entryIndex = i - 2;
    hop.address = text::FromAscii("198.51.100." + std::to_string(hop.hop));
    hop.times[0] = {model::ProbeTime::Kind::kMilliseconds, 10.0 * hop.hop};
    hop.times[1] = {model::ProbeTime::Kind::kBelowOne, 0};
    const std::size_t first = argument.find(':');
    if (argument.compare(first + 1, std::string::npos, "-") != 0) {
      char* end = nullptr;
      const double latitude = std::strtod(argument.c_str() + first + 1, &end);
      const double longitude = std::strtod(end + 1, &end);
      hop.place = model::Place{};
      hop.place->city = u"City <" + text::FromAscii(std::to_string(hop.hop)) + u"> & Co";
      hop.place->coordinates = model::Coordinates{latitude, longitude};
      hop.location = hop.place->city + u", Country";
      if (std::string(end) == ":doubted") {
        hop.doubt = model::Doubt{u"too far from hop 1 for its time", {1}, {}};
      }
    }
    route.hops.push_back(hop);
  }
  return app::WriteRouteSvg(route, text::FromUtf8(argv[1])) ? 0 : 1;
}
