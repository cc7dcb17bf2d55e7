// The distance check over routes of known places: which hops are doubted, and why.
#include "trace/distance_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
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
const City kJohannesburg{"Johannesburg", -26.2041, 28.0473};
const City kSydney{"Sydney", -33.8688, 151.2093};
const City kLondon{"London", 51.5074, -0.1278};
const City kTokyo{"Tokyo", 35.6762, 139.6503};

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

// Where something can be: within kilometres of hop number of (0: the route's origin).
struct Within {
  int kilometres;
  int of;
  friend bool operator==(const Within&, const Within&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Within& w) {
    return os << w.kilometres << " km of hop " << w.of;
  }
};

struct Doubted {
  std::vector<int> conflictsWith;
  Within bound;
  friend bool operator==(const Doubted&, const Doubted&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Doubted& d) {
    os << "conflicts with";
    for (const int hop : d.conflictsWith) os << ' ' << hop;
    return os << ", within " << d.bound;
  }
};

struct CheckCase {
  const char* name;
  std::vector<HopRow> hops;
  std::optional<Within> start;     // none: nothing located
  std::map<int, Doubted> doubted;  // by hop number
  std::optional<City> origin = {};
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class DistanceCheckTest : public ::testing::TestWithParam<CheckCase> {};

const model::RouteHop& HopNumbered(const model::Route& route, int number) {
  for (const model::RouteHop& hop : route.hops) {
    if (hop.hop == number) return hop;
  }
  throw std::out_of_range("no hop " + std::to_string(number));
}

TEST_P(DistanceCheckTest, DoubtsExactlyTheHopsThatTheTimesRuleOut) {
  model::Route route = MakeRoute(GetParam().hops);
  if (GetParam().origin) {
    route.origin = model::Coordinates{GetParam().origin->latitude, GetParam().origin->longitude};
  }
  trace::CheckDistances(route);
  std::size_t trustedCircles = route.origin ? 1 : 0;
  for (const model::RouteHop& hop : route.hops) {
    if (!hop.doubt && trace::CheckTime(hop) && hop.place && hop.place->coordinates) {
      ++trustedCircles;
    }
  }
  std::map<int, Doubted> doubted;
  for (const model::RouteHop& hop : route.hops) {
    if (!hop.doubt) continue;
    doubted[hop.hop] = {hop.doubt->conflictsWith,
                        {hop.doubt->bound.withinKilometres, hop.doubt->bound.ofHop}};
    EXPECT_FALSE(hop.doubt->reason.empty());
    // The reason names a trusted hop it conflicts with, or all of them, or the start.
    const text::Text& reason = hop.doubt->reason;
    bool named = reason.find(u" hops ") != text::Text::npos ||
                 reason.find(u"the trace's start") != text::Text::npos;
    for (const int other : hop.doubt->conflictsWith) {
      named = named ||
              reason.find(text::FromAscii("hop " + std::to_string(other) + " (")) != text::Text::npos;
    }
    EXPECT_TRUE(named) << text::ToUtf8(reason);
    // Its area: a circle about every trusted hop (and the origin), the bound's among them.
    const model::Bound& bound = hop.doubt->bound;
    EXPECT_EQ(bound.area.size(), trustedCircles) << "hop " << hop.hop;
    if (bound.ofHop != 0) {
      const model::Coordinates& of = *HopNumbered(route, bound.ofHop).place->coordinates;
      EXPECT_TRUE(std::any_of(bound.area.begin(), bound.area.end(), [&](const auto& circle) {
        return circle.centre == of &&
               std::llround(circle.radiusKilometres) == bound.withinKilometres;
      })) << "hop " << hop.hop;
    }
    // The bound is the tightest of the hops' circles; the origin's is not a hop's.
    for (const model::AreaCircle& circle : bound.area) {
      if (route.origin && circle.centre == *route.origin) continue;
      EXPECT_GE(std::llround(circle.radiusKilometres), bound.withinKilometres);
    }
  }
  EXPECT_EQ(doubted, GetParam().doubted);

  ASSERT_EQ(route.start.has_value(), GetParam().start.has_value());
  if (route.start) {
    EXPECT_EQ((Within{route.start->withinKilometres, route.start->ofHop}), *GetParam().start);
    EXPECT_EQ(route.start->area.size(), trustedCircles);
  }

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
                  Within{400, 2},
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
                  Within{600, 3},
                  {{8, {{3, 4, 6, 7}, {5200, 3}}},
                   {9, {{3, 4, 6, 7}, {5300, 3}}},
                   {10, {{3, 4, 6, 7}, {5200, 3}}},
                   {11, {{3, 4, 6, 7}, {5200, 3}}}}},
        // Johannesburg to 1.1.1.1, the data placing hop 3 and the anycast target in Sydney.
        CheckCase{"JohannesburgToSydney",
                  {{1, {0, 0, 0}},
                   {2, {3, 3, 3}, kJohannesburg},
                   {3, {12, 12, 12}, kSydney},
                   {4, {-1, -1, -1}},
                   {5, {150, 150, 150}, kLondon},
                   {6, {290, 290, 290}, kTokyo},
                   {7, {14, 14, 14}, kSydney}},
                  Within{500, 2},
                  {{3, {{2, 5}, {1900, 2}}}, {7, {{2, 5}, {2100, 2}}}}},
        CheckCase{"AnycastTargetFarAway",
                  {{1, {0, 0, 0}, kAmsterdam},
                   {2, {3, 2, 2}, kAmsterdam},
                   {3, {9, 8, 9}, kAmsterdam},
                   {4, {10, 10, 11}, kMountainView}},
                  Within{300, 1},
                  {{4, {{1, 2, 3}, {1500, 1}}}}},
        // The fastest hop loses to the many: the largest set comes before the smallest time.
        CheckCase{"FirstPublicHopPlacedWrong",
                  {{1, {1, 1, 1}, kSaoPaulo},
                   {2, {3, 2, 2}, kMontreal},
                   {3, {5, 4, 4}, kMontreal},
                   {4, {9, 8, 9}, kMontreal}},
                  Within{400, 2},
                  {{1, {{2, 3, 4}, {700, 2}}}}},
        // One against one: the hop with the smaller time is trusted, and bounds both.
        CheckCase{"TwoLoneHopsInConflict",
                  {{1, {12, 13, 12}, kMontreal}, {2, {6, 5, 5}, kBeijing}},
                  Within{700, 2},
                  {{1, {{2}, {2100, 2}}}}},
        // Two sets of two whose fastest hops are equally fast: the earlier hop numbers win.
        CheckCase{"TieBetweenTwoEqualSets",
                  {{1, {10, 10, 10}, kAmsterdam},
                   {2, {12, 12, 12}, kAmsterdam},
                   {3, {10, 10, 10}, kSaoPaulo},
                   {4, {11, 11, 11}, kSaoPaulo}},
                  Within{1200, 1},
                  {{3, {{1, 2}, {2400, 1}}}, {4, {{1, 2}, {2500, 1}}}}},
        CheckCase{"TieBrokenByTheFastestHop",
                  {{1, {10, 10, 10}, kAmsterdam},
                   {2, {12, 12, 12}, kAmsterdam},
                   {3, {20, 8, 20}, kSaoPaulo},
                   {4, {20, 20, 20}, kSaoPaulo}},
                  Within{1000, 3},
                  {{1, {{3, 4}, {2200, 3}}}, {2, {{3, 4}, {2400, 3}}}}},
        // The tightest trusted limit is not the first hop's, and two hops share it: the bounds
        // are of the smaller hop number.
        CheckCase{"TrustedHopsTiedForTheTightestLimit",
                  {{1, {12, 12, 12}, kAmsterdam},
                   {2, {10, 10, 10}, kAmsterdam},
                   {3, {10, 11, 10}, kAmsterdam},
                   {4, {15, 15, 15}, kMountainView}},
                  Within{1200, 2},
                  {{4, {{1, 2, 3}, {2900, 2}}}}},
        // Only hops with a place, coordinates and an answer take part; here one does, and
        // fewer than two located hops doubt nothing: the one alone bounds the start.
        CheckCase{"HopsWithoutTimesOrPlaces",
                  {{1, {0, 0, 0}},
                   {2, {-1, -1, -1}, kMountainView},
                   {3, {4, 4, 4}, kBeijing, false},
                   {4, {5, -1, -1}, kBeijing},
                   {5, {6, 6, 6}}},
                  Within{700, 4},
                  {}},
        CheckCase{"NothingLocated",
                  {{1, {0, 0, 0}}, {2, {-1, -1, -1}, kBeijing}, {3, {4, 4, 4}, kBeijing, false}},
                  std::nullopt,
                  {}},
        CheckCase{"HopsAtOnePlace",
                  {{1, {1, 1, 1}, kBeijing},
                   {2, {2, 2, 2}, kBeijing},
                   {3, {3, 3, 3}, kBeijing},
                   {4, {30, 30, 30}, kBeijing}},
                  Within{300, 1},
                  {}},
        CheckCase{"HopsAtOnePlaceAndOneAway",
                  {{1, {1, 1, 1}, kBeijing},
                   {2, {2, 2, 2}, kBeijing},
                   {3, {9, 9, 9}, kMountainView},
                   {4, {3, 3, 3}, kBeijing}},
                  Within{300, 1},
                  {{3, {{1, 2, 4}, {1400, 1}}}}},
        // Suva and Apia are 1,150 km apart across the 180th meridian, not 350 degrees.
        CheckCase{"AcrossThe180thMeridian",
                  {{1, {2, 2, 2}, kSuva}, {2, {6, 6, 6}, kApia}, {3, {8, 8, 8}, kSuva}},
                  Within{400, 1},
                  {}},
        CheckCase{"AcrossThe180thMeridianTooFar",
                  {{1, {2, 2, 2}, kSuva}, {2, {3, 3, 3}, kApia}, {3, {8, 8, 8}, kSuva}},
                  Within{400, 1},
                  {{2, {{1}, {900, 1}}}}},
        // Madrid and Wellington lie 19,855 km apart, nearly opposite: limits over a hemisphere.
        CheckCase{"NearAntipodalWithinReach",
                  {{1, {100, 100, 100}, kMadrid}, {2, {100, 100, 100}, kWellington}},
                  Within{10200, 1},
                  {}},
        CheckCase{"NearAntipodalOutOfReach",
                  {{1, {95, 95, 95}, kMadrid}, {2, {95, 95, 95}, kWellington}},
                  Within{9700, 1},
                  {{2, {{1}, {19400, 1}}}}},
        // Opposite poles, each limit leaving out only a disc about the other pole: they share
        // a band about the equator that holds neither centre nor any crossing of the edges.
        CheckCase{"OppositePolesShareABand",
                  {{1, {190, 190, 190}, kNorthPole}, {2, {190, 190, 190}, kSouthPole}},
                  Within{19200, 1},
                  {}},
        // Three circles, each two of which overlap, but with no point common to all three: the
        // third conflicts with neither trusted hop alone, so with both.
        CheckCase{"PairwiseButNotTogether",
                  {{1, {65, 65, 65}, kEquator0},
                   {2, {65, 65, 65}, kEquator120},
                   {3, {65, 65, 65}, kEquator240}},
                  Within{6700, 1},
                  {{3, {{1, 2}, {13400, 1}}}}},
        // An origin where the trace did start changes nothing.
        CheckCase{"OriginAgreesWithTheRoute",
                  {{2, {3, 3, 3}, kJohannesburg},
                   {3, {12, 12, 12}, kSydney},
                   {5, {150, 150, 150}, kLondon},
                   {6, {290, 290, 290}, kTokyo},
                   {7, {14, 14, 14}, kSydney}},
                  Within{500, 2},
                  {{3, {{2, 5}, {1900, 2}}}, {7, {{2, 5}, {2100, 2}}}},
                  kJohannesburg},
        // The origin always holds: started near Sydney, the fast hop placed in Johannesburg is
        // the one ruled out, and London with it, though the hops alone would trust them.
        CheckCase{"OriginOverrulesTheFastestHop",
                  {{2, {3, 3, 3}, kJohannesburg},
                   {3, {12, 12, 12}, kSydney},
                   {5, {150, 150, 150}, kLondon},
                   {6, {290, 290, 290}, kTokyo},
                   {7, {14, 14, 14}, kSydney}},
                  Within{1400, 3},
                  {{2, {{3, 7}, {1900, 3}}}, {5, {{3, 7}, {16600, 3}}}},
                  kSydney},
        // One located hop is doubted by the origin alone, and bounded by it.
        CheckCase{"OriginAloneAgainstOneHop",
                  {{1, {0, 0, 0}}, {2, {5, 5, 5}, kBeijing}},
                  Within{200, 0},
                  {{2, {{}, {900, 0}}}},
                  kAmsterdam},
        CheckCase{"OriginWithNothingLocated", {{1, {0, 0, 0}}}, Within{200, 0}, {}, kAmsterdam}));

