// The statistics table laid out in columns of characters, as a terminal or a report shows it.
#include "toolkit/console/stats_table_text.h"

#include <algorithm>
#include <array>

namespace toolkit::console {
namespace {

// Columns are measured in UTF-16 code units: the texts are addresses, numbers and place names,
// whose characters a terminal shows one column wide each.
constexpr std::size_t kGap = 2;

text::Text Padded(const text::Text& value, std::size_t width, CellAlignment alignment) {
  text::Text cut = value.substr(0, width);
  const text::Text fill(width - cut.size(), u' ');
  return alignment == CellAlignment::Right ? fill + cut : cut + fill;
}

}  // namespace

text::Text StatsTableText(const StatsTable& table, int columns) {
  std::array<std::size_t, kStatsColumnCount> widths{};
  for (std::size_t c = 0; c < kStatsColumnCount; ++c) {
    widths[c] = kStatsColumns[c].title.size();
    for (const StatsRow& row : table.rows) widths[c] = std::max(widths[c], row.cells[c].size());
  }
  std::size_t total = 0;
  for (std::size_t c = 0; c < kStatsColumnCount; ++c) total += widths[c] + (c > 0 ? kGap : 0);
  const auto location = static_cast<std::size_t>(StatsColumn::Location);
  if (columns > 0 && total > static_cast<std::size_t>(columns)) {
    const std::size_t over = total - static_cast<std::size_t>(columns);
    const std::size_t least = kStatsColumns[location].title.size();
    widths[location] = std::max(least, widths[location] > over ? widths[location] - over : 0);
  }

  const auto line = [&](const auto& cellOf) {
    text::Text out;
    for (std::size_t c = 0; c < kStatsColumnCount; ++c) {
      if (c > 0) out.append(kGap, u' ');
      out += Padded(cellOf(c), widths[c], kStatsColumns[c].alignment);
    }
    while (!out.empty() && out.back() == u' ') out.pop_back();
    // Never wider than the terminal: a line that wraps would throw the redraw's count off.
    if (columns > 0 && out.size() >= static_cast<std::size_t>(columns)) {
      out.resize(static_cast<std::size_t>(columns) - 1);
    }
    return out + u"\n";
  };

  // Below the table, lines of one text each, cut like the rows.
  const auto note = [columns](text::Text value) {
    if (columns > 0 && value.size() >= static_cast<std::size_t>(columns)) {
      value.resize(static_cast<std::size_t>(columns) - 1);
    }
    return value + u"\n";
  };
  text::Text out = note(table.target + u": " + text::FromAscii(std::to_string(table.rounds)) +
                        (table.rounds == 1 ? u" round" : u" rounds") + u", times in " +
                        text::Text(kStatsTimesUnit));
  out += line([](std::size_t c) { return text::Text(kStatsColumns[c].title); });
  for (const StatsRow& row : table.rows) {
    out += line([&row](std::size_t c) { return row.cells[c]; });
  }
  const text::Text hop = u"Hop ";
  for (const StatsRow& row : table.rows) {
    if (row.otherAddresses.empty()) continue;
    text::Text others;
    for (const text::Text& address : row.otherAddresses) {
      others += (others.empty() ? u"" : u", ") + address;
    }
    out += note(hop + Cell(row, StatsColumn::Hop) + u" also answered from " + others);
  }
  for (const StatsRow& row : table.rows) {
    if (row.doubt.empty()) continue;
    out += note(text::Text(kDoubtMark) + u" " + hop + Cell(row, StatsColumn::Hop) + u": " +
                row.doubt);
  }
  return out;
}

}  // namespace toolkit::console
