// The statistics table's rows and text, and the watch's figures in the JSON and CSV documents.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/console/stats_table_text.h"
#include "trace/route_csv.h"
#include "trace/route_json.h"
#include "trace/watch/stats_rows.h"

namespace {

using toolkit::CellFormat;
using toolkit::StatsColumn;

// Three hops: one with a loss, one where nothing answered, one doubted and load-balanced.
model::Route Watched() {
  model::Route route;
  route.target = u"example.net";
  route.completed = true;
  model::RouteHop first;
  first.hop = 1;
  first.address = u"192.0.2.1";
  first.location = u"Z\u00fcrich, Switzerland";
  // The fields run sent, received, loss in percent, last, average, best, worst, standard deviation
  // and jitter, as the JSON test below spells them out. One loss in 4 gives 25%. The jitter is a
  // repeating decimal, so it shows where a figure is rounded (6.7 in the table) and where it is
  // not (6.666666666666667 in the documents).
  first.stats = model::HopStats{4, 3, 25, 30, 20, 10, 30, 10, 20.0 / 3};
  first.responders = {{u"192.0.2.1", 3, std::nullopt, u"Z\u00fcrich, Switzerland"}};
  model::RouteHop silent;
  silent.hop = 2;
  // Every time is 0 here only because nothing came back. Received being 0 is what has to blank the
  // times in the table and the CSV, while the loss is still written as 100.
  silent.stats = model::HopStats{4, 0, 100, 0, 0, 0, 0, 0, 0};
  model::RouteHop third;
  third.hop = 3;
  third.address = u"198.51.100.7";
  third.location = u"Sydney, Australia";
  model::Place place;
  place.countryCode = u"AU";
  place.asNumber = 64500;
  third.place = place;
  // The figures are picked for rounding to one decimal: 12.25 and 0.75 lie exactly halfway and
  // become 12.2 and 0.8, while 10.04 goes down to 10.0 and 13.96 carries over to 14.0.
  third.stats = model::HopStats{4, 4, 0, 12.25, 11.5, 10.04, 13.96, 1.5, 0.75};
  // The counts add up to the 4 replies received. The first responder is the hop's own address, so
  // the table should list just the second one as another address.
  third.responders = {{u"198.51.100.7", 3, place, u"Sydney, Australia"},
                      {u"198.51.100.9", 1, std::nullopt, u""}};
  third.doubt = model::Doubt{u"10 ms from hop 1, yet 16000 km away", {1}, {}};
  route.hops = {first, silent, third};
  return route;
}

TEST(StatsRows, EachCellInItsColumnsFormat) {
  const toolkit::StatsTable table = trace::watch::BuildStatsTable(Watched(), 4);
  EXPECT_EQ(table.target, u"example.net");
  EXPECT_EQ(table.rounds, 4);
  // Fatal on purpose, since the loop below indexes rows 0 to 2 and would read past the end of a
  // shorter table.
  ASSERT_EQ(table.rows.size(), 3u);
  // One entry per column, its three cells in row order, so a failure names both the row and the
  // column.
  struct Expected {
    StatsColumn column;
    const char16_t* cells[3];
  } expected[] = {
      {StatsColumn::Hop, {u"1", u"2", u"3"}},
      {StatsColumn::Address, {u"192.0.2.1", u"*", u"198.51.100.7"}},
      {StatsColumn::Location, {u"Z\u00fcrich, Switzerland", u"", u"Sydney, Australia"}},
      {StatsColumn::Loss, {u"25.0%", u"100.0%", u"0.0%"}},
      {StatsColumn::Sent, {u"4", u"4", u"4"}},
      // Nothing received: no times at all, rather than zeros that read like fast answers.
      {StatsColumn::Last, {u"30.0", u"", u"12.2"}},
      {StatsColumn::Avg, {u"20.0", u"", u"11.5"}},
      {StatsColumn::Best, {u"10.0", u"", u"10.0"}},
      {StatsColumn::Worst, {u"30.0", u"", u"14.0"}},
      {StatsColumn::StDev, {u"10.0", u"", u"1.5"}},
      {StatsColumn::Jitter, {u"6.7", u"", u"0.8"}},
      {StatsColumn::Doubt, {u"", u"", u"?"}},
  };
  for (const Expected& e : expected) {
    for (std::size_t row = 0; row < 3; ++row) {
      EXPECT_EQ(toolkit::Cell(table.rows[row], e.column), e.cells[row])
          << "row " << row << " column " << static_cast<int>(e.column);
    }
  }
  // The cell holds a bare "?", so the row has to carry the reason separately for the note under
  // the table.
  EXPECT_EQ(table.rows[2].doubt, u"10 ms from hop 1, yet 16000 km away");
  ASSERT_EQ(table.rows[2].otherAddresses.size(), 1u);
  // The number in brackets is how many replies came from that address: 1 of the 4.
  EXPECT_EQ(table.rows[2].otherAddresses[0], u"198.51.100.9 (1)");
  // A hop whose one responder is its own address has nothing further to list.
  EXPECT_TRUE(table.rows[0].otherAddresses.empty());
}

// Percentages and milliseconds get one decimal, counts and hop numbers none. Large values take no
// grouping mark: 1234.5678 becomes 1234.6 and 10000 stays 10000.
TEST(StatsRows, FiguresAreWrittenWithAPointWhateverTheLocale) {
  struct Case {
    CellFormat format;
    double value;
    const char16_t* text;
  } cases[] = {
      {CellFormat::Percent, 100.0 / 6, u"16.7%"}, {CellFormat::Percent, 0, u"0.0%"},
      {CellFormat::Milliseconds, 31.46, u"31.5"}, {CellFormat::Milliseconds, 1234.5678, u"1234.6"},
      {CellFormat::Count, 10000, u"10000"},       {CellFormat::HopNumber, 30, u"30"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trace::watch::FormatFigure(c.format, c.value), c.text) << c.value;
  }
}

TEST(StatsTableText, ColumnsAlignedAsDescribedThenTheNotes) {
  // Hop and the figures are aligned right, address and location left. The silent hop's line ends
  // after its last filled cell, without trailing blanks, and the doubt mark stands in a column
  // without a title. The notes follow the rows: first the other addresses, then the reason for
  // each "?".
  const text::Text expected =
      u"example.net: 4 rounds, times in ms\n"
      u"Hop  Address       Location             Loss %  Sent  Last   Avg  Best  Worst  StDev  "
      u"Jitter\n"
      u"  1  192.0.2.1     Z\u00fcrich, Switzerland   25.0%     4  30.0  20.0  10.0   30.0   "
      u"10.0     6.7\n"
      u"  2  *                                  100.0%     4\n"
      u"  3  198.51.100.7  Sydney, Australia      0.0%     4  12.2  11.5  10.0   14.0    1.5"
      u"     0.8  ?\n"
      u"Hop 3 also answered from 198.51.100.9 (1)\n"
      u"? Hop 3: 10 ms from hop 1, yet 16000 km away\n";
  // A width of 0 sets no limit, so the location column is as wide as its longest text.
  EXPECT_EQ(toolkit::console::StatsTableText(trace::watch::BuildStatsTable(Watched(), 4), 0),
            expected);
}

// Uncut, the title line alone takes 92 columns, so a width of 80 forces the table to shrink.
// Passing 1 as the rounds also checks the singular "1 round" in the heading.
TEST(StatsTableText, ANarrowTerminalCutsTheLocationAndNoLineWraps) {
  const text::Text wide =
      toolkit::console::StatsTableText(trace::watch::BuildStatsTable(Watched(), 1), 0);
  const text::Text narrow =
      toolkit::console::StatsTableText(trace::watch::BuildStatsTable(Watched(), 1), 80);
  EXPECT_NE(wide.find(u"Z\u00fcrich, Switzerland"), text::Text::npos);
  // The cut has to leave the start of the location readable: the city and its comma stay, the full
  // country name does not.
  EXPECT_NE(narrow.find(u"Z\u00fcrich, "), text::Text::npos);
  EXPECT_EQ(narrow.find(u"Z\u00fcrich, Switzerland"), text::Text::npos);
  EXPECT_NE(narrow.find(u"example.net: 1 round,"), text::Text::npos);
  std::size_t lines = 0;
  for (std::size_t start = 0; start < narrow.size(); ++lines) {
    const std::size_t end = narrow.find(u'\n', start);
    // Has to be fatal: without a line end, end would be npos, end + 1 would wrap round to 0 and
    // the loop would start again for ever. It also checks that the last line is closed by a
    // newline.
    ASSERT_NE(end, text::Text::npos);
    // Strictly less than 80, so a line fills at most 79 columns and the cursor never reaches the
    // edge, where some terminals wrap.
    EXPECT_LT(end - start, 80u) << text::ToUtf8(narrow.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(lines, 7u);  // the heading, the titles, three rows, two notes
}

TEST(WatchDocuments, JsonGainsTheRoundsAndEachHopsStatsAndAddresses) {
  // The run carries the number of rounds and the interval in seconds. Passing it is what makes
  // this a watch's document; the call further down leaves it out.
  const std::string json = trace::RouteJson(Watched(), trace::WatchRun{4, 0.5});
  // The match spans several keys and their line breaks, so it pins their order and layout too,
  // with the new keys standing between "stopped" and "start".
  EXPECT_NE(json.find("\"stopped\": false,\n  \"rounds\": 4,\n  \"interval_s\": 0.5,\n  \"start\": "),
            std::string::npos)
      << json;
  // The document keeps full precision where the table rounds to one decimal.
  EXPECT_NE(json.find("\"stats\": {\"sent\": 4, \"received\": 3, \"loss_pct\": 25, \"last_ms\": 30, "
                      "\"avg_ms\": 20, \"best_ms\": 10, \"worst_ms\": 30, \"stdev_ms\": 10, "
                      "\"jitter_ms\": 6.666666666666667}"),
            std::string::npos)
      << json;
  // Here all the responders are listed, the hop's own address included, and an unknown location is
  // written as an empty string instead of being dropped.
  EXPECT_NE(json.find("\"addresses\": [{\"address\": \"198.51.100.7\", \"count\": 3, \"location\": "
                      "\"Sydney, Australia\"}, {\"address\": \"198.51.100.9\", \"count\": 1, "
                      "\"location\": \"\"}]}"),
            std::string::npos)
      << json;
  // The keys of a single trace stay, and a trace's document gains none of the watch's.
  EXPECT_NE(json.find("\"rtt_ms\": [null, null, null]"), std::string::npos);
  model::Route trace = Watched();
  // Without stats and responders the hops look like those of a single trace, so any watch key
  // still found would come from the writer itself.
  for (model::RouteHop& hop : trace.hops) {
    hop.stats.reset();
    hop.responders.clear();
  }
  const std::string single = trace::RouteJson(trace);
  EXPECT_EQ(single.find("\"rounds\""), std::string::npos);
  EXPECT_EQ(single.find("\"stats\""), std::string::npos);
  EXPECT_EQ(single.find("\"addresses\""), std::string::npos);
}

TEST(WatchDocuments, CsvHasOneRowOfFiguresPerHop) {
  // The text is UTF-8 with CR LF line ends, and a field holding a comma is quoted. Each row keeps
  // all 15 fields: the silent hop leaves its times empty but still gives 4 sent, 0 received and
  // 100 loss. The doubt column holds the whole reason, not the table's "?".
  EXPECT_EQ(trace::WatchCsv(Watched()),
            "hop,address,location,country_code,as_number,sent,received,loss_pct,last_ms,avg_ms,"
            "best_ms,worst_ms,stdev_ms,jitter_ms,doubt\r\n"
            "1,192.0.2.1,\"Z\xc3\xbcrich, Switzerland\",,,4,3,25,30,20,10,30,10,6.666666666666667,"
            "\r\n"
            "2,,,,,4,0,100,,,,,,,\r\n"
            "3,198.51.100.7,\"Sydney, Australia\",AU,64500,4,4,0,12.25,11.5,10.04,13.96,1.5,0.75,"
            "\"10 ms from hop 1, yet 16000 km away\"\r\n");
}

}  // namespace