TEST(DistanceCheckReason, NamesTheTrustedHopItMissesByTheMost) {
  model::Route route = MakeRoute({{3, {4, 4, 5}, kBeijing},
                                  {4, {5, 6, 5}, kBeijing},
                                  {7, {38, 37, 38}, kGuangzhou},
                                  {8, {45, 44, 46}, kMountainView}});
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[3].doubt);
  EXPECT_EQ(text::ToUtf8(route.hops[3].doubt->reason),
            "Mountain View is 9,550 km from hop 3 (Beijing): answering in 44 ms and 4 ms they "
            "can be at most 5,200 km apart. It can be within 5,200 km of hop 3 (Beijing).");
}

TEST(DistanceCheckReason, WritesBelowOneAsTheLineDoesAndCountsItAsOne) {
  model::Route route = MakeRoute({{1, {0, 0, 2}, kAmsterdam}, {2, {4, 4, 4}, kMontreal}});
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[1].doubt);
  // 100 km per ms of 1 and 4 ms, and 200 km for each place.
  EXPECT_EQ(text::ToUtf8(route.hops[1].doubt->reason),
            "Montreal is 5,500 km from hop 1 (Amsterdam): answering in 4 ms and <1 ms they can be "
            "at most 900 km apart. It can be within 900 km of hop 1 (Amsterdam).");
}

