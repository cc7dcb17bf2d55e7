// The text of tracert's pieces: widths, line forms, headers, usage, and what a reader takes back.
#include "tools/tracert/format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tracert {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// What the window's reader takes from a hop line: the next-to-last field split at single spaces.
std::string NextToLastField(const std::string& line) {
  // The cut goes by length alone, so the line passed in must already end in kLineEnd.
  std::string body = line.substr(0, line.size() - kLineEnd.size());
  const auto last = body.rfind(' ');
  if (last == std::string::npos) return {};
  body.resize(last);
  // The second search finds the space before the address; what follows it is the field. With no
  // space left, the whole remainder is the field.
  const auto before = body.rfind(' ');
  return before == std::string::npos ? body : body.substr(before + 1);
}

// A field is two spaces, a number right-aligned in four columns and " ms", which makes nine. 12345
// keeps the two spaces and pushes the field to ten columns instead of losing a digit.
TEST(TracertProbeText, EveryWidthIsNineColumnsUntilTheNumberOutgrowsFour) {
  struct Case {
    // No value stands for a probe that got no answer; zero is a real time and shows as "<1 ms".
    std::optional<std::chrono::nanoseconds> roundTrip;
    const char* text;
  } cases[] = {
      {std::nullopt, "     *   "},
      {std::chrono::nanoseconds(0), "    <1 ms"},
      {microseconds(999), "    <1 ms"},
      {milliseconds(1), "     1 ms"},
      {microseconds(1999), "     1 ms"},  // whole milliseconds, never rounded up
      {milliseconds(10), "    10 ms"},
      {milliseconds(100), "   100 ms"},
      {milliseconds(1000), "  1000 ms"},
      {milliseconds(2561), "  2561 ms"},
      {milliseconds(9999), "  9999 ms"},
      {milliseconds(12345), "  12345 ms"},
  };
  for (const Case& c : cases) {
    // A silent probe has no count to print, so the failure message must test for a value before
    // reading it.
    EXPECT_EQ(ProbeText(c.roundTrip), c.text)
        << (c.roundTrip ? std::to_string(c.roundTrip->count()) + " ns" : "silent");
  }
}

TEST(TracertHopLine, PiecesJoinIntoTheColumnsOfTheWindowsCommand) {
  // The number is right-aligned in three columns, and 255, the highest hop limit the command line
  // takes, fills them exactly.
  EXPECT_EQ(HopNumberText(1), "  1");
  EXPECT_EQ(HopNumberText(12), " 12");
  EXPECT_EQ(HopNumberText(255), "255");

  // The pieces are joined with nothing between them: each brings its own leading spaces, and only
  // the last one brings the line end.
  const std::string answered = HopNumberText(3) + ProbeText(milliseconds(5)) +
                               ProbeText(milliseconds(4)) + ProbeText(milliseconds(6)) +
                               HostText("", "203.0.113.7");
  EXPECT_EQ(answered, "  3     5 ms     4 ms     6 ms  203.0.113.7 \r\n");
  EXPECT_EQ(NextToLastField(answered), "203.0.113.7");

  const std::string mixed = HopNumberText(1) + ProbeText(microseconds(300)) +
                            ProbeText(std::nullopt) + ProbeText(milliseconds(1000)) +
                            HostText("", "198.51.100.2");
  EXPECT_EQ(mixed, "  1    <1 ms     *     1000 ms  198.51.100.2 \r\n");
  // The address starts after the hop number, three probe fields and two spaces: 3 + 3 * 9 + 2 =
  // 32. A star or "<1" must not shift it.
  EXPECT_EQ(mixed.find("198.51.100.2"), 32u);

  // A timed-out line has no space before its line end, so a reader taking the next-to-last field
  // would get "timed" here, not an address.
  const std::string silent = HopNumberText(2) + ProbeText(std::nullopt) +
                             ProbeText(std::nullopt) + ProbeText(std::nullopt) + TimedOutText();
  EXPECT_EQ(silent, "  2     *        *        *     Request timed out.\r\n");
}

TEST(TracertHopLine, Ipv6HopsTakeTheSameColumnsAndEndInTheAddress) {
  const std::string answered = HopNumberText(2) + ProbeText(milliseconds(12)) +
                               ProbeText(std::nullopt) + ProbeText(microseconds(10)) +
                               HostText("", "2001:db8:2::2");
  EXPECT_EQ(answered, "  2    12 ms     *       <1 ms  2001:db8:2::2 \r\n");
  EXPECT_EQ(NextToLastField(answered), "2001:db8:2::2");
  // With a name, the next-to-last field is the address still in its brackets, so the bare address
  // comes only from lines with an empty name.
  EXPECT_EQ(HostText("r2.example", "2001:db8:2::2"), "  r2.example [2001:db8:2::2] \r\n");
  EXPECT_EQ(HopNumberText(1) + ReportText("", "2001:db8:1::1", Unreachable::kNet),
            "  1  2001:db8:1::1 reports: Destination net unreachable.\r\n");
}

