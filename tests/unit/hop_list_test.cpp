// The hop list builder, walk by walk and line by line: entry texts, state, yields and flags.
#include "trace/hop_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_toolkit.h"
#include "tests/support/location_fixture.h"
#include "text/text.h"

namespace {

using testing_support::AddressNumber;
using testing_support::FakeToolkit;
using testing_support::LocationDatabase;
using Strings = std::vector<std::string>;

std::string Spaces(std::size_t count) { return std::string(count, ' '); }

const std::string kHeader = "Tracing route to gateway [192.0.2.9]";
const std::string kHop1 = "  1    <1 ms    <1 ms    <1 ms  192.0.2.1 ";
const std::string kHop1Entry = kHop1 + Spaces(6) + "DoclandNet 1";
const std::string kHop2 = "  2     *        *        *     Request timed out.";
const std::string kHop2Entry = kHop2 + Spaces(10);  // "timed" is the next-to-last field
const std::string kHeaderEntry = kHeader + Spaces(15);

class HopListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = std::make_unique<LocationDatabase>(std::vector<dbbuild::Range>{
        {AddressNumber("192.0.2.1"), AddressNumber("192.0.2.1"), "Docland", "Net 1"},
        {AddressNumber("192.0.2.9"), AddressNumber("192.0.2.9"), "Docland", "Net 9"},
        {AddressNumber("198.151.100.200"), AddressNumber("198.151.100.200"), "Wideland", "Far"},
    });
  }
  static void TearDownTestSuite() { database_.reset(); }

  void Walk(const Strings& lines) {
    state.OutputLines.clear();
    for (const std::string& line : lines) state.OutputLines.push_back(text::FromAscii(line));
    trace::UpdateHopList(state, window);
  }

  Strings Entries() const {
    Strings entries;
    for (const text::Text& entry : window.list) entries.push_back(text::ToUtf8(entry));
    return entries;
  }

  static inline std::unique_ptr<LocationDatabase> database_;
  FakeToolkit window;
  trace::TraceState state;
};

TEST_F(HopListTest, FixtureDatabaseAnswersTheExampleAddresses) {
  // Without this every expectation below that names a location would test nothing of the builder.
  Walk({kHop1});
  ASSERT_EQ(Entries(), (Strings{kHop1Entry}));
}

TEST_F(HopListTest, WorkedExampleWalkByWalk) {
  const std::string over = "over a maximum of 30 hops:";

  // First walk: the read ended right after the first hop's number.
  Walk({"", kHeader, over, "", "  1"});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, "  1" + Spaces(15)}));
  EXPECT_EQ(state.LastHopNumber, 1);
  EXPECT_EQ(state.LastHopLine, u"  1");
  EXPECT_EQ(state.CurrentLine, u"  1");
  EXPECT_EQ(window.yields, 6);  // five lines, and the header set once
  EXPECT_FALSE(state.StopRequested);

  // Second walk: the first hop's line is whole; its entry is set with the location.
  Walk({"", kHeader, over, "", kHop1, ""});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  const std::string entry = Entries()[1];
  EXPECT_EQ(entry.find("DoclandNet 1") - entry.find("192.0.2.1"), 16u);
  EXPECT_EQ(state.LastHopNumber, 1);
  EXPECT_EQ(state.LastHopLine, u"  1");
  EXPECT_EQ(window.yields, 6 + 7);

  // Every later walk sets entry 1 again, because LastHopLine still holds the partial start.
  window.list[1] = u"overwritten";
  Walk({"", kHeader, over, "", kHop1, ""});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  EXPECT_EQ(window.yields, 6 + 7 + 7);

  // Last walk: the completion line ends it; the lines after it are never examined.
  Walk({"", kHeader, over, "", kHop1, "", "Trace complete.", "", "  2  192.0.2.1 "});
  EXPECT_EQ(Entries(),
            (Strings{kHeaderEntry, kHop1Entry, "Trace complete.  192.0.2.9  DoclandNet 9"}));
  EXPECT_TRUE(state.StopRequested);
  EXPECT_EQ(state.CurrentLine, u"Trace complete.");
  EXPECT_EQ(state.LastHopNumber, 1);
  EXPECT_EQ(window.yields, 6 + 7 + 7 + 7);  // no yield after the completion line
}