TEST(DistanceCheckReason, ThePairwiseFailureSaysSoInPlainWords) {
  model::Route route = MakeRoute({{1, {65, 65, 65}, kEquator0},
                                  {2, {65, 65, 65}, kEquator120},
                                  {3, {65, 65, 65}, kEquator240}});
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[2].doubt);
  EXPECT_EQ(text::ToUtf8(route.hops[2].doubt->reason),
            "Equator 240 is within reach of each of hops 1 and 2 alone but not of them together: "
            "answering in 65 ms it must lie within 6,700 km of where they place the user. It can be "
            "within 13,400 km of hop 1 (Equator 0).");
}

TEST(DistanceCheckReason, EndsWithWhereTheDoubtedHopCanBe) {
  model::Route route = MakeRoute({{1, {0, 0, 0}},
                                  {2, {3, 3, 3}, kJohannesburg},
                                  {3, {12, 12, 12}, kSydney},
                                  {4, {-1, -1, -1}},
                                  {5, {150, 150, 150}, kLondon},
                                  {6, {290, 290, 290}, kTokyo},
                                  {7, {14, 14, 14}, kSydney}});
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[2].doubt && route.hops[6].doubt);
  EXPECT_EQ(text::ToUtf8(route.hops[2].doubt->reason),
            "Sydney is 11,040 km from hop 2 (Johannesburg): answering in 12 ms and 3 ms they can "
            "be at most 1,900 km apart. It can be within 1,900 km of hop 2 (Johannesburg).");
  EXPECT_EQ(text::ToUtf8(route.hops[6].doubt->reason),
            "Sydney is 11,040 km from hop 2 (Johannesburg): answering in 14 ms and 3 ms they can "
            "be at most 2,100 km apart. It can be within 2,100 km of hop 2 (Johannesburg).");
  // The possible area: a circle about every trusted hop, its own limit added to each's.
  const model::Coordinates johannesburg{kJohannesburg.latitude, kJohannesburg.longitude};
  const model::Coordinates london{kLondon.latitude, kLondon.longitude};
  const model::Coordinates tokyo{kTokyo.latitude, kTokyo.longitude};
  EXPECT_EQ(route.hops[2].doubt->bound.area,
            (std::vector<model::AreaCircle>{{johannesburg, 1900}, {london, 16600}, {tokyo, 30600}}));
  ASSERT_TRUE(route.start);
  EXPECT_EQ(route.start->area,
            (std::vector<model::AreaCircle>{{johannesburg, 500}, {london, 15200}, {tokyo, 29200}}));
}