TEST(TracertHopLine, NamedHostsShowTheAddressInBrackets) {
  EXPECT_EQ(HostText("r1.example", "198.51.100.2"), "  r1.example [198.51.100.2] \r\n");
}

TEST(TracertHopLine, ReportsEndTheLineAfterTheFieldsBeforeThem) {
  EXPECT_EQ(HopNumberText(2) + ReportText("", "198.51.100.5", Unreachable::kHost),
            "  2  198.51.100.5 reports: Destination host unreachable.\r\n");
  // The report takes the place of the probe fields still to come: one silent probe, then the
  // report, and no padding for the other two.
  EXPECT_EQ(HopNumberText(4) + ProbeText(std::nullopt) +
                ReportText("", "198.51.100.9", Unreachable::kNet),
            "  4     *     198.51.100.9 reports: Destination net unreachable.\r\n");
  EXPECT_EQ(ReportText("gw.example", "198.51.100.9", Unreachable::kProtocol),
            "  gw.example [198.51.100.9] reports: Destination protocol unreachable.\r\n");
  // The full stop is added by the function, so the error text is passed without one.
  EXPECT_EQ(TransmitErrorText("Network is unreachable"),
            "  Transmit error: Network is unreachable.\r\n");
}

TEST(TracertHeader, AddressTargetsTakeOneLineNamedTargetsTwo) {
  // An empty name selects the one-line form; a name moves the hop limit to a second line that ends
  // in a colon.
  EXPECT_EQ(HeaderText("", "203.0.113.7", 30),
            "\r\nTracing route to 203.0.113.7 over a maximum of 30 hops\r\n\r\n");
  EXPECT_EQ(HeaderText("example.org", "203.0.113.7", 30),
            "\r\nTracing route to example.org [203.0.113.7]\r\nover a maximum of 30 hops:\r\n\r\n");
  EXPECT_EQ(HeaderText("", "127.0.0.1", 2),
            "\r\nTracing route to 127.0.0.1 over a maximum of 2 hops\r\n\r\n");
  EXPECT_EQ(HeaderText("", "2001:db8:3::2", 30),
            "\r\nTracing route to 2001:db8:3::2 over a maximum of 30 hops\r\n\r\n");
  EXPECT_EQ(HeaderText("v6only.example", "2001:db8:3::2", 30),
            "\r\nTracing route to v6only.example [2001:db8:3::2]\r\nover a maximum of 30 hops:\r\n\r\n");
}

TEST(TracertMessages, CompletionUnresolvableNameAndUsage) {
  EXPECT_EQ(CompleteText(), "\r\nTrace complete.\r\n");
  EXPECT_EQ(UnresolvableText("nosuch.example"),
            "Unable to resolve target system name nosuch.example.\r\n");

  const std::string usage = UsageText();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(usage.rfind("\r\nUsage: tracert [-d] [-h maximum_hops] [-w timeout] [-4] [-6] target_name\r\n",
                        0),
            0u);
  for (const char* option : {"    -d ", "    -h maximum_hops ", "    -w timeout ", "    -4 ",
                             "    -6 ", "    --version "}) {
    // The line break in front makes the option start a line; its mention in the "Usage:" line, as
    // in "[-d]", does not count.
    EXPECT_NE(usage.find(std::string("\r\n") + option), std::string::npos) << option;
  }
  // Every line break is CR LF: no bare LF and no CR without its LF.
  for (std::size_t i = 0; i < usage.size(); ++i) {
    // The index is checked first because i - 1 would wrap around at 0.
    if (usage[i] == '\n') {
      EXPECT_TRUE(i > 0 && usage[i - 1] == '\r') << i;
    }
    if (usage[i] == '\r') {
      EXPECT_TRUE(i + 1 < usage.size() && usage[i + 1] == '\n') << i;
    }
  }
  EXPECT_EQ(usage.substr(usage.size() - 2), "\r\n");
}

TEST(TracertNames, ControlCharactersCannotStartLinesOfTheirOwn) {
  // Each control character becomes one question mark, so CR LF gives two, and DEL (0x7f) counts as
  // well. Left as they are, the line break would let a name print a false "Trace complete." line.
  EXPECT_EQ(PrintableName("evil\r\nTrace complete.\x7f"), "evil??Trace complete.?");
  EXPECT_EQ(HostText("a\nb", "198.51.100.2"), "  a?b [198.51.100.2] \r\n");
  EXPECT_EQ(UnresolvableText("x\r\n  1"), "Unable to resolve target system name x??  1.\r\n");
  // Bytes from 0x80 up pass through, which keeps the two-byte UTF-8 letter whole.
  EXPECT_EQ(PrintableName("r\xc3\xa9seau.example"), "r\xc3\xa9seau.example");
}

}  // namespace
}  // namespace tracert
