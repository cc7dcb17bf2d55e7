// Whole trace outputs fed to the hop list builder in reads cut anywhere, and the line splitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_toolkit.h"
#include "tests/support/hop_list_fixture.h"
#include "text/text.h"
#include "trace/hop_list.h"
#include "trace/output_lines.h"

namespace {

using testing_support::AddressNumber;
using testing_support::FakeToolkit;
using testing_support::LocationDatabase;
using testing_support::Spaces;
using Strings = std::vector<std::string>;

// The splitter works on char16_t text. Converting its lines back to UTF-8 lets the tables below
// state input and expected lines as plain string literals.
Strings SplitToStrings(const std::string& accumulated) {
  Strings lines;
  for (const text::Text& line : trace::SplitOutputLines(text::FromAscii(accumulated))) {
    lines.push_back(text::ToUtf8(line));
  }
  return lines;
}

// `name` also becomes the last part of the test's name, so it has to be unique in the table and
// hold only letters, digits and underscores.
struct SplitCase {
  const char* name;
  std::string accumulated;
  Strings lines;
};

// gtest finds this overload through the namespace of its argument, so it has to stay beside the
// struct. Failures then show the case's name.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitOutputLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitOutputLinesTest, Lines) {
  EXPECT_EQ(SplitToStrings(GetParam().accumulated), GetParam().lines);
}

