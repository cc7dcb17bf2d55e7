// The terminal program's options before the host: which are taken, and what is left as the host.
#include "app/start_request.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using app::ConsoleOutputFormat;

// Runs tables of argument texts through ReadConsoleOptions and compares the fields it fills.
// Options are read from the front, and the first word that cannot be taken as one starts the host,
// which keeps the rest of the text. Three tables cover the plain options, reading a file in place
// of a host, and the watch with its limits. Each check carries its argument text as a label, so a
// failure names its row.
struct OptionsCase {
  const char16_t* arguments;
  ConsoleOutputFormat format;
  // Unset means the option was not given; an empty text means it was given without a file name, as
  // in the row with --svg alone.
  std::optional<text::Text> svg;
  const char16_t* mmdb;
  const char16_t* asnMmdb;
  const char16_t* host;
  // False when --mmdb ends the text without its value; the word then stays in the host. A missing
  // --svg value does not clear it.
  bool complete;
};

TEST(ConsoleOptions, TakesTheOptionsBeforeTheHostAndLeavesTheHostWhole) {
  const OptionsCase cases[] = {
      {u"example.org", ConsoleOutputFormat::List, std::nullopt, u"", u"", u"example.org", true},
      {u"--json --svg m.svg --mmdb c.mmdb host x", ConsoleOutputFormat::Json, u"m.svg", u"c.mmdb",
       u"", u"host x", true},
      {u"--csv --asn-mmdb a.mmdb --svg=\"my map.svg\" --mmdb c.mmdb 8.8.8.8",
       ConsoleOutputFormat::Csv, u"my map.svg", u"c.mmdb", u"a.mmdb", u"8.8.8.8", true},
      // The document's option comes first; later it is part of the host.
      {u"--mmdb c.mmdb --json h", ConsoleOutputFormat::List, std::nullopt, u"c.mmdb", u"",
       u"--json h", true},
      {u"--svg", ConsoleOutputFormat::List, u"", u"", u"", u"", true},
      {u"--svg m.svg --mmdb", ConsoleOutputFormat::List, u"m.svg", u"", u"", u"--mmdb", false},
      {u"--json", ConsoleOutputFormat::Json, std::nullopt, u"", u"", u"", true},
  };
  for (const OptionsCase& c : cases) {
    const app::ConsoleOptions options = app::ReadConsoleOptions(c.arguments);
    // No row here uses --read, so it must stay unset, which is not the same as empty.
    EXPECT_EQ(options.read, std::nullopt) << text::ToUtf8(c.arguments);
    const std::string label = text::ToUtf8(c.arguments);
    EXPECT_EQ(options.format, c.format) << label;
    EXPECT_EQ(options.svg, c.svg) << label;
    EXPECT_EQ(options.files.mmdb, c.mmdb) << label;
    EXPECT_EQ(options.files.asnMmdb, c.asnMmdb) << label;
    EXPECT_EQ(options.files.host, c.host) << label;
    EXPECT_EQ(options.files.complete, c.complete) << label;
  }
}

// --read FILE stands instead of the host; the document's option may come before or after it.
TEST(ConsoleOptions, TakesTheFileToReadInsteadOfTheHost) {
  // The file paths of --mmdb and the complete flag are not compared in this table; its --mmdb row
  // shows that a document option is still taken once --read has come, unlike the --json after
  // --mmdb in the table above.
  const struct {
    const char16_t* arguments;
    ConsoleOutputFormat format;
    // A lone "-" is taken as the value, not as an option; --read with nothing after it gives an
    // empty text rather than unset.
    std::optional<text::Text> read;
    std::optional<text::Text> svg;
    const char16_t* host;
  } cases[] = {
      {u"--read results.json", ConsoleOutputFormat::List, u"results.json", std::nullopt, u""},
      {u"--read - --json", ConsoleOutputFormat::Json, u"-", std::nullopt, u""},
      {u"--csv --read=\"my trace.txt\"", ConsoleOutputFormat::Csv, u"my trace.txt", std::nullopt,
       u""},
      {u"--mmdb c.mmdb --read r.json --svg m.svg --csv", ConsoleOutputFormat::Csv, u"r.json",
       u"m.svg", u""},
      // Only one document: a second option is left over, and the program refuses it as a host.
      {u"--json --read r.json --csv", ConsoleOutputFormat::Json, u"r.json", std::nullopt, u"--csv"},
      {u"--read", ConsoleOutputFormat::List, u"", std::nullopt, u""},
  };
  for (const auto& c : cases) {
    const app::ConsoleOptions options = app::ReadConsoleOptions(c.arguments);
    const std::string label = text::ToUtf8(c.arguments);
    EXPECT_EQ(options.format, c.format) << label;
    EXPECT_EQ(options.read, c.read) << label;
    EXPECT_EQ(options.svg, c.svg) << label;
    EXPECT_EQ(options.files.host, c.host) << label;
  }
}

