// The distance check over routes of known places: which hops are doubted, and why.
#include "trace/distance_check.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "text/text.h"

namespace {

using Kind = model::ProbeTime::Kind;

struct City {
  const char* name;
  double latitude;
  double longitude;
};

const City kBeijing{"Beijing", 39.9236, 116.3600};
const City kGuangzhou{"Guangzhou", 23.1291, 113.2640};
const City kMountainView{"Mountain View", 37.4225, -122.0850};
const City kAmsterdam{"Amsterdam", 52.3676, 4.9041};
const City kSaoPaulo{"Sao Paulo", -23.5611, -46.6876};
const City kMontreal{"Montreal", 45.5048, -73.6132};
const City kSuva{"Suva", -18.1416, 178.4419};
const City kApia{"Apia", -13.8333, -171.7667};
const City kMadrid{"Madrid", 40.4168, -3.7038};
const City kWellington{"Wellington", -41.2865, 174.7762};
const City kNorthPole{"North Pole", 90, 0};
const City kSouthPole{"South Pole", -90, 0};
const City kEquator0{"Equator 0", 0, 0};
const City kEquator120{"Equator 120", 0, 120};
const City kEquator240{"Equator 240", 0, -120};

// A probe time in ms; 0 is "<1 ms", -1 a probe that timed out.
model::ProbeTime Probe(int ms) {
  if (ms < 0) return {Kind::kTimedOut, 0};
  if (ms == 0) return {Kind::kBelowOne, 0};
  return {Kind::kMilliseconds, static_cast<double>(ms)};
}

struct HopRow {
  int hop;
  std::vector<int> ms;            // up to three probes; missing ones timed out
  std::optional<City> city = {};  // none: no place
  bool coordinates = true;        // false: a place without coordinates
};

model::Route MakeRoute(const std::vector<HopRow>& rows) {
  model::Route route;
  for (const HopRow& row : rows) {
    model::RouteHop hop;
    hop.hop = row.hop;
    hop.entryIndex = row.hop;
    for (std::size_t i = 0; i < 3; ++i) hop.times[i] = Probe(i < row.ms.size() ? row.ms[i] : -1);
    if (row.city) {
      model::Place place;
      place.city = text::FromUtf8(row.city->name);
      place.countryCode = u"ZZ";
      if (row.coordinates) place.coordinates = {{row.city->latitude, row.city->longitude}};
      hop.place = place;
    }
    route.hops.push_back(hop);
  }
  return route;
}

struct CheckCase {
  const char* name;
  std::vector<HopRow> hops;
  // Doubted hop numbers and the hops each conflicts with.
  std::map<int, std::vector<int>> doubted;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class DistanceCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DistanceCheckTest, DoubtsExactlyTheHopsThatTheTimesRuleOut) {
  model::Route route = MakeRoute(GetParam().hops);
  trace::CheckDistances(route);
  std::map<int, std::vector<int>> doubted;
  for (const model::RouteHop& hop : route.hops) {
    if (!hop.doubt) continue;
    doubted[hop.hop] = hop.doubt->conflictsWith;
    EXPECT_FALSE(hop.doubt->reason.empty());
    // The reason names a trusted hop it conflicts with, or all of them.
    bool named = hop.doubt->reason.find(u" hops ") != text::Text::npos;
    for (const int other : hop.doubt->conflictsWith) {
      named = named || hop.doubt->reason.find(text::FromAscii("hop " + std::to_string(other) +
                                                              " (")) != text::Text::npos;
    }
    EXPECT_TRUE(named) << text::ToUtf8(hop.doubt->reason);
  }
  EXPECT_EQ(doubted, GetParam().doubted);

  // Run again over its own result: the check starts from nothing each time.
  const model::Route once = route;
  trace::CheckDistances(route);
  EXPECT_EQ(route, once);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, DistanceCheckTest,
    ::testing::Values(
        CheckCase{"ConsistentRoute",
                  {{1, {0, 0, 0}},
                   {2, {2, 3, 2}, kBeijing},
                   {3, {4, 4, 5}, kBeijing},
                   {4, {38, 37, 38}, kGuangzhou},
                   {5, {-1, -1, -1}},
                   {6, {180, 175, 190}, kMountainView}},
                  {}},
        // Beijing to 8.8.8.8: the four hops placed at the owner's seat cannot be there.
        CheckCase{"BeijingToMountainView",
                  {{1, {0, 0, 0}},
                   {2, {1, 1, 1}},
                   {3, {4, 4, 5}, kBeijing},
                   {4, {5, 6, 5}, kBeijing},
                   {5, {-1, -1, -1}},
                   {6, {30, 31, 30}, kBeijing},
                   {7, {38, 37, 38}, kGuangzhou},
                   {8, {45, 44, 46}, kMountainView},
                   {9, {45, 45, 45}, kMountainView},
                   {10, {46, 44, 44}, kMountainView},
                   {11, {45, 44, 44}, kMountainView}},
                  {{8, {3, 4, 6, 7}}, {9, {3, 4, 6, 7}}, {10, {3, 4, 6, 7}}, {11, {3, 4, 6, 7}}}},
        CheckCase{"AnycastTargetFarAway",
                  {{1, {0, 0, 0}, kAmsterdam},
                   {2, {3, 2, 2}, kAmsterdam},
                   {3, {9, 8, 9}, kAmsterdam},
                   {4, {10, 10, 11}, kMountainView}},
                  {{4, {1, 2, 3}}}},
        // The fastest hop loses to the many: the largest set comes before the smallest time.
        CheckCase{"FirstPublicHopPlacedWrong",
                  {{1, {1, 1, 1}, kSaoPaulo},
                   {2, {3, 2, 2}, kMontreal},
                   {3, {5, 4, 4}, kMontreal},
                   {4, {9, 8, 9}, kMontreal}},
                  {{1, {2, 3, 4}}}},
        // One against one: the hop with the smaller time is trusted.
        CheckCase{"TwoLoneHopsInConflict",
                  {{1, {12, 13, 12}, kMontreal}, {2, {6, 5, 5}, kBeijing}},
                  {{1, {2}}}},
        // Two sets of two whose fastest hops are equally fast: the earlier hop numbers win.
        CheckCase{"TieBetweenTwoEqualSets",
                  {{1, {10, 10, 10}, kAmsterdam},
                   {2, {12, 12, 12}, kAmsterdam},
                   {3, {10, 10, 10}, kSaoPaulo},
                   {4, {11, 11, 11}, kSaoPaulo}},
                  {{3, {1, 2}}, {4, {1, 2}}}},
        CheckCase{"TieBrokenByTheFastestHop",
                  {{1, {10, 10, 10}, kAmsterdam},
                   {2, {12, 12, 12}, kAmsterdam},
                   {3, {20, 8, 20}, kSaoPaulo},
                   {4, {20, 20, 20}, kSaoPaulo}},
                  {{1, {3, 4}}, {2, {3, 4}}}},
        // Only hops with a place, coordinates and an answer take part; here one does, and
        // fewer than two located hops doubt nothing.
        CheckCase{"HopsWithoutTimesOrPlaces",
                  {{1, {0, 0, 0}},
                   {2, {-1, -1, -1}, kMountainView},
                   {3, {4, 4, 4}, kBeijing, false},
                   {4, {5, -1, -1}, kBeijing},
                   {5, {6, 6, 6}}},
                  {}},
        CheckCase{"HopsAtOnePlace",
                  {{1, {1, 1, 1}, kBeijing},
                   {2, {2, 2, 2}, kBeijing},
                   {3, {3, 3, 3}, kBeijing},
                   {4, {30, 30, 30}, kBeijing}},
                  {}},
        CheckCase{"HopsAtOnePlaceAndOneAway",
                  {{1, {1, 1, 1}, kBeijing},
                   {2, {2, 2, 2}, kBeijing},
                   {3, {9, 9, 9}, kMountainView},
                   {4, {3, 3, 3}, kBeijing}},
                  {{3, {1, 2, 4}}}},
        // Suva and Apia are 1,150 km apart across the 180th meridian, not 350 degrees.
        CheckCase{"AcrossThe180thMeridian",
                  {{1, {2, 2, 2}, kSuva}, {2, {6, 6, 6}, kApia}, {3, {8, 8, 8}, kSuva}},
                  {}},
        CheckCase{"AcrossThe180thMeridianTooFar",
                  {{1, {2, 2, 2}, kSuva}, {2, {3, 3, 3}, kApia}, {3, {8, 8, 8}, kSuva}},
                  {{2, {1}}}},
        // Madrid and Wellington lie 19,855 km apart, nearly opposite: limits over a hemisphere.
        CheckCase{"NearAntipodalWithinReach",
                  {{1, {100, 100, 100}, kMadrid}, {2, {100, 100, 100}, kWellington}},
                  {}},
        CheckCase{"NearAntipodalOutOfReach",
                  {{1, {95, 95, 95}, kMadrid}, {2, {95, 95, 95}, kWellington}},
                  {{2, {1}}}},
        // Opposite poles, each limit leaving out only a disc about the other pole: they share
        // a band about the equator that holds neither centre nor any crossing of the edges.
        CheckCase{"OppositePolesShareABand",
                  {{1, {190, 190, 190}, kNorthPole}, {2, {190, 190, 190}, kSouthPole}},
                  {}},
        // Three circles, each two of which overlap, but with no point common to all three: the
        // third conflicts with neither trusted hop alone, so with both.
        CheckCase{"PairwiseButNotTogether",
                  {{1, {65, 65, 65}, kEquator0},
                   {2, {65, 65, 65}, kEquator120},
                   {3, {65, 65, 65}, kEquator240}},
                  {{3, {1, 2}}}}));

TEST(DistanceCheckReason, NamesTheTrustedHopItMissesByTheMost) {
  model::Route route = MakeRoute({{3, {4, 4, 5}, kBeijing},
                                  {4, {5, 6, 5}, kBeijing},
                                  {7, {38, 37, 38}, kGuangzhou},
                                  {8, {45, 44, 46}, kMountainView}});
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[3].doubt);
  EXPECT_EQ(text::ToUtf8(route.hops[3].doubt->reason),
            "Mountain View is 9,550 km from hop 3 (Beijing): answering in 44 ms and 4 ms they "
            "can be at most 5,200 km apart");
}

