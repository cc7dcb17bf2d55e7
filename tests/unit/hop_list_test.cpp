// The hop list builder, walk by walk and line by line: entry texts, state, yields and flags.
#include "trace/hop_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/hop_list_fixture.h"
#include "text/text.h"

namespace {

using testing_support::FakeToolkit;
using testing_support::Spaces;
using Strings = std::vector<std::string>;

const std::string kHeader = "Tracing route to gateway [192.0.2.9]";
// The trailing space matters: split at spaces, it leaves an empty last field, which makes the
// address the next-to-last field, the one the builder pads and looks up.
const std::string kHop1 = "  1    <1 ms    <1 ms    <1 ms  192.0.2.1 ";
const std::string kHop1Entry = kHop1 + Spaces(6) + "DoclandNet 1";
const std::string kHop2 = "  2     *        *        *     Request timed out.";
// "timed" takes the address's place, so the padding is 15 - 5 = 10 spaces, and no location follows
// because the lookup finds none for that word.
const std::string kHop2Entry = kHop2 + Spaces(10);  // "timed" is the next-to-last field
// The header gets the full 15 spaces because no field of it is measured. Had "gateway", its
// next-to-last field, counted as the address, the padding would be 15 - 7 = 8.
const std::string kHeaderEntry = kHeader + Spaces(15);

class HopListTest : public testing_support::HopListFixture {
 protected:
  // Plays one pass over the output as it stands at that moment. The lines are replaced, not added
  // to, so a test that simulates growing output must pass the earlier lines again. The list, the
  // yield count, LastHopNumber, LastHopLine and StopRequested carry over from call to call, which
  // is what lets several walks form one trace.
  void Walk(const Strings& lines) {
    state.OutputLines.clear();
    for (const std::string& line : lines) state.OutputLines.push_back(text::FromAscii(line));
    trace::UpdateHopList(state, window);
  }
};

TEST_F(HopListTest, FixtureDatabaseAnswersTheExampleAddresses) {
  // Without this every expectation below that names a location would test nothing of the builder.
  Walk({kHop1});
  // An address the database doesn't know would give the line and its 6 spaces with nothing after
  // them, so a wrong or unloaded database stops the test here.
  ASSERT_EQ(Entries(), (Strings{kHop1Entry}));
}

// The four walks share one list and one state, so each block depends on those before it and the
// yield totals accumulate. Reordering or dropping a walk changes the numbers expected later.
TEST_F(HopListTest, WorkedExampleWalkByWalk) {
  // In the header phase a line that starts with "over" is passed over. Without that rule it would
  // replace the header in entry 0, as the partial "ove" does in the table below.
  const std::string over = "over a maximum of 30 hops:";

  // First walk: the read ended right after the first hop's number.
  Walk({"", kHeader, over, "", "  1"});
  // The partial line splits into two empty fields and "1". Its next-to-last field is empty, so the
  // padding is 15 - 0 = 15.
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, "  1" + Spaces(15)}));
  EXPECT_EQ(state.LastHopNumber, 1);
  // The partial text is remembered as it was when the hop was first appended. The later walks
  // compare the hop's line with this value.
  EXPECT_EQ(state.LastHopLine, u"  1");
  EXPECT_EQ(state.CurrentLine, u"  1");
  EXPECT_EQ(window.yields, 6);  // five lines, and the header set once
  EXPECT_FALSE(state.StopRequested);

  // Second walk: the first hop's line is whole; its entry is set with the location.
  Walk({"", kHeader, over, "", kHop1, ""});
  // The hop number is still 1 but the text now differs from LastHopLine, so entry 1 is replaced
  // rather than a third entry appended.
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  const std::string entry = Entries()[1];
  // The location starts 16 characters after the address does: 9 for the address, 1 for the line's
  // own trailing space and 6 of padding. A hop with another IPv4 address keeps the same distance,
  // which lines the locations up.
  EXPECT_EQ(entry.find("DoclandNet 1") - entry.find("192.0.2.1"), 16u);
  EXPECT_EQ(state.LastHopNumber, 1);
  // Setting an existing entry again leaves LastHopLine alone; it changes only when a new hop is
  // appended.
  EXPECT_EQ(state.LastHopLine, u"  1");
  // Six lines give six yields and setting entry 1 gives the seventh. The header adds no extra one,
  // since it isn't set again once a hop is listed.
  EXPECT_EQ(window.yields, 6 + 7);

  // Every later walk sets entry 1 again, because LastHopLine still holds the partial start.
  window.list[1] = u"overwritten";
  // Entry 1 was already right after the second walk, so only the damaged text shows that this walk
  // really wrote it again.
  Walk({"", kHeader, over, "", kHop1, ""});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  EXPECT_EQ(window.yields, 6 + 7 + 7);

  // Last walk: the completion line ends it; the lines after it are never examined.
  Walk({"", kHeader, over, "", kHop1, "", "Trace complete.", "", "  2  192.0.2.1 "});
  // The final entry names the destination and not the last hop: its address comes from the header
  // in entry 0, with the brackets removed, and its location from looking that address up.
  EXPECT_EQ(Entries(),
            (Strings{kHeaderEntry, kHop1Entry, "Trace complete.  192.0.2.9  DoclandNet 9"}));
  EXPECT_TRUE(state.StopRequested);
  // The walk stops on the completion line, so CurrentLine keeps that text although three more
  // lines follow it.
  EXPECT_EQ(state.CurrentLine, u"Trace complete.");
  // Had the walk gone on, the "  2" line would have raised this to 2 and appended another entry.
  EXPECT_EQ(state.LastHopNumber, 1);
  EXPECT_EQ(window.yields, 6 + 7 + 7 + 7);  // no yield after the completion line
}