struct LineCase {
  const char* name;
  Strings listBefore;
  std::int16_t lastHopNumber;
  std::string lastHopLine;
  std::string line;
  Strings listAfter;
  std::int16_t lastHopNumberAfter;
  std::string lastHopLineAfter;
  int yields;
  bool completes;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class SingleLineTest : public HopListTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SingleLineTest, OneLineOneWalk) {
  const LineCase& c = GetParam();
  for (const std::string& entry : c.listBefore) window.list.push_back(text::FromAscii(entry));
  state.LastHopNumber = c.lastHopNumber;
  state.LastHopLine = text::FromAscii(c.lastHopLine);

  Walk({c.line});

  EXPECT_EQ(Entries(), c.listAfter);
  EXPECT_EQ(state.LastHopNumber, c.lastHopNumberAfter);
  EXPECT_EQ(text::ToUtf8(state.LastHopLine), c.lastHopLineAfter);
  EXPECT_EQ(window.yields, c.yields);
  EXPECT_EQ(state.StopRequested, c.completes);
  EXPECT_EQ(text::ToUtf8(state.CurrentLine), c.line);
}

// "host" is the next-to-last field.
const std::string kHopError =
    "  2    30 ms    31 ms    29 ms  192.0.2.9 reports: Destination host unreachable.";
const std::string kHop3 = "  3    10 ms     9 ms    11 ms  192.0.2.9 ";
const std::string kHop3Entry = kHop3 + Spaces(6) + "DoclandNet 9";

