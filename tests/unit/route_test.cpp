// The route that the hop list builder keeps beside the list: hops, times, addresses, entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "location/world_store.h"
#include "tests/support/fake_scenarios.h"
#include "tests/support/fake_toolkit.h"
#include "tests/support/hop_list_fixture.h"
#include "text/text.h"
#include "trace/hop_list.h"
#include "trace/output_lines.h"

namespace {

using testing_support::FakeToolkit;
using Kind = model::ProbeTime::Kind;
using Strings = std::vector<std::string>;

const std::string kOutput =
    "\r\n"
    "Tracing route to gateway [192.0.2.9]\r\n"
    "over a maximum of 30 hops:\r\n"
    "\r\n"
    "  1    <1 ms    <1 ms    <1 ms  192.0.2.1 \r\n"
    "  2     *        *        *     Request timed out.\r\n"
    "  3    12 ms     *      2561 ms  198.151.100.200 \r\n"
    "  4    40 ms    41 ms    39 ms  2001:db8::1 \r\n"
    "  5     9 ms     8 ms     9 ms  192.0.2.77 reports: Destination host unreachable.\r\n"
    "\r\n"
    "Trace complete.\r\n";

class RouteTest : public testing_support::HopListFixture {
 protected:
  void Walk(const std::string& accumulated) {
    state.OutputLines = trace::SplitOutputLines(text::FromAscii(accumulated));
    trace::UpdateHopList(state, window);
  }

  // Every hop's entry is the list's entry at its index, and its hops come in order, once each.
  void ExpectRouteMatchesList() {
    int previous = 0;
    for (const model::RouteHop& hop : state.Route.hops) {
      ASSERT_LT(hop.entryIndex, window.ListCount()) << "hop " << hop.hop;
      EXPECT_EQ(window.list[static_cast<std::size_t>(hop.entryIndex)], hop.entry)
          << "hop " << hop.hop;
      EXPECT_GT(hop.hop, previous);
      previous = hop.hop;
      EXPECT_EQ(hop.entry.substr(hop.entry.size() - hop.location.size()), hop.location);
    }
  }
};

TEST_F(RouteTest, AWholeTraceGivesOneHopPerHopEntry) {
  Walk(kOutput);
  const std::vector<model::RouteHop>& hops = state.Route.hops;
  ASSERT_EQ(hops.size(), 5u);
  ExpectRouteMatchesList();
  EXPECT_TRUE(state.Route.completed);
  EXPECT_FALSE(state.Route.stopped);
  EXPECT_EQ(window.route, state.Route);

  struct Expected {
    int hop;
    const char16_t* address;
    std::array<model::ProbeTime, 3> times;
    const char16_t* location;
  };
  const model::ProbeTime below{Kind::kBelowOne, 0};
  const model::ProbeTime none{Kind::kTimedOut, 0};
  const Expected expected[] = {
      {1, u"192.0.2.1", {below, below, below}, u"DoclandNet 1"},
      {2, u"", {none, none, none}, u""},  // "timed" is its hop address, and no address
      {3, u"198.151.100.200", {{{Kind::kMilliseconds, 12}, none, {Kind::kMilliseconds, 2561}}},
       u"WidelandFar"},
      {4, u"2001:db8::1",
       {{{Kind::kMilliseconds, 40}, {Kind::kMilliseconds, 41}, {Kind::kMilliseconds, 39}}},
       u""},
      // The error names its address before "reports:"; the entry looks up its next-to-last word.
      {5, u"192.0.2.77",
       {{{Kind::kMilliseconds, 9}, {Kind::kMilliseconds, 8}, {Kind::kMilliseconds, 9}}}, u""},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].hop);
    EXPECT_EQ(hops[i].hop, expected[i].hop);
    EXPECT_EQ(hops[i].entryIndex, expected[i].hop);
    EXPECT_EQ(hops[i].address, expected[i].address);
    EXPECT_EQ(hops[i].times, expected[i].times);
    EXPECT_EQ(hops[i].location, expected[i].location);
  }
}

TEST_F(RouteTest, ReadsCutAnywhereKeepTheRouteInStepWithTheList) {
  // The hop being written is rewritten on later walks; the route must follow every rewrite.
  std::mt19937 random(29);
  for (int run = 0; run < 20; ++run) {
    window = FakeToolkit();
    state = trace::TraceState();
    state.Databases = database_->databases();
    std::size_t end = 0;
    while (!state.StopRequested && end < kOutput.size()) {
      end = std::min(kOutput.size(), end + 1 + random() % 40);
      Walk(kOutput.substr(0, end));
      ExpectRouteMatchesList();
      if (HasFailure()) return;
    }
    ASSERT_EQ(state.Route.hops.size(), 5u);
    EXPECT_EQ(state.Route.hops[2].address, u"198.151.100.200");
    EXPECT_EQ(window.route, state.Route);
  }
}

