// The route map's tests' trace: from Johannesburg to 1.1.1.1, hops 3 and 7 placed in Sydney,
// which their times rule out, with the bounds the distance check gives them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/route.h"

namespace testing_support {

inline constexpr model::Coordinates kJohannesburg{-26.2041, 28.0473};
inline constexpr model::Coordinates kSydney{-33.8688, 151.2093};
inline constexpr model::Coordinates kLondon{51.5074, -0.1278};
inline constexpr model::Coordinates kTokyo{35.6762, 139.6503};

// Hop 1 private, 2 Johannesburg at 3 ms, 3 "Sydney" at 12 ms (doubted), 4 timed out, 5 London at
// 150 ms, 6 Tokyo at 290 ms, 7 1.1.1.1 "Sydney" at 14 ms (doubted). A hop answering in r ms is
// within 100 r + 200 km of the start, so hop 3 within 1,900 km of hop 2 and hop 7 within 2,100,
// and the start within 500 km of hop 2.
inline model::Route JohannesburgRoute() {
  struct Row {
    const char* address;
    double ms;
    std::optional<model::Coordinates> at;
    const char16_t* city;
  };
  const Row rows[] = {{"192.168.1.1", 1, std::nullopt, u""},
                      {"196.4.160.1", 3, kJohannesburg, u"Johannesburg"},
                      {"203.2.218.1", 12, kSydney, u"Sydney"},
                      {"", 0, std::nullopt, u""},
                      {"195.66.224.1", 150, kLondon, u"London"},
                      {"210.171.224.1", 290, kTokyo, u"Tokyo"},
                      {"1.1.1.1", 14, kSydney, u"Sydney"}};
  model::Route route;
  route.target = u"1.1.1.1";
  route.completed = true;
  for (const Row& row : rows) {
    model::RouteHop hop;
    hop.hop = static_cast<int>(route.hops.size()) + 1;
    hop.entryIndex = hop.hop - 1;
    hop.address = text::FromAscii(row.address);
    if (!hop.address.empty()) {
      for (model::ProbeTime& time : hop.times) {
        time = {model::ProbeTime::Kind::kMilliseconds, row.ms};
      }
    }
    if (row.at) {
      hop.place = model::Place{};
      hop.place->city = row.city;
      hop.place->coordinates = *row.at;
      hop.location = text::Text(row.city) + u", Somewhere";
    }
    route.hops.push_back(hop);
  }
  const auto around = [](double extra) {
    return std::vector<model::AreaCircle>{
        {kJohannesburg, 500 + extra}, {kLondon, 15200 + extra}, {kTokyo, 29200 + extra}};
  };
  route.hops[2].doubt = model::Doubt{
      u"Sydney is 11,040 km from hop 2 (Johannesburg): answering in 3 ms and 12 ms they can be at "
      u"most 1,900 km apart",
      {2}, model::Bound{1900, 2, around(1400)}};
  route.hops[6].doubt = model::Doubt{
      u"Sydney is 11,040 km from hop 2 (Johannesburg): answering in 3 ms and 14 ms they can be at "
      u"most 2,100 km apart",
      {2}, model::Bound{2100, 2, around(1600)}};
  route.start = model::Bound{500, 2, around(0)};
  return route;
}

}  // namespace testing_support