INSTANTIATE_TEST_SUITE_P(
    Lines, SingleLineTest,
    ::testing::Values(
        // Header phase.
        LineCase{"HeaderSetsEntry0OfTheEmptyList", {}, 0, "", kHeader,
                 {kHeaderEntry}, 0, "", 2, false},
        LineCase{"HeaderArrivingWholeReplacesItsPartialStart", {"Tracing rou" + Spaces(15)}, 0,
                 "", kHeader, {kHeaderEntry}, 0, "", 2, false},
        LineCase{"AddressFormHeader", {}, 0, "",
                 "Tracing route to 192.0.2.9 over a maximum of 30 hops",
                 {"Tracing route to 192.0.2.9 over a maximum of 30 hops" + Spaces(15)}, 0, "", 2,
                 false},
        LineCase{"OverLineChangesNothingOnAnEmptyList", {}, 0, "", "over a maximum of 30 hops:",
                 {}, 0, "", 1, false},
        LineCase{"BareOverChangesNothing", {kHeaderEntry}, 0, "", "over", {kHeaderEntry}, 0, "",
                 1, false},
        LineCase{"OveIsNotOver", {kHeaderEntry}, 0, "", "ove", {"ove" + Spaces(15)}, 0, "", 2,
                 false},
        LineCase{"EmptyLineBeforeTheFirstHop", {kHeaderEntry}, 0, "", "", {kHeaderEntry}, 0, "",
                 1, false},
        LineCase{"BlankPartialLineBeforeTheFirstHopSetsEntry0", {kHeaderEntry}, 0, "", "  ",
                 {"  " + Spaces(15)}, 0, "", 2, false},
        // Hops phase: new hops.
        LineCase{"HopLineEndingInAddressAndOneSpace", {kHeaderEntry}, 0, "", kHop1,
                 {kHeaderEntry, kHop1Entry}, 1, kHop1, 1, false},
        LineCase{"FifteenCharacterAddressGetsNoPadding", {kHeaderEntry}, 0, "",
                 "  1     2 ms     1 ms     1 ms  198.151.100.200 ",
                 {kHeaderEntry, "  1     2 ms     1 ms     1 ms  198.151.100.200 WidelandFar"}, 1,
                 "  1     2 ms     1 ms     1 ms  198.151.100.200 ", 1, false},
        LineCase{"AddressUnknownToTheDatabase", {kHeaderEntry}, 0, "",
                 "  1     2 ms     1 ms     1 ms  10.0.0.1 ",
                 {kHeaderEntry, "  1     2 ms     1 ms     1 ms  10.0.0.1 " + Spaces(7)}, 1,
                 "  1     2 ms     1 ms     1 ms  10.0.0.1 ", 1, false},
        LineCase{"RequestTimedOut", {kHeaderEntry, kHop1Entry}, 1, kHop1, kHop2,
                 {kHeaderEntry, kHop1Entry, kHop2Entry}, 2, kHop2, 1, false},
        LineCase{"HopReportingAnError", {kHeaderEntry, kHop1Entry}, 1, kHop1, kHopError,
                 {kHeaderEntry, kHop1Entry, kHopError + Spaces(11)}, 2, kHopError, 1, false},
        LineCase{"LineNotEndingInASpaceUsesTheFieldBeforeTheLast", {kHeaderEntry}, 0, "",
                 "  1  192.0.2.9 reports", {kHeaderEntry, "  1  192.0.2.9 reports" + Spaces(6) +
                 "DoclandNet 9"}, 1, "  1  192.0.2.9 reports", 1, false},
        LineCase{"LineWithOneSpaceUsesTheTextBeforeIt", {kHeaderEntry}, 0, "", "9x 192.0.2.1",
                 {kHeaderEntry, "9x 192.0.2.1" + Spaces(13)}, 9, "9x 192.0.2.1", 1, false},
        LineCase{"LineEndingInTwoSpacesHasNoAddress", {kHeaderEntry}, 0, "", "  1  192.0.2.1  ",
                 {kHeaderEntry, "  1  192.0.2.1  " + Spaces(15)}, 1, "  1  192.0.2.1  ", 1,
                 false},
        LineCase{"PartialHopNumberOnly", {kHeaderEntry}, 0, "", "  1",
                 {kHeaderEntry, "  1" + Spaces(15)}, 1, "  1", 1, false},
        LineCase{"PartialHopLineCutAfterAProbe", {kHeaderEntry}, 0, "", "  1    <1 ms",
                 {kHeaderEntry, "  1    <1 ms" + Spaces(13)}, 1, "  1    <1 ms", 1, false},
        LineCase{"AddressLongerThanFifteenGetsNoPadding", {kHeaderEntry}, 0, "",
                 "  1  router-in-rack-9.example ",
                 {kHeaderEntry, "  1  router-in-rack-9.example "}, 1,
                 "  1  router-in-rack-9.example ", 1, false},
        LineCase{"HopLineWithoutASpace", {kHeaderEntry}, 0, "", "7ms",
                 {kHeaderEntry, "7ms" + Spaces(15)}, 7, "7ms", 1, false},
        LineCase{"SpacesInsideTheNumberAreIgnored", {kHeaderEntry}, 0, "", "1 2 192.0.2.1 ",
                 {kHeaderEntry, "1 2 192.0.2.1 " + Spaces(6) + "DoclandNet 1"}, 12,
                 "1 2 192.0.2.1 ", 1, false},
        LineCase{"TabsAndSignAreRead", {kHeaderEntry}, 0, "", "\t+4 x ",
                 {kHeaderEntry, "\t+4 x " + Spaces(14)}, 4, "\t+4 x ", 1, false},
        LineCase{"HalfRoundsToEvenDown", {kHeaderEntry}, 0, "", "2.5 x ",
                 {kHeaderEntry, "2.5 x " + Spaces(14)}, 2, "2.5 x ", 1, false},
        LineCase{"HalfRoundsToEvenUp", {kHeaderEntry}, 0, "", "3.5 x ",
                 {kHeaderEntry, "3.5 x " + Spaces(14)}, 4, "3.5 x ", 1, false},
        LineCase{"FractionRoundsToNearest", {kHeaderEntry}, 0, "", "1.7 x ",
                 {kHeaderEntry, "1.7 x " + Spaces(14)}, 2, "1.7 x ", 1, false},
        LineCase{"HighestThreeDigitHop", {kHeaderEntry}, 0, "", "999 x ",
                 {kHeaderEntry, "999 x " + Spaces(14)}, 999, "999 x ", 1, false},
        LineCase{"HexadecimalPrefixIsNotANumber", {kHeaderEntry}, 1, kHop1, "0x9 y ",
                 {kHeaderEntry}, 1, kHop1, 1, false},
        LineCase{"NegativeNumberChangesNothing", {kHeaderEntry}, 0, "", "-3 a b",
                 {kHeaderEntry}, 0, "", 1, false},
        // Hops phase: lines of the newest and of earlier hops.
        LineCase{"EmptyLineAfterTheFirstHop", {kHeaderEntry, kHop1Entry}, 1, kHop1, "",
                 {kHeaderEntry, kHop1Entry}, 1, kHop1, 1, false},
        LineCase{"LineEqualToLastHopLine", {kHeaderEntry, kHop1Entry}, 1, kHop1, kHop1,
                 {kHeaderEntry, kHop1Entry}, 1, kHop1, 1, false},
        LineCase{"NewestHopLineChangedSetsItsEntry", {kHeaderEntry, "  1" + Spaces(15)}, 1, "  1",
                 kHop1, {kHeaderEntry, kHop1Entry}, 1, "  1", 2, false},
        LineCase{"EarlierHopLineChangesNothing", {kHeaderEntry, kHop1Entry, kHop2Entry}, 2, kHop2,
                 "  1  changed 192.0.2.1 ", {kHeaderEntry, kHop1Entry, kHop2Entry}, 2, kHop2, 1,
                 false},
        LineCase{"HeaderLineOnceAHopIsListed", {kHeaderEntry, kHop1Entry}, 1, kHop1,
                 "Tracing route to elsewhere [192.0.2.1]", {kHeaderEntry, kHop1Entry}, 1, kHop1,
                 1, false},
        // Skipped hop numbers: entries and hop numbers part ways.
        LineCase{"SkippedHopNumberIsAppendedAsTheLastEntry", {kHeaderEntry, kHop1Entry}, 1, kHop1,
                 kHop3, {kHeaderEntry, kHop1Entry, kHop3Entry}, 3, kHop3, 1, false},
        LineCase{"SetByNumberAtTheCountAppends", {kHeaderEntry, kHop1Entry, "  3" + Spaces(15)}, 3,
                 "  3", kHop3, {kHeaderEntry, kHop1Entry, "  3" + Spaces(15), kHop3Entry}, 3,
                 "  3", 2, false},
        LineCase{"SetByNumberBeyondTheCountAppends", {kHeaderEntry}, 5, "  5", "  5  192.0.2.1 ",
                 {kHeaderEntry, "  5  192.0.2.1 " + Spaces(6) + "DoclandNet 1"}, 5, "  5", 2,
                 false},
        // The completion line.
        LineCase{"CompletionWithAKnownAddressInEntry0", {kHeaderEntry, kHop1Entry}, 1, kHop1,
                 "Trace complete.",
                 {kHeaderEntry, kHop1Entry, "Trace complete.  192.0.2.9  DoclandNet 9"}, 1, kHop1,
                 0, true},
        LineCase{"CompletionAfterAnAddressFormHeader",
                 {"Tracing route to 192.0.2.1 over a maximum of 30 hops" + Spaces(15), kHop1Entry},
                 1, kHop1, "Trace complete.",
                 {"Tracing route to 192.0.2.1 over a maximum of 30 hops" + Spaces(15), kHop1Entry,
                  "Trace complete.  192.0.2.1  DoclandNet 1"},
                 1, kHop1, 0, true},
        LineCase{"CompletionTakesTheFirstFieldWithALocation",
                 {"to 192.0.2.1 [192.0.2.9]" + Spaces(15)}, 0, "", "Trace complete.",
                 {"to 192.0.2.1 [192.0.2.9]" + Spaces(15),
                  "Trace complete.  192.0.2.1  DoclandNet 1"},
                 0, "", 0, true},
        LineCase{"CompletionWithAnUnknownAddress",
                 {"Tracing route to example [10.0.0.1]" + Spaces(15), kHop1Entry}, 1, kHop1,
                 "Trace complete.",
                 {"Tracing route to example [10.0.0.1]" + Spaces(15), kHop1Entry,
                  "Trace complete." + Spaces(4)},
                 1, kHop1, 0, true},
        LineCase{"CompletionWithAnEmptyList", {}, 0, "", "Trace complete.",
                 {"Trace complete." + Spaces(4)}, 0, "", 0, true},
        LineCase{"CompletionLineWithATrailingSpaceIsOrdinary", {kHeaderEntry, kHop1Entry}, 1,
                 kHop1, "Trace complete. ", {kHeaderEntry, kHop1Entry}, 1, kHop1, 1, false},
        LineCase{"CompletionLineIsCaseSensitive", {kHeaderEntry, kHop1Entry}, 1, kHop1,
                 "trace complete.", {kHeaderEntry, kHop1Entry}, 1, kHop1, 1, false},
        LineCase{"PartialCompletionLine", {kHeaderEntry, kHop1Entry}, 1, kHop1, "Trace comp",
                 {kHeaderEntry, kHop1Entry}, 1, kHop1, 1, false}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(HopListTest, WalkOverNoLinesChangesNothing) {
  window.list = {text::FromAscii(kHeaderEntry), text::FromAscii(kHop1Entry)};
  state.LastHopNumber = 1;
  state.LastHopLine = text::FromAscii(kHop1);
  state.CurrentLine = u"  1";

  Walk({});

  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  EXPECT_EQ(state.LastHopNumber, 1);
  EXPECT_EQ(state.LastHopLine, text::FromAscii(kHop1));
  EXPECT_EQ(state.CurrentLine, u"  1");
  EXPECT_FALSE(state.StopRequested);
  EXPECT_EQ(window.yields, 0);
}

TEST_F(HopListTest, CurrentLineIsNotTheCompletionLineAfterAnOrdinaryWalk) {
  state.CurrentLine = u"Trace complete.";
  Walk({kHeader, "Trace complete.x"});
  EXPECT_EQ(state.CurrentLine, u"Trace complete.x");
  EXPECT_FALSE(state.StopRequested);
}

TEST_F(HopListTest, CarriageReturnsEndingTheLastLineWaitForTheirLineFeed) {
  Walk({kHeader, kHop1});  // the hop is first listed whole, before its line end
  Walk({kHeader, kHop1 + "\r"});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  Walk({kHeader, kHop1 + "\r\r"});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  Walk({kHeader, kHop1, ""});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  EXPECT_EQ(state.LastHopLine, text::FromAscii(kHop1));

  Walk({kHeader, kHop1, "", "Trace complete.\r"});
  EXPECT_TRUE(state.StopRequested);
  EXPECT_EQ(state.CurrentLine, u"Trace complete.");
  EXPECT_EQ(Entries().back(), "Trace complete.  192.0.2.9  DoclandNet 9");
}

TEST_F(HopListTest, CarriageReturnOfAFinishedLineIsPartOfItsText) {
  Walk({kHeader, kHop1 + "\r", ""});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1 + "\r" + Spaces(6) + "DoclandNet 1"}));
}