TEST(DistanceCheckReason, WritesBelowOneAsTheLineDoesAndCountsItAsOne) {
  model::Route route = MakeRoute({{1, {0, 0, 2}, kAmsterdam}, {2, {4, 4, 4}, kMontreal}});
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[1].doubt);
  // 100 km per ms of 1 and 4 ms, and 200 km for each place.
  EXPECT_EQ(text::ToUtf8(route.hops[1].doubt->reason),
            "Montreal is 5,500 km from hop 1 (Amsterdam): answering in 4 ms and <1 ms they can be "
            "at most 900 km apart");
}

TEST(DistanceCheckReason, ThePairwiseFailureSaysSoInPlainWords) {
  model::Route route = MakeRoute({{1, {65, 65, 65}, kEquator0},
                                  {2, {65, 65, 65}, kEquator120},
                                  {3, {65, 65, 65}, kEquator240}});
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[2].doubt);
  EXPECT_EQ(text::ToUtf8(route.hops[2].doubt->reason),
            "Equator 240 is within reach of each of hops 1 and 2 alone but not of them together: "
            "answering in 65 ms it must lie within 6,700 km of where they place the user");
}

TEST(DistanceCheckTime, SmallestAnsweredProbeWithBelowOneAsOne) {
  EXPECT_EQ(trace::CheckTime(MakeRoute({{1, {-1, 7, 5}}}).hops[0]), 5.0);
  EXPECT_EQ(trace::CheckTime(MakeRoute({{1, {3, 0, -1}}}).hops[0]), 1.0);
  EXPECT_EQ(trace::CheckTime(MakeRoute({{1, {-1, -1, -1}}}).hops[0]), std::nullopt);
  EXPECT_EQ(trace::LimitKilometres(44), 4600);
}

