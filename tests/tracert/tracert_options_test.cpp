// tracert's command line: what runs a trace, what prints the usage, what is refused.
#include "tools/tracert/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tracert {
namespace {

using Outcome = ParsedCommandLine::Outcome;

// The views point at string literals, which outlive this vector, so a result that keeps views of
// them can still be read after the return.
ParsedCommandLine Parse(std::vector<std::string_view> arguments) {
  return ParseCommandLine(arguments);
}

TEST(TracertOptions, DefaultsAndEveryOption) {
  const auto plain = Parse({"example.org"});
  // A fatal check, so the options are compared only when the command line really gave a trace.
  ASSERT_EQ(plain.outcome, Outcome::kTrace);
  EXPECT_TRUE(plain.options.resolveNames);
  EXPECT_EQ(plain.options.families, AddressFamilies::kAny);
  EXPECT_EQ(plain.options.maximumHops, 30);
  EXPECT_EQ(plain.options.timeoutMs, 4000);
  EXPECT_EQ(plain.options.target, "example.org");

  // -h and -w each use up the argument after them, so "5" and "250" are not mistaken for the
  // target.
  const auto all = Parse({"-d", "-h", "5", "-4", "-w", "250", "203.0.113.7"});
  ASSERT_EQ(all.outcome, Outcome::kTrace);
  EXPECT_FALSE(all.options.resolveNames);
  EXPECT_EQ(all.options.maximumHops, 5);
  EXPECT_EQ(all.options.timeoutMs, 250);
  EXPECT_EQ(all.options.target, "203.0.113.7");

  // A repeated option is no misuse: the later value replaces the earlier one.
  const auto repeated = Parse({"-h", "5", "-h", "7", "host"});
  ASSERT_EQ(repeated.outcome, Outcome::kTrace);
  EXPECT_EQ(repeated.options.maximumHops, 7);
}

// Repeating the same protocol option changes nothing, wherever it stands among the others; only
// the two different ones together are misuse.
TEST(TracertOptions, ProtocolOptionsNarrowTheTargetsAddresses) {
  const struct Case {
    std::vector<std::string_view> arguments;
    AddressFamilies families;
  } cases[] = {
      {{"host"}, AddressFamilies::kAny},
      {{"-4", "host"}, AddressFamilies::kIpv4Only},
      {{"-6", "host"}, AddressFamilies::kIpv6Only},
      {{"-6", "-d", "-6", "::1"}, AddressFamilies::kIpv6Only},
      {{"-d", "-4", "-h", "3", "-4", "host"}, AddressFamilies::kIpv4Only},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.arguments);
    ASSERT_EQ(parsed.outcome, Outcome::kTrace) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.options.families, c.families) << ::testing::PrintToString(c.arguments);
  }
}

TEST(TracertOptions, LimitsOfTheValues) {
  struct Case {
    std::vector<std::string_view> arguments;
    int hops;
    // 4294967295 is 2^32 - 1, too large for a signed 32-bit integer, hence the wider type.
    std::int64_t timeout;
  } cases[] = {
      {{"-h", "1", "t"}, 1, 4000},
      {{"-h", "255", "t"}, 255, 4000},
      {{"-h", "007", "t"}, 7, 4000},
      {{"-w", "0", "t"}, 30, 0},
      {{"-w", "4294967295", "t"}, 30, 4294967295},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.arguments);
    // Each case is written as option, value, target, so index 1 is the value under test; a case
    // without a value would break this message.
    ASSERT_EQ(parsed.outcome, Outcome::kTrace) << c.arguments[1];
    EXPECT_EQ(parsed.options.maximumHops, c.hops) << c.arguments[1];
    EXPECT_EQ(parsed.options.timeoutMs, c.timeout) << c.arguments[1];
  }
}

TEST(TracertOptions, MisuseGivesTheUsageText) {
  // In {"-h", "5"} the 5 is used up as the value, which leaves no target. Letters are not split
  // either: "-dh" is one unknown option, not -d and -h. A value that is missing belongs here,
  // while one that is present but bad is refused with a message of its own.
  const std::vector<std::vector<std::string_view>> cases = {
      {},
      {"-d"},
      {"-h", "5"},
      {"t", "-d"},          // options only before the target
      {"t", "u"},           // one target
      {"-x", "t"},
      {"-4", "-6", "t"},    // one protocol or the other
      {"-6", "-d", "-4", "t"},
      {"-dh", "5", "t"},
      {"-"},
      {"-w"},               // the value is missing
      {"-d", "-h"},
      {"t", "--version"},   // after the target, as any option there
      {"--versions"},
      {"-version"},
  };
  for (const auto& arguments : cases) {
    const auto parsed = Parse(arguments);
    EXPECT_EQ(parsed.outcome, Outcome::kUsage) << ::testing::PrintToString(arguments);
  }
}

// Reading stops at --version, so it wins over a missing target and over anything behind it. Once a
// target has been read it is an option out of place and gives the usage.
TEST(TracertOptions, VersionEndsTheCommandLineBeforeTheTarget) {
  const std::vector<std::vector<std::string_view>> cases = {
      {"--version"},
      {"-d", "--version"},
      {"--version", "t"},
      {"--version", "-h", "0", "t"},  // nothing after it is read, so no bad value either
  };
  for (const auto& arguments : cases) {
    EXPECT_EQ(Parse(arguments).outcome, Outcome::kVersion) << ::testing::PrintToString(arguments);
  }
}

TEST(TracertOptions, BadValuesAreRefusedWithAClearMessage) {
  const std::string hops = "Bad value for option -h, valid range is from 1 to 255.";
  const std::string wait = "Bad value for option -w, valid range is from 0 to 4294967295.";
  // The argument after -h or -w is its value even when it starts with a dash, so "-3" is a bad
  // number and not an unknown option. The long row of nines exceeds 64 bits and must give the same
  // message as 256, not wrap into range. An empty target is refused, whereas an absent one gives
  // the usage.
  const struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  } cases[] = {
      {{"-h", "0", "t"}, hops},
      {{"-h", "256", "t"}, hops},
      {{"-h", "-3", "t"}, hops},
      {{"-h", "abc", "t"}, hops},
      {{"-h", "5x", "t"}, hops},
      {{"-h", "", "t"}, hops},
      {{"-h", "99999999999999999999999", "t"}, hops},
      {{"-w", "-1", "t"}, wait},
      {{"-w", "x", "t"}, wait},
      {{"-w", "1.5", "t"}, wait},
      {{"-w", "4294967296", "t"}, wait},
      {{""}, "The target name is empty."},
      {{"-d", "-h", "3", ""}, "The target name is empty."},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.outcome, Outcome::kRefused) << ::testing::PrintToString(c.arguments);
    // The whole text is compared, so changing a limit means changing the range named in the
    // message too.
    EXPECT_EQ(parsed.message, c.message) << ::testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace tracert