// One line walked over a given list and state; a field left out of a case is empty, 0 or false.
struct LineCase {
  // The name becomes part of the generated test's name, so it must be unique in the table and hold
  // only letters, digits and underscores. The cases use designated initializers, which must follow
  // declaration order, so moving a field here breaks those that name it.
  const char* name = "";
  // These entries are put straight into the fake list, without a walk, and so add nothing to the
  // yield count.
  Strings listBefore = {};
  std::int16_t lastHopNumber = 0;
  // Goes with lastHopNumber: a line with the same number is compared with this text. Equal text
  // leaves the list as it is, and different text sets the entry at that number.
  std::string lastHopLine = {};
  std::string line = {};
  Strings listAfter = {};
  // Compared in each case, with 0 as the default. A case that starts from a nonzero hop number and
  // expects no change must therefore repeat it here, and likewise repeat the text in
  // lastHopLineAfter.
  std::int16_t lastHopNumberAfter = 0;
  std::string lastHopLineAfter = {};
  // Tells apart paths that can leave the same list. An ignored line or a newly appended hop yields
  // once, an entry set by index yields twice, and the completion line doesn't yield.
  // SetByNumberBeyondTheCountAppends thus expects 2 although its list grows.
  int yields = 0;
  // Checked against StopRequested, which the builder sets on its own when it meets the completion
  // line.
  bool completes = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// LineCase. Failure messages then show the case's name instead of a dump of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Taking the parameter interface as a second base lets the table use the same Walk, state and fake
// window as the plain tests.
class SingleLineTest : public HopListTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SingleLineTest, OneLineOneWalk) {
  const LineCase& c = GetParam();
  // The starting list and state are planted directly, so a case can begin in the middle of a
  // trace, even at a point where hop numbers and entry positions no longer agree.
  for (const std::string& entry : c.listBefore) window.list.push_back(text::FromAscii(entry));
  state.LastHopNumber = c.lastHopNumber;
  state.LastHopLine = text::FromAscii(c.lastHopLine);

  // The case's line is also the last line of its walk, so the special treatment of carriage
  // returns at the end of the output would apply to it.
  Walk({c.line});