struct DistanceCase {
  const char* name;
  model::Coordinates a, b;
  double kilometres;
  double tolerance;
};

void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }

class GreatCircleTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(GreatCircleTest, KnownCityPairs) {
  const DistanceCase& c = GetParam();
  EXPECT_NEAR(trace::GreatCircleKilometres(c.a, c.b), c.kilometres, c.tolerance);
  EXPECT_NEAR(trace::GreatCircleKilometres(c.b, c.a), c.kilometres, c.tolerance);
}

// Published great-circle distances (to within their rounding), and the sphere's own landmarks.
INSTANTIATE_TEST_SUITE_P(
    Pairs, GreatCircleTest,
    ::testing::Values(
        DistanceCase{"LondonParis", {51.5074, -0.1278}, {48.8566, 2.3522}, 344, 2},
        DistanceCase{"NewYorkLosAngeles", {40.7128, -74.0060}, {34.0522, -118.2437}, 3936, 10},
        DistanceCase{"BeijingMountainView", {39.9236, 116.3600}, {37.4225, -122.0850}, 9550, 15},
        DistanceCase{"SydneyLondon", {-33.8688, 151.2093}, {51.5074, -0.1278}, 16994, 40},
        DistanceCase{"SuvaApiaAcross180", {-18.1416, 178.4419}, {-13.8333, -171.7667}, 1151, 5},
        DistanceCase{"SamePlace", {39.9236, 116.3600}, {39.9236, 116.3600}, 0, 1e-9},
        DistanceCase{"QuarterOfTheEquator", {0, 0}, {0, 90}, 10007.56, 0.01},
        DistanceCase{"Antipodes", {45, 10}, {-45, -170}, 20015.11, 0.01},
        DistanceCase{"PoleToPole", {90, 0}, {-90, 0}, 20015.11, 0.01}));

}  // namespace