TEST_F(RouteTest, EveryChangeOfTheRouteIsAnnounced) {
  Walk("\r\nTracing route to 192.0.2.9 over a maximum of 30 hops\r\n\r\n  1");
  EXPECT_EQ(window.routeChanges, 1);  // hop 1 added; the header is no hop
  ASSERT_EQ(state.Route.hops.size(), 1u);
  EXPECT_EQ(state.Route.hops[0].address, u"");
  EXPECT_EQ(state.Route.hops[0].times[0].kind, Kind::kTimedOut);  // not written yet

  Walk("\r\nTracing route to 192.0.2.9 over a maximum of 30 hops\r\n\r\n"
       "  1    <1 ms    <1 ms    <1 ms  192.0.2.1 \r\n");
  EXPECT_EQ(window.routeChanges, 2);  // hop 1 rewritten
  ASSERT_EQ(state.Route.hops.size(), 1u);
  EXPECT_EQ(state.Route.hops[0].address, u"192.0.2.1");
  EXPECT_EQ(window.route, state.Route);

  Walk("\r\nTracing route to 192.0.2.9 over a maximum of 30 hops\r\n\r\n"
       "  1    <1 ms    <1 ms    <1 ms  192.0.2.1 \r\n\r\nTrace complete.\r\n");
  EXPECT_TRUE(window.route.completed);
}

TEST_F(RouteTest, EachHopEntryCarriesItsWholeTextAsItsTip) {
  Walk(kOutput);
  for (const model::RouteHop& hop : state.Route.hops) {
    ASSERT_TRUE(window.looks.count(hop.entryIndex)) << "hop " << hop.hop;
    // No place is known here, so no hop is doubted and the tip is the entry alone.
    EXPECT_EQ(window.looks[hop.entryIndex], (toolkit::EntryLook{hop.entry, false}));
  }
}

// The fake tracert's Beijing to 8.8.8.8 trace over a world file that places its hops: the route
// carries the places, hops 8 to 11 are doubted, and their entries' tips say why.
TEST(RouteWithPlaces, TheBeijingRouteDoubtsTheHopsPlacedAtTheOwnersSeat) {
  std::unique_ptr<location::MaxMindFile> file;
  ASSERT_EQ(location::MaxMindFile::Open(
                (std::filesystem::path(WORLD_FIXTURES) / "route.mmdb").u16string(),
                location::MaxMindFile::Kind::kCity, {"en"}, &file),
            location::MaxMindFile::Status::kOpened);
  trace::TraceState state;
  state.Databases = {{}, std::make_shared<location::WorldStore>(std::move(file), nullptr)};
  FakeToolkit window;
  const fake_scenarios::Scenario* scenario = fake_scenarios::Find("route.test");
  ASSERT_NE(scenario, nullptr);
  std::string output;
  for (const fake_scenarios::Piece& piece : scenario->pieces) output += piece.bytes;
  // Read by read as the runner would, a line at a time, so that the check runs after each hop.
  for (std::size_t end = output.find('\n'); end != std::string::npos;
       end = output.find('\n', end + 1)) {
    state.OutputLines = trace::SplitOutputLines(text::FromAscii(output.substr(0, end + 1)));
    trace::UpdateHopList(state, window);
  }
  ASSERT_TRUE(state.Route.completed);
  ASSERT_EQ(state.Route.hops.size(), 11u);
  for (const model::RouteHop& hop : state.Route.hops) {
    SCOPED_TRACE(hop.hop);
    EXPECT_EQ(hop.doubt.has_value(), hop.hop >= 8);
    // The entry's look carries its doubt; the entry's text stays as the line made it.
    const toolkit::EntryLook& look = window.looks.at(hop.entryIndex);
    EXPECT_EQ(look.tip, hop.doubt ? hop.entry + u"\n" + hop.doubt->reason : hop.entry);
    EXPECT_EQ(look.doubted, hop.doubt.has_value());
    EXPECT_EQ(window.list.at(static_cast<std::size_t>(hop.entryIndex)), hop.entry);
  }
  const model::RouteHop& hop3 = state.Route.hops[2];
  ASSERT_TRUE(hop3.place && hop3.place->coordinates);
  EXPECT_EQ(hop3.place->city, u"Beijing");
  EXPECT_EQ(hop3.place->coordinates->latitude, 39.9236);
  EXPECT_EQ(hop3.place->asNumber, 4808u);
  EXPECT_FALSE(state.Route.hops[0].place);  // 192.168.1.1: special-purpose
  EXPECT_EQ(state.Route.hops[7].doubt->conflictsWith, (std::vector<int>{3, 4, 6, 7}));
  EXPECT_EQ(text::ToUtf8(state.Route.hops[7].doubt->reason),
            "Mountain View is 9,550 km from hop 3 (Beijing): answering in 44 ms and 4 ms they can "
            "be at most 5,200 km apart. It can be within 5,200 km of hop 3 (Beijing).");
  ASSERT_TRUE(state.Route.start);
  EXPECT_EQ(state.Route.start->withinKilometres, 600);
  EXPECT_EQ(state.Route.start->ofHop, 3);
  EXPECT_EQ(window.route, state.Route);
}

}  // namespace