TEST(DistanceCheckReason, AHopAwayFromTheOriginConflictsWithTheStart) {
  model::Route route = MakeRoute({{2, {3, 3, 3}, kJohannesburg},
                                  {3, {12, 12, 12}, kSydney},
                                  {7, {14, 14, 14}, kSydney}});
  route.origin = model::Coordinates{kSydney.latitude, kSydney.longitude};
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[0].doubt);
  EXPECT_EQ(text::ToUtf8(route.hops[0].doubt->reason),
            "Johannesburg is 11,040 km from the trace's start (-33.87, 151.21): answering in 3 ms "
            "it can be at most 700 km from it. It can be within 1,900 km of hop 3 (Sydney).");
  EXPECT_EQ(route.hops[0].doubt->conflictsWith, (std::vector<int>{3, 7}));
  // The origin's circle is one of the area's, the start's too.
  const model::AreaCircle origin{*route.origin, trace::kOriginSlackKilometres};
  EXPECT_EQ(route.start->area.back(), origin);
  EXPECT_EQ(route.hops[0].doubt->bound.area.back(),
            (model::AreaCircle{*route.origin, trace::kOriginSlackKilometres + 500}));

  model::Route alone = MakeRoute({{2, {5, 5, 5}, kBeijing}});
  alone.origin = model::Coordinates{kAmsterdam.latitude, kAmsterdam.longitude};
  trace::CheckDistances(alone);
  ASSERT_TRUE(alone.hops[0].doubt);
  EXPECT_NE(alone.hops[0].doubt->reason.find(u"from the trace's start"), text::Text::npos);
  EXPECT_NE(alone.hops[0].doubt->reason.find(u". It can be within 900 km of the trace's start."),
            text::Text::npos)
      << text::ToUtf8(alone.hops[0].doubt->reason);
}

