// The route statistics table described once: its columns, their titles, alignment and formats,
// and the rows as texts per cell, which the terminal, the Qt and the Win32 tables show as given.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace toolkit {

enum class StatsColumn {
  Hop, Address, Location, Loss, Sent, Last, Avg, Best, Worst, StDev, Jitter, Doubt
};
inline constexpr std::size_t kStatsColumnCount = 12;

enum class CellAlignment { Left, Right };

// How a cell's text is made from the hop's figures.
enum class CellFormat {
  HopNumber,     // "1", "12"
  Text,          // as it is
  Percent,       // one decimal and a percent sign: "0.0%", "16.7%"
  Count,         // a whole number
  Milliseconds,  // one decimal, no unit: "0.1", "31.4"; empty while nothing was received
  Mark,          // kDoubtMark for a doubted hop, else empty
};

struct StatsColumnLayout {
  StatsColumn column;
  std::u16string_view title;
  CellAlignment alignment;
  CellFormat format;
  int widthTwips;  // the windows' first width of the column (1440 twips to the inch)
};

inline constexpr std::array<StatsColumnLayout, kStatsColumnCount> kStatsColumns{{
    {StatsColumn::Hop, u"Hop", CellAlignment::Right, CellFormat::HopNumber, 500},
    {StatsColumn::Address, u"Address", CellAlignment::Left, CellFormat::Text, 2200},
    {StatsColumn::Location, u"Location", CellAlignment::Left, CellFormat::Text, 3600},
    {StatsColumn::Loss, u"Loss %", CellAlignment::Right, CellFormat::Percent, 900},
    {StatsColumn::Sent, u"Sent", CellAlignment::Right, CellFormat::Count, 700},
    {StatsColumn::Last, u"Last", CellAlignment::Right, CellFormat::Milliseconds, 800},
    {StatsColumn::Avg, u"Avg", CellAlignment::Right, CellFormat::Milliseconds, 800},
    {StatsColumn::Best, u"Best", CellAlignment::Right, CellFormat::Milliseconds, 800},
    {StatsColumn::Worst, u"Worst", CellAlignment::Right, CellFormat::Milliseconds, 800},
    {StatsColumn::StDev, u"StDev", CellAlignment::Right, CellFormat::Milliseconds, 800},
    {StatsColumn::Jitter, u"Jitter", CellAlignment::Right, CellFormat::Milliseconds, 800},
    {StatsColumn::Doubt, u"", CellAlignment::Left, CellFormat::Mark, 300},
}};

// The mark of a hop whose place its best time rules out; the reason goes in the row's doubt.
inline constexpr std::u16string_view kDoubtMark = u"?";

// What the address cell of a hop shows when nothing answered at its time to live.
inline constexpr std::u16string_view kNoReplyAddress = u"*";

// The window's caption and the milliseconds' unit, said once for every table's heading.
inline constexpr std::u16string_view kStatsWindowCaption = u"Route statistics";
inline constexpr std::u16string_view kStatsTimesUnit = u"ms";

struct StatsRow {
  int hop = 0;
  std::array<text::Text, kStatsColumnCount> cells;  // in the order of kStatsColumns
  text::Text doubt;                                 // the reason of a doubted hop, else empty
  // The other addresses that answered at this hop, each "address (count)", most frequent first.
  std::vector<text::Text> otherAddresses;
};

struct StatsTable {
  text::Text target;  // the host as typed
  int rounds = 0;
  std::vector<StatsRow> rows;
};

inline const text::Text& Cell(const StatsRow& row, StatsColumn column) {
  return row.cells[static_cast<std::size_t>(column)];
}

}  // namespace toolkit