const Strings kMidTrace = {"",    kHeader, "over a maximum of 30 hops:", "",
                           kHop1, kHop2,   "  3     5 ms"};

TEST_F(HopListTest, StopAndCloseDuringAWalkLetTheWalkReachItsLastLine) {
  FakeToolkit undisturbed;
  trace::TraceState reference;
  for (const std::string& line : kMidTrace) reference.OutputLines.push_back(text::FromAscii(line));
  trace::UpdateHopList(reference, undisturbed);
  ASSERT_EQ(undisturbed.list.size(), 4u);

  std::string lineAtStop;
  // Yield 3 follows the header (set and yield, then the line's own yield): a Stop click.
  window.AtYield(3, [&] {
    lineAtStop = text::ToUtf8(state.CurrentLine);
    state.StopRequested = true;
    window.SetEnabled(toolkit::Control::Command1, false);
  });
  // Then a close request, as the window's unload handler plays it.
  window.AtYield(5, [&] {
    state.StopRequested = true;
    state.QuitRequested = true;
  });

  Walk(kMidTrace);

  EXPECT_EQ(lineAtStop, kHeader);
  EXPECT_EQ(window.list, undisturbed.list);
  EXPECT_EQ(window.yields, undisturbed.yields);
  EXPECT_EQ(state.CurrentLine, u"  3     5 ms");
  EXPECT_EQ(state.LastHopNumber, 3);
  EXPECT_TRUE(state.StopRequested);
  EXPECT_TRUE(state.QuitRequested);
  EXPECT_FALSE(window.ended);
}

TEST_F(HopListTest, StopDuringTheWalkThatCompletesStillAppendsTheFinalEntry) {
  window.AtYield(2, [&] { state.StopRequested = true; });
  Walk({kHeader, kHop1, "", "Trace complete."});
  EXPECT_EQ(Entries(),
            (Strings{kHeaderEntry, kHop1Entry, "Trace complete.  192.0.2.9  DoclandNet 9"}));
  EXPECT_TRUE(state.StopRequested);
  EXPECT_EQ(state.CurrentLine, u"Trace complete.");
}

TEST_F(HopListTest, WalkNeverReadsTheStopFlag) {
  state.StopRequested = true;
  Walk(kMidTrace);
  EXPECT_EQ(window.list.size(), 4u);
  EXPECT_EQ(state.LastHopNumber, 3);
}

}  // namespace