TEST(DistanceCheckTime, SmallestAnsweredProbeWithBelowOneAsOne) {
  EXPECT_EQ(trace::CheckTime(MakeRoute({{1, {-1, 7, 5}}}).hops[0]), 5.0);
  EXPECT_EQ(trace::CheckTime(MakeRoute({{1, {3, 0, -1}}}).hops[0]), 1.0);
  EXPECT_EQ(trace::CheckTime(MakeRoute({{1, {-1, -1, -1}}}).hops[0]), std::nullopt);
  EXPECT_EQ(trace::LimitKilometres(44), 4600);
}

// Rounds of probes and traces read from elsewhere bring more than the three times.
TEST(DistanceCheckTime, StatisticsThenTheHopsOwnRepliesThenTheThreeTimes) {
  model::RouteHop hop = MakeRoute({{4, {9, 8, 9}}}).hops[0];
  hop.address = u"192.0.2.4";
  model::RouteHop withStats = hop;
  withStats.stats = model::HopStats{.sent = 10, .received = 7, .bestMs = 3.5};
  EXPECT_EQ(trace::CheckTime(withStats), 3.5);
  withStats.stats->bestMs = 0.3;
  EXPECT_EQ(trace::CheckTime(withStats), 1.0);
  // No answer among the rounds: nothing to count, and the three times are not asked.
  model::RouteHop silentStats = hop;
  silentStats.stats = model::HopStats{.sent = 10, .received = 0};
  silentStats.replies = {{u"192.0.2.4", {Kind::kMilliseconds, 2}}};
  EXPECT_EQ(trace::CheckTime(silentStats), 2.0);

  model::RouteHop withReplies = hop;
  withReplies.replies = {{u"192.0.2.4", {Kind::kMilliseconds, 6}},
                         {u"198.51.100.9", {Kind::kMilliseconds, 2}},
                         {u"", {Kind::kTimedOut, 0}},
                         {u"192.0.2.4", {Kind::kMilliseconds, 4}},
                         {u"192.0.2.4", {Kind::kMilliseconds, 5}}};
  EXPECT_EQ(trace::CheckTime(withReplies), 4.0);
  withReplies.replies = {{u"198.51.100.9", {Kind::kMilliseconds, 2}}, {u"", {Kind::kTimedOut, 0}}};
  EXPECT_EQ(trace::CheckTime(withReplies), std::nullopt);

  EXPECT_EQ(trace::CheckTime(hop), 8.0);
}

// A doubted hop's reason writes the time the check took, whichever source gave it.
TEST(DistanceCheckTime, TheReasonWritesTheTimeTheCheckUsed) {
  model::Route route = MakeRoute({{1, {1, 1, 1}, kAmsterdam}, {2, {40, 40, 40}, kMontreal}});
  route.hops[1].address = u"192.0.2.2";
  route.hops[1].stats = model::HopStats{.sent = 5, .received = 5, .bestMs = 4};
  route.hops[0].replies = {{u"", {Kind::kBelowOne, 0}}};
  route.hops[0].address = u"192.0.2.1";
  route.hops[0].replies = {{u"192.0.2.1", {Kind::kBelowOne, 0}}};
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[1].doubt);
  EXPECT_EQ(text::ToUtf8(route.hops[1].doubt->reason),
            "Montreal is 5,500 km from hop 1 (Amsterdam): answering in 4 ms and <1 ms they can be "
            "at most 900 km apart. It can be within 900 km of hop 1 (Amsterdam).");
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