struct WatchCase {
  const char16_t* arguments;
  ConsoleOutputFormat format;
  // Either --rounds or --interval turns the watch on without --watch, even when its value is
  // refused.
  bool watch;
  // Stays 0 when no count is given or the count is refused. An explicit 0 is itself refused, so 0
  // is never an accepted count.
  int rounds;
  // In seconds, 1 unless a valid value is given. 0.1 is accepted as the lower edge, while 0.05 is
  // refused and leaves 1.
  double interval;
  bool problem;
  const char16_t* host;
};

TEST(ConsoleOptions, TakesTheWatchsOptionsAndRefusesValuesOutOfRange) {
  // The form of a number matters as well as its size: 1e-1 equals the accepted 0.1 but is refused.
  // In "--interval h" the h is consumed as the value, so it counts as a bad number and not as the
  // host.
  const WatchCase cases[] = {
      {u"--watch example.org", ConsoleOutputFormat::List, true, 0, 1, false, u"example.org"},
      {u"--rounds 10 ::1", ConsoleOutputFormat::List, true, 10, 1, false, u"::1"},
      {u"--json --interval=0.5 --rounds=3 --mmdb c.mmdb h x", ConsoleOutputFormat::Json, true, 3,
       0.5, false, u"h x"},
      {u"--csv --watch --interval 0.1 h", ConsoleOutputFormat::Csv, true, 0, 0.1, false, u"h"},
      // Faster than a tenth of a second, not a number, or no whole number of rounds.
      {u"--interval 0.05 h", ConsoleOutputFormat::List, true, 0, 1, true, u""},
      {u"--interval 1e-1 h", ConsoleOutputFormat::List, true, 0, 1, true, u""},
      {u"--interval h", ConsoleOutputFormat::List, true, 0, 1, true, u""},
      {u"--rounds 0 h", ConsoleOutputFormat::List, true, 0, 1, true, u""},
      {u"--rounds 2.5 h", ConsoleOutputFormat::List, true, 0, 1, true, u""},
      {u"--rounds -3 h", ConsoleOutputFormat::List, true, 0, 1, true, u""},
      {u"--rounds", ConsoleOutputFormat::List, true, 0, 1, true, u""},
      // A word that only starts like an option is the host, as before.
      {u"--watcher h", ConsoleOutputFormat::List, false, 0, 1, false, u"--watcher h"},
      {u"example.org --watch", ConsoleOutputFormat::List, false, 0, 1, false,
       u"example.org --watch"},
  };
  for (const WatchCase& c : cases) {
    const app::ConsoleOptions options = app::ReadConsoleOptions(c.arguments);
    const std::string label = text::ToUtf8(c.arguments);
    EXPECT_EQ(options.format, c.format) << label;
    EXPECT_EQ(options.watch.watch, c.watch) << label;
    EXPECT_EQ(options.watch.rounds, c.rounds) << label;
    EXPECT_DOUBLE_EQ(options.watch.intervalSeconds, c.interval) << label;
    // Only the presence of a problem text is checked, so its wording can change without touching
    // the table.
    EXPECT_EQ(!options.watch.problem.empty(), c.problem) << label;
    // After a refused value the host is left unchecked; the empty host in those rows is a filler,
    // not an expectation.
    if (!c.problem) {
      EXPECT_EQ(options.files.host, c.host) << label;
    }
  }
}

}  // namespace