// The expected lines fit two steps: CR CR LF is first folded to CR LF in one pass from the left,
// then the text is cut at each CR LF. So "\r\r\r\n\n" folds to "\r\r\n\n" and is cut into "\r" and
// "\n"; a second fold would wrongly make the first line empty. A text that ends in a line end
// yields an empty last piece, and a CR without its LF stays in the line.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitOutputLinesTest,
    ::testing::Values(
        SplitCase{"NothingReadGivesNoLine", "", {}},
        SplitCase{"LineWithoutItsEndYet", "A", {"A"}},
        SplitCase{"CrLfLeavesAnEmptyLastPiece", "A\r\n", {"A", ""}},
        SplitCase{"LoneCrLf", "\r\n", {"", ""}},
        SplitCase{"EmptyLinesKept", "A\r\n\r\nB", {"A", "", "B"}},
        SplitCase{"CrCrLfFolds", "A\r\r\nB\r\n", {"A", "B", ""}},
        SplitCase{"ThreeCrsFoldOnlyTheLastTwo", "A\r\r\r\n", {"A\r", ""}},
        SplitCase{"FoldIsOnePassNotRepeated", "\r\r\r\n\n", {"\r", "\n"}},
        SplitCase{"ConsecutiveCrCrLf", "A\r\r\n\r\r\n", {"A", "", ""}},
        SplitCase{"LoneLfStaysInTheLine", "A\nB", {"A\nB"}},
        SplitCase{"LfCrIsNoLineEnd", "A\n\rB", {"A\n\rB"}},
        SplitCase{"TrailingCrCrWaitsForItsLf", "A\r\r", {"A\r\r"}},
        SplitCase{"TrailingCrWaitsForItsLf", "A\r", {"A\r"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Folding has to see the accumulated text, not each read alone. After the first read the line
// still shows both CRs, and only the next read's LF turns them into a line end.
TEST(SplitOutputLines, CrCrLfSplitOverTwoReadsGivesTheLinesOfOneRead) {
  const std::string whole = "A\r\r\nB\r\r\n";
  std::string accumulated = "A\r\r";
  EXPECT_EQ(SplitToStrings(accumulated), (Strings{"A\r\r"}));
  accumulated += "\nB\r\r\n";
  EXPECT_EQ(SplitToStrings(accumulated), SplitToStrings(whole));
  EXPECT_EQ(SplitToStrings(accumulated), (Strings{"A", "B", ""}));
}

// A trace to a name: two header lines, answered hops, a silent hop and the completion.
const Strings kNameTraceLines = {
    "",
    "Tracing route to example.org [203.0.113.7]",
    "over a maximum of 30 hops:",
    "",
    "  1    <1 ms    <1 ms    <1 ms  192.0.2.1 ",
    "  2     *        *        *     Request timed out.",
    "  3     5 ms     4 ms     6 ms  198.51.100.2 ",
    "  4    12 ms     *       11 ms  203.0.113.7 ",
    "",
    "Trace complete.",
};

const Strings kNameTraceEntries = {
    "Tracing route to example.org [203.0.113.7]" + Spaces(15),
    "  1    <1 ms    <1 ms    <1 ms  192.0.2.1 " + Spaces(6) + "DoclandNet 1",
    "  2     *        *        *     Request timed out." + Spaces(10),
    "  3     5 ms     4 ms     6 ms  198.51.100.2 " + Spaces(3) + "EdgelandRim",
    "  4    12 ms     *       11 ms  203.0.113.7 " + Spaces(4) + "FarlandCore",
    "Trace complete.  203.0.113.7  FarlandCore",
};

// A trace to an address: the one-line header, two-digit hops, a hop reporting an error.
Strings AddressTraceLines() {
  Strings lines = {
      "",
      "Tracing route to 192.0.2.9 over a maximum of 12 hops",
      "",
      "  1     1 ms     1 ms     1 ms  192.0.2.1 ",
  };
  // Two leading spaces suit one-digit hops only. From hop 10 on there is one, which keeps the
  // number right-aligned in three columns.
  for (int hop = 2; hop <= 9; ++hop) {
    lines.push_back("  " + std::to_string(hop) + "     *        *        *     Request timed out.");
  }
  // This address has the full 15 characters, so its place follows the line's own trailing space
  // with no padding.
  lines.push_back(" 10  2561 ms     *     1999 ms  198.151.100.200 ");
  lines.push_back(" 11    30 ms    31 ms    29 ms  192.0.2.9 reports: Destination net unreachable.");
  lines.push_back("");
  lines.push_back("Trace complete.");
  return lines;
}

Strings AddressTraceEntries() {
  Strings entries = {
      "Tracing route to 192.0.2.9 over a maximum of 12 hops" + Spaces(15),
      "  1     1 ms     1 ms     1 ms  192.0.2.1 " + Spaces(6) + "DoclandNet 1",
  };
  for (int hop = 2; hop <= 9; ++hop) {
    entries.push_back("  " + std::to_string(hop) + "     *        *        *     Request timed out." +
                      Spaces(10));
  }
  entries.push_back(" 10  2561 ms     *     1999 ms  198.151.100.200 WidelandFar");
  // A hop that reports an error gets padding but no place, even though its address has one, as the
  // completion entry shows.
  entries.push_back(" 11    30 ms    31 ms    29 ms  192.0.2.9 reports: Destination net unreachable." +
                    Spaces(12));
  entries.push_back("Trace complete.  192.0.2.9  DoclandNet 9");
  return entries;
}

// A trace over IPv6: the locations line up one column past the widest IPv6 address, and the
// fixture database, which holds IPv4 ranges only, gives these addresses none.
const Strings kIpv6TraceLines = {
    "",
    "Tracing route to v6.example [2001:db8:4::2]",
    "over a maximum of 30 hops:",
    "",
    "  1    <1 ms    <1 ms    <1 ms  2001:db8:1::2 ",
    "  2     *        *        *     Request timed out.",
    "  3     5 ms     4 ms     6 ms  2001:db8:ffff:ffff:ffff:ffff:ffff:3 ",
    "  4    12 ms     *       11 ms  2001:db8:4::2 ",
    "",
    "Trace complete.",
};

// The widest IPv6 address has 39 characters, so places would start at column 40 of the address
// field: "2001:db8:1::2 " takes 14 and gets 26 spaces, the 36 characters of hop 3 get 4. The
// completion entry carries neither address nor place, which leaves four spaces.
const Strings kIpv6TraceEntries = {
    "Tracing route to v6.example [2001:db8:4::2]" + Spaces(15),
    "  1    <1 ms    <1 ms    <1 ms  2001:db8:1::2 " + Spaces(26),
    "  2     *        *        *     Request timed out." + Spaces(10),
    "  3     5 ms     4 ms     6 ms  2001:db8:ffff:ffff:ffff:ffff:ffff:3 " + Spaces(4),
    "  4    12 ms     *       11 ms  2001:db8:4::2 " + Spaces(26),
    "Trace complete." + Spaces(4),
};

// The last line gets its line end too, so a full output always splits into one more, empty, piece.
std::string Output(const Strings& lines, const std::string& lineEnd) {
  std::string output;
  for (const std::string& line : lines) output += line + lineEnd;
  return output;
}

struct Played {
  Strings entries;
  bool completed = false;
};

// Feeds the output in reads ending at the given positions (and at its end) as the runner does:
// re-split everything read so far, walk, stop once the walk has asked for it.
Played Play(const location::Databases& databases, const std::string& output,
            const std::vector<std::size_t>& cuts) {
  // Window and state are new for each call, so one choice of cuts cannot influence the next.
  FakeToolkit window;
  trace::TraceState state;
  state.Databases = databases;
  text::Text accumulated;
  std::size_t start = 0;
  // The end of the output is added as the last read, so an empty `cuts` means a single read.
  // Positions must be ascending: a smaller one after a larger one would make the unsigned `end -
  // start` wrap. Equal ones are allowed and give an empty read that is still walked.
  std::vector<std::size_t> ends = cuts;
  ends.push_back(output.size());
  for (std::size_t end : ends) {
    accumulated += text::FromAscii(output.substr(start, end - start));
    start = end;
    // All lines are replaced, not appended to, because the last piece of the previous split may
    // have been a partial line or may have ended in CRs that now fold.
    state.OutputLines = trace::SplitOutputLines(accumulated);
    trace::UpdateHopList(state, window);
    // Reads after the stop request are never walked, so whatever the list lacks at this point
    // stays missing.
    if (state.StopRequested) break;
  }
  Played played;
  for (const text::Text& entry : window.list) played.entries.push_back(text::ToUtf8(entry));
  // The comparison is exact: a current line that still carries a CR does not count as completed.
  played.completed = state.CurrentLine == u"Trace complete.";
  return played;
}

struct TraceCase {
  const char* name;
  Strings lines;
  std::string lineEnd;
  Strings entries;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class WholeTraceTest : public ::testing::TestWithParam<TraceCase> {
 protected:
  // The database is built once for the suite, because the tests replay each trace hundreds of
  // times and only look places up in it.
  static void SetUpTestSuite() {
    std::vector<dbbuild::Range> ranges = testing_support::ExampleRanges();
    ranges.push_back(
        {AddressNumber("198.51.100.0"), AddressNumber("198.51.100.255"), "Edgeland", "Rim"});
    ranges.push_back(
        {AddressNumber("203.0.113.0"), AddressNumber("203.0.113.255"), "Farland", "Core"});
    database_ = std::make_unique<LocationDatabase>(ranges);
  }
  static void TearDownTestSuite() { database_.reset(); }

  // Static because gtest makes a new fixture object for each test, while this has to last from the
  // suite's set-up to its tear-down.
  static inline std::unique_ptr<LocationDatabase> database_;
};

TEST_P(WholeTraceTest, OneReadGivesTheExpectedEntries) {
  const Played played = Play(database_->databases(), Output(GetParam().lines, GetParam().lineEnd), {});
  EXPECT_EQ(played.entries, GetParam().entries);
  EXPECT_TRUE(played.completed);
}

TEST_P(WholeTraceTest, TwoReadsCutAtEveryByteGiveTheSameList) {
  const std::string output = Output(GetParam().lines, GetParam().lineEnd);
  // Both ends are included: cut 0 makes the first read empty, and a cut at the size puts the whole
  // output in the first read.
  for (std::size_t cut = 0; cut <= output.size(); ++cut) {
    const Played played = Play(database_->databases(), output, {cut});
    ASSERT_EQ(played.entries, GetParam().entries) << "cut after byte " << cut;
    ASSERT_TRUE(played.completed) << "cut after byte " << cut;
  }
}

// A line first read whole, then with part of its line end, then with all of it.
TEST_P(WholeTraceTest, ReadsEndingInsideEveryLineEndGiveTheSameList) {
  const std::string output = Output(GetParam().lines, GetParam().lineEnd);
  // The search for the next CR starts at this line end's LF. Otherwise the second CR of CR CR LF
  // would be taken for the start of another line end.
  for (std::size_t end = output.find('\r'); end != std::string::npos;
       end = output.find('\r', output.find('\n', end))) {
    // With CR CR LF and three pieces the cuts fall at `end`, `end + 1` and `end + 2`, that is
    // after the text, after the first CR and after the second. The LF arrives with the following
    // read.
    for (std::size_t pieces = 1; pieces <= GetParam().lineEnd.size(); ++pieces) {
      std::vector<std::size_t> cuts;
      for (std::size_t k = 0; k < pieces; ++k) cuts.push_back(end + k);
      ASSERT_EQ(Play(database_->databases(), output, cuts).entries, GetParam().entries)
          << pieces << " cuts from byte " << end;
    }
  }
}

TEST_P(WholeTraceTest, ManyReadsCutAtRandomGiveTheSameList) {
  const std::string output = Output(GetParam().lines, GetParam().lineEnd);
  // The fixed seed repeats the same cuts on every run. The distributions may still differ between
  // standard libraries, which is why a failure lists its cuts.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> position(0, output.size());
  std::uniform_int_distribution<int> readCount(2, 40);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::size_t> cuts(static_cast<std::size_t>(readCount(random)));
    for (std::size_t& cut : cuts) cut = position(random);
    std::sort(cuts.begin(), cuts.end());  // repeated positions are reads of 0 bytes
    const Played played = Play(database_->databases(), output, cuts);
    std::string where;
    for (std::size_t cut : cuts) where += std::to_string(cut) + " ";
    ASSERT_EQ(played.entries, GetParam().entries) << "cuts after bytes " << where;
    ASSERT_TRUE(played.completed) << "cuts after bytes " << where;
  }
}

TEST_P(WholeTraceTest, ByteByByteReadsGiveTheSameList) {
  const std::string output = Output(GetParam().lines, GetParam().lineEnd);
  std::vector<std::size_t> cuts;
  // Starts at 1 and stops before the size because `Play` adds the final position itself, so each
  // read brings exactly one byte.
  for (std::size_t cut = 1; cut < output.size(); ++cut) cuts.push_back(cut);
  EXPECT_EQ(Play(database_->databases(), output, cuts).entries, GetParam().entries);
}

// The same expected entries serve both line ends, so the extra CR must leave no mark in the list.
INSTANTIATE_TEST_SUITE_P(
    Outputs, WholeTraceTest,
    ::testing::Values(
        TraceCase{"NameTargetCrLf", kNameTraceLines, "\r\n", kNameTraceEntries},
        TraceCase{"NameTargetCrCrLf", kNameTraceLines, "\r\r\n", kNameTraceEntries},
        TraceCase{"AddressTargetCrLf", AddressTraceLines(), "\r\n", AddressTraceEntries()},
        TraceCase{"AddressTargetCrCrLf", AddressTraceLines(), "\r\r\n", AddressTraceEntries()},
        TraceCase{"Ipv6NameTargetCrLf", kIpv6TraceLines, "\r\n", kIpv6TraceEntries}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

}  // namespace