  EXPECT_EQ(Entries(), c.listAfter);
  EXPECT_EQ(state.LastHopNumber, c.lastHopNumberAfter);
  // Converted to UTF-8 so that a mismatch prints as readable text.
  EXPECT_EQ(text::ToUtf8(state.LastHopLine), c.lastHopLineAfter);
  EXPECT_EQ(window.yields, c.yields);
  EXPECT_EQ(state.StopRequested, c.completes);
  // The examined line is recorded even when it changes nothing in the list. A case whose line
  // ended in a carriage return would fail here, because the last line loses it before it is
  // recorded.
  EXPECT_EQ(text::ToUtf8(state.CurrentLine), c.line);
}

// "host" is the next-to-last field.
const std::string kHopError =
    "  2    30 ms    31 ms    29 ms  192.0.2.9 reports: Destination host unreachable.";
// Its number lets a case jump from hop 1 to hop 3, after which entry positions lag one behind hop
// numbers.
const std::string kHop3 = "  3    10 ms     9 ms    11 ms  192.0.2.9 ";
// The padding is the same 6 spaces as for hop 1, but the location ends in 9, so the lookup must
// have used this line's own address.
const std::string kHop3Entry = kHop3 + Spaces(6) + "DoclandNet 9";

INSTANTIATE_TEST_SUITE_P(
    Lines, SingleLineTest,
    ::testing::Values(
        // Header phase.
        LineCase{.name = "HeaderSetsEntry0OfTheEmptyList",
                 .line = kHeader,
                 .listAfter = {kHeaderEntry},
                 .yields = 2},
        LineCase{.name = "HeaderArrivingWholeReplacesItsPartialStart",
                 .listBefore = {"Tracing rou" + Spaces(15)},
                 .line = kHeader,
                 .listAfter = {kHeaderEntry},
                 .yields = 2},
        LineCase{.name = "AddressFormHeader",
                 .line = "Tracing route to 192.0.2.9 over a maximum of 30 hops",
                 .listAfter = {"Tracing route to 192.0.2.9 over a maximum of 30 hops" + Spaces(15)},
                 .yields = 2},
        LineCase{.name = "OverLineChangesNothingOnAnEmptyList",
                 .line = "over a maximum of 30 hops:",
                 .listAfter = {},
                 .yields = 1},
        LineCase{.name = "BareOverChangesNothing",
                 .listBefore = {kHeaderEntry},
                 .line = "over",
                 .listAfter = {kHeaderEntry},
                 .yields = 1},
        LineCase{.name = "OveIsNotOver",
                 .listBefore = {kHeaderEntry},
                 .line = "ove",
                 .listAfter = {"ove" + Spaces(15)},
                 .yields = 2},
        LineCase{.name = "EmptyLineBeforeTheFirstHop",
                 .listBefore = {kHeaderEntry},
                 .line = "",
                 .listAfter = {kHeaderEntry},
                 .yields = 1},
        LineCase{.name = "BlankPartialLineBeforeTheFirstHopSetsEntry0",
                 .listBefore = {kHeaderEntry},
                 .line = "  ",
                 .listAfter = {"  " + Spaces(15)},
                 .yields = 2},
        // Hops phase: new hops.
        LineCase{.name = "HopLineEndingInAddressAndOneSpace",
                 .listBefore = {kHeaderEntry},
                 .line = kHop1,
                 .listAfter = {kHeaderEntry, kHop1Entry},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 1},
        LineCase{.name = "FifteenCharacterAddressGetsNoPadding",
                 .listBefore = {kHeaderEntry},
                 .line = "  1     2 ms     1 ms     1 ms  198.151.100.200 ",
                 .listAfter = {kHeaderEntry,
                               "  1     2 ms     1 ms     1 ms  198.151.100.200 WidelandFar"},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1     2 ms     1 ms     1 ms  198.151.100.200 ",
                 .yields = 1},
        LineCase{.name = "Ipv6AddressPadsToTheIpv6Column",
                 .listBefore = {kHeaderEntry},
                 .line = "  1    <1 ms    <1 ms    <1 ms  2001:db8:1::2 ",
                 .listAfter = {kHeaderEntry,
                               "  1    <1 ms    <1 ms    <1 ms  2001:db8:1::2 " + Spaces(26)},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1    <1 ms    <1 ms    <1 ms  2001:db8:1::2 ",
                 .yields = 1},
        LineCase{.name = "WidestIpv6AddressGetsNoPadding",
                 .listBefore = {kHeaderEntry},
                 .line = "  1     2 ms     1 ms     1 ms  2001:ffff:ffff:ffff:ffff:ffff:ffff:ffff ",
                 .listAfter = {kHeaderEntry,
                               "  1     2 ms     1 ms     1 ms  2001:ffff:ffff:ffff:ffff:ffff:ffff:ffff "},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1     2 ms     1 ms     1 ms  2001:ffff:ffff:ffff:ffff:ffff:ffff:ffff ",
                 .yields = 1},
        LineCase{.name = "AddressUnknownToTheDatabase",
                 .listBefore = {kHeaderEntry},
                 .line = "  1     2 ms     1 ms     1 ms  10.0.0.1 ",
                 .listAfter = {kHeaderEntry,
                               "  1     2 ms     1 ms     1 ms  10.0.0.1 " + Spaces(7)},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1     2 ms     1 ms     1 ms  10.0.0.1 ",
                 .yields = 1},
        LineCase{.name = "RequestTimedOut",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = kHop2,
                 .listAfter = {kHeaderEntry, kHop1Entry, kHop2Entry},
                 .lastHopNumberAfter = 2,
                 .lastHopLineAfter = kHop2,
                 .yields = 1},
        LineCase{.name = "HopReportingAnError",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = kHopError,
                 .listAfter = {kHeaderEntry, kHop1Entry, kHopError + Spaces(11)},
                 .lastHopNumberAfter = 2,
                 .lastHopLineAfter = kHopError,
                 .yields = 1},
        LineCase{.name = "LineNotEndingInASpaceUsesTheFieldBeforeTheLast",
                 .listBefore = {kHeaderEntry},
                 .line = "  1  192.0.2.9 reports",
                 .listAfter = {kHeaderEntry, "  1  192.0.2.9 reports" + Spaces(6) + "DoclandNet 9"},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1  192.0.2.9 reports",
                 .yields = 1},
        LineCase{.name = "LineWithOneSpaceUsesTheTextBeforeIt",
                 .listBefore = {kHeaderEntry},
                 .line = "9x 192.0.2.1",
                 .listAfter = {kHeaderEntry, "9x 192.0.2.1" + Spaces(13)},
                 .lastHopNumberAfter = 9,
                 .lastHopLineAfter = "9x 192.0.2.1",
                 .yields = 1},
        LineCase{.name = "LineEndingInTwoSpacesHasNoAddress",
                 .listBefore = {kHeaderEntry},
                 .line = "  1  192.0.2.1  ",
                 .listAfter = {kHeaderEntry, "  1  192.0.2.1  " + Spaces(15)},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1  192.0.2.1  ",
                 .yields = 1},
        LineCase{.name = "PartialHopNumberOnly",
                 .listBefore = {kHeaderEntry},
                 .line = "  1",
                 .listAfter = {kHeaderEntry, "  1" + Spaces(15)},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1",
                 .yields = 1},
        LineCase{.name = "PartialHopLineCutAfterAProbe",
                 .listBefore = {kHeaderEntry},
                 .line = "  1    <1 ms",
                 .listAfter = {kHeaderEntry, "  1    <1 ms" + Spaces(13)},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1    <1 ms",
                 .yields = 1},
        LineCase{.name = "AddressLongerThanFifteenGetsNoPadding",
                 .listBefore = {kHeaderEntry},
                 .line = "  1  router-in-rack-9.example ",
                 .listAfter = {kHeaderEntry, "  1  router-in-rack-9.example "},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1  router-in-rack-9.example ",
                 .yields = 1},
        LineCase{.name = "HopLineWithoutASpace",
                 .listBefore = {kHeaderEntry},
                 .line = "7ms",
                 .listAfter = {kHeaderEntry, "7ms" + Spaces(15)},
                 .lastHopNumberAfter = 7,
                 .lastHopLineAfter = "7ms",
                 .yields = 1},
        LineCase{.name = "SpacesInsideTheNumberAreIgnored",
                 .listBefore = {kHeaderEntry},
                 .line = "1 2 192.0.2.1 ",
                 .listAfter = {kHeaderEntry, "1 2 192.0.2.1 " + Spaces(6) + "DoclandNet 1"},
                 .lastHopNumberAfter = 12,
                 .lastHopLineAfter = "1 2 192.0.2.1 ",
                 .yields = 1},
        LineCase{.name = "TabsAndSignAreRead",
                 .listBefore = {kHeaderEntry},
                 .line = "\t+4 x ",
                 .listAfter = {kHeaderEntry, "\t+4 x " + Spaces(14)},
                 .lastHopNumberAfter = 4,
                 .lastHopLineAfter = "\t+4 x ",
                 .yields = 1},
        LineCase{.name = "HalfRoundsToEvenDown",
                 .listBefore = {kHeaderEntry},
                 .line = "2.5 x ",
                 .listAfter = {kHeaderEntry, "2.5 x " + Spaces(14)},
                 .lastHopNumberAfter = 2,
                 .lastHopLineAfter = "2.5 x ",
                 .yields = 1},
        LineCase{.name = "HalfRoundsToEvenUp",
                 .listBefore = {kHeaderEntry},
                 .line = "3.5 x ",
                 .listAfter = {kHeaderEntry, "3.5 x " + Spaces(14)},
                 .lastHopNumberAfter = 4,
                 .lastHopLineAfter = "3.5 x ",
                 .yields = 1},
        LineCase{.name = "FractionRoundsToNearest",
                 .listBefore = {kHeaderEntry},
                 .line = "1.7 x ",
                 .listAfter = {kHeaderEntry, "1.7 x " + Spaces(14)},
                 .lastHopNumberAfter = 2,
                 .lastHopLineAfter = "1.7 x ",
                 .yields = 1},
        LineCase{.name = "HighestThreeDigitHop",
                 .listBefore = {kHeaderEntry},
                 .line = "999 x ",
                 .listAfter = {kHeaderEntry, "999 x " + Spaces(14)},
                 .lastHopNumberAfter = 999,
                 .lastHopLineAfter = "999 x ",
                 .yields = 1},
        LineCase{.name = "HexadecimalPrefixIsNotANumber",
                 .listBefore = {kHeaderEntry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = "0x9 y ",
                 .listAfter = {kHeaderEntry},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 1},
        LineCase{.name = "NegativeNumberChangesNothing",
                 .listBefore = {kHeaderEntry},
                 .line = "-3 a b",
                 .listAfter = {kHeaderEntry},
                 .yields = 1},
        // Hops phase: lines of the newest and of earlier hops.
        LineCase{.name = "EmptyLineAfterTheFirstHop",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = "",
                 .listAfter = {kHeaderEntry, kHop1Entry},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 1},
        LineCase{.name = "LineEqualToLastHopLine",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = kHop1,
                 .listAfter = {kHeaderEntry, kHop1Entry},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 1},
        LineCase{.name = "NewestHopLineChangedSetsItsEntry",
                 .listBefore = {kHeaderEntry, "  1" + Spaces(15)},
                 .lastHopNumber = 1,
                 .lastHopLine = "  1",
                 .line = kHop1,
                 .listAfter = {kHeaderEntry, kHop1Entry},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = "  1",
                 .yields = 2},
        LineCase{.name = "EarlierHopLineChangesNothing",
                 .listBefore = {kHeaderEntry, kHop1Entry, kHop2Entry},
                 .lastHopNumber = 2,
                 .lastHopLine = kHop2,
                 .line = "  1  changed 192.0.2.1 ",
                 .listAfter = {kHeaderEntry, kHop1Entry, kHop2Entry},
                 .lastHopNumberAfter = 2,
                 .lastHopLineAfter = kHop2,
                 .yields = 1},
        LineCase{.name = "HeaderLineOnceAHopIsListed",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = "Tracing route to elsewhere [192.0.2.1]",
                 .listAfter = {kHeaderEntry, kHop1Entry},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 1},
        // Skipped hop numbers: entries and hop numbers part ways.
        LineCase{.name = "SkippedHopNumberIsAppendedAsTheLastEntry",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = kHop3,
                 .listAfter = {kHeaderEntry, kHop1Entry, kHop3Entry},
                 .lastHopNumberAfter = 3,
                 .lastHopLineAfter = kHop3,
                 .yields = 1},
        LineCase{.name = "SetByNumberAtTheCountAppends",
                 .listBefore = {kHeaderEntry, kHop1Entry, "  3" + Spaces(15)},
                 .lastHopNumber = 3,
                 .lastHopLine = "  3",
                 .line = kHop3,
                 .listAfter = {kHeaderEntry, kHop1Entry, "  3" + Spaces(15), kHop3Entry},
                 .lastHopNumberAfter = 3,
                 .lastHopLineAfter = "  3",
                 .yields = 2},
        LineCase{.name = "SetByNumberBeyondTheCountAppends",
                 .listBefore = {kHeaderEntry},
                 .lastHopNumber = 5,
                 .lastHopLine = "  5",
                 .line = "  5  192.0.2.1 ",
                 .listAfter = {kHeaderEntry, "  5  192.0.2.1 " + Spaces(6) + "DoclandNet 1"},
                 .lastHopNumberAfter = 5,
                 .lastHopLineAfter = "  5",
                 .yields = 2},
        // The completion line.
        LineCase{.name = "CompletionWithAKnownAddressInEntry0",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = "Trace complete.",
                 .listAfter = {kHeaderEntry,
                               kHop1Entry,
                               "Trace complete.  192.0.2.9  DoclandNet 9"},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 0,
                 .completes = true},
        LineCase{.name = "CompletionAfterAnAddressFormHeader",
                 .listBefore = {"Tracing route to 192.0.2.1 over a maximum of 30 hops" + Spaces(15),
                                kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = "Trace complete.",
                 .listAfter = {"Tracing route to 192.0.2.1 over a maximum of 30 hops" + Spaces(15),
                               kHop1Entry,
                               "Trace complete.  192.0.2.1  DoclandNet 1"},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 0,
                 .completes = true},
        LineCase{.name = "CompletionTakesTheFirstFieldWithALocation",
                 .listBefore = {"to 192.0.2.1 [192.0.2.9]" + Spaces(15)},
                 .line = "Trace complete.",
                 .listAfter = {"to 192.0.2.1 [192.0.2.9]" + Spaces(15),
                               "Trace complete.  192.0.2.1  DoclandNet 1"},
                 .yields = 0,
                 .completes = true},
        LineCase{.name = "CompletionWithAnUnknownAddress",
                 .listBefore = {"Tracing route to example [10.0.0.1]" + Spaces(15), kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = "Trace complete.",
                 .listAfter = {"Tracing route to example [10.0.0.1]" + Spaces(15),
                               kHop1Entry,
                               "Trace complete." + Spaces(4)},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 0,
                 .completes = true},
        LineCase{.name = "CompletionWithAnEmptyList",
                 .line = "Trace complete.",
                 .listAfter = {"Trace complete." + Spaces(4)},
                 .yields = 0,
                 .completes = true},
        LineCase{.name = "CompletionLineWithATrailingSpaceIsOrdinary",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = "Trace complete. ",
                 .listAfter = {kHeaderEntry, kHop1Entry},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 1},
        LineCase{.name = "CompletionLineIsCaseSensitive",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = "trace complete.",
                 .listAfter = {kHeaderEntry, kHop1Entry},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 1},
        LineCase{.name = "PartialCompletionLine",
                 .listBefore = {kHeaderEntry, kHop1Entry},
                 .lastHopNumber = 1,
                 .lastHopLine = kHop1,
                 .line = "Trace comp",
                 .listAfter = {kHeaderEntry, kHop1Entry},
                 .lastHopNumberAfter = 1,
                 .lastHopLineAfter = kHop1,
                 .yields = 1}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// With no lines there is no last line to record, so the walk must leave even CurrentLine as it
// found it.
TEST_F(HopListTest, WalkOverNoLinesChangesNothing) {
  window.list = {text::FromAscii(kHeaderEntry), text::FromAscii(kHop1Entry)};
  state.LastHopNumber = 1;
  state.LastHopLine = text::FromAscii(kHop1);
  // Deliberately not the text of LastHopLine, so that a walk copying one into the other would be
  // noticed.
  state.CurrentLine = u"  1";

  Walk({});

  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  EXPECT_EQ(state.LastHopNumber, 1);
  EXPECT_EQ(state.LastHopLine, text::FromAscii(kHop1));
  EXPECT_EQ(state.CurrentLine, u"  1");
  EXPECT_FALSE(state.StopRequested);
  EXPECT_EQ(window.yields, 0);
}

// A walk must replace a completion text left in CurrentLine from before, and the match covers the
// whole line: one extra character makes it an ordinary line.
TEST_F(HopListTest, CurrentLineIsNotTheCompletionLineAfterAnOrdinaryWalk) {
  state.CurrentLine = u"Trace complete.";
  Walk({kHeader, "Trace complete.x"});
  EXPECT_EQ(state.CurrentLine, u"Trace complete.x");
  EXPECT_FALSE(state.StopRequested);
}

// Output can be read between a line's carriage return and its line feed. Such returns at the very
// end are left out of the comparison; otherwise the hop's line would seem changed and its entry
// would be set again with a stray "\r" in it.
TEST_F(HopListTest, CarriageReturnsEndingTheLastLineWaitForTheirLineFeed) {
  Walk({kHeader, kHop1});  // the hop is first listed whole, before its line end
  Walk({kHeader, kHop1 + "\r"});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  // More than one return can stand before the line feed, so the whole run of them is dropped, not
  // just one.
  Walk({kHeader, kHop1 + "\r\r"});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  // The empty last line shows that the line feed has arrived. The hop's text again equals
  // LastHopLine, so nothing is rewritten.
  Walk({kHeader, kHop1, ""});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1Entry}));
  EXPECT_EQ(state.LastHopLine, text::FromAscii(kHop1));

  // The completion line is recognized before its line feed arrives, and both CurrentLine and the
  // final entry hold it without the return.
  Walk({kHeader, kHop1, "", "Trace complete.\r"});
  EXPECT_TRUE(state.StopRequested);
  EXPECT_EQ(state.CurrentLine, u"Trace complete.");
  EXPECT_EQ(Entries().back(), "Trace complete.  192.0.2.9  DoclandNet 9");
}

// Returns are dropped only from the last line. Here an empty line follows, so the "\r" stays in
// the entry; it forms the last field, which leaves the address next to last, with 6 spaces and its
// location as usual.
TEST_F(HopListTest, CarriageReturnOfAFinishedLineIsPartOfItsText) {
  Walk({kHeader, kHop1 + "\r", ""});
  EXPECT_EQ(Entries(), (Strings{kHeaderEntry, kHop1 + "\r" + Spaces(6) + "DoclandNet 1"}));
}

// Eight yields on a fresh list: 1 for the empty line, 2 and 3 for the header, 4 for "over", 5 for
// the second empty line, then 6 to 8 for the three hops. With no completion line in it, the walk
// doesn't set StopRequested itself.
const Strings kMidTrace = {"",    kHeader, "over a maximum of 30 hops:", "",
                           kHop1, kHop2,   "  3     5 ms"};

// The yields let user actions run in the middle of a walk. The same lines are walked once without
// interruption and once with it, and the two lists and yield counts must match.
TEST_F(HopListTest, StopAndCloseDuringAWalkLetTheWalkReachItsLastLine) {
  FakeToolkit undisturbed;
  trace::TraceState reference;
  // The reference needs the same databases; otherwise its entries would lack locations and differ
  // from the disturbed walk's for that reason alone.
  reference.Databases = database_->databases();
  for (const std::string& line : kMidTrace) reference.OutputLines.push_back(text::FromAscii(line));
  trace::UpdateHopList(reference, undisturbed);
  // The header and three hops, the last one partial. Checking this first keeps the comparison
  // below from passing on two empty lists.
  ASSERT_EQ(undisturbed.list.size(), 4u);

  // Declared outside the callback, which runs inside Walk, so that the value can be checked once
  // the walk has returned.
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

  // Confirms that the stop came while the header was being handled, with five lines still to go.
  EXPECT_EQ(lineAtStop, kHeader);
  EXPECT_EQ(window.list, undisturbed.list);
  EXPECT_EQ(window.yields, undisturbed.yields);
  // The last line was reached although both flags had been set several lines earlier.
  EXPECT_EQ(state.CurrentLine, u"  3     5 ms");
  EXPECT_EQ(state.LastHopNumber, 3);
  EXPECT_TRUE(state.StopRequested);
  EXPECT_TRUE(state.QuitRequested);
  // A close request during the walk only sets flags; the walk itself must not end the window.
  EXPECT_FALSE(window.ended);
}

TEST_F(HopListTest, StopDuringTheWalkThatCompletesStillAppendsTheFinalEntry) {
  // Yield 2 is the header line's own, so the flag is set before the hop and the completion line
  // are examined.
  window.AtYield(2, [&] { state.StopRequested = true; });
  Walk({kHeader, kHop1, "", "Trace complete."});
  // StopRequested would be true here either way, so the evidence that the walk went on is the hop
  // and the final entry.
  EXPECT_EQ(Entries(),
            (Strings{kHeaderEntry, kHop1Entry, "Trace complete.  192.0.2.9  DoclandNet 9"}));
  EXPECT_TRUE(state.StopRequested);
  EXPECT_EQ(state.CurrentLine, u"Trace complete.");
}

TEST_F(HopListTest, WalkNeverReadsTheStopFlag) {
  // Set before the walk starts, and Walk doesn't clear it, so the flag is up for the whole pass.
  // The four entries and hop number 3 equal what an unstopped walk gives.
  state.StopRequested = true;
  Walk(kMidTrace);
  EXPECT_EQ(window.list.size(), 4u);
  EXPECT_EQ(state.LastHopNumber, 3);
}

// The one append-or-replace decision that the builder's every rewrite goes through.
TEST(ListSet, ReplacesBelowTheCountAppendsAtOrPastIt) {
  // Works on the fake window alone, without a trace state or databases. The expectations for hop
  // entries whose number isn't below the count rest on this behaviour.
  FakeToolkit window;
  window.ListSet(0, u"first");  // an empty list: appended
  window.ListSet(1, u"second");
  window.ListSet(0, u"first again");
  // With two entries present this one lands at index 2, and no empty entries fill the gap.
  window.ListSet(5, u"past the end");  // appended as the next entry, not at 5
  // Index 1 is below the count of three, so this replaces "second" and leaves the entry after it
  // in place.
  window.ListSet(1, u"second again");
  EXPECT_EQ(window.list,
            (std::vector<text::Text>{u"first again", u"second again", u"past the end"}));
}

}  // namespace
