// The statistics rows: each cell's text made by its column's format from the hop's figures.
#include "trace/watch/stats_rows.h"

#include <cstdio>

namespace trace::watch {

using toolkit::CellFormat;
using toolkit::StatsColumn;

// Turns a watch's route into table rows of ready text. BuildStatsTable walks the hops in order and
// fills each row's cells by column, passing numbers through FormatFigure, which picks digits and
// unit from the format: 33.333 becomes "33.3%" as a Percent and "33" as a Count. Text and Mark
// print nothing and give an empty text; the address, location and doubt cells get their words
// without it.
text::Text FormatFigure(CellFormat format, double value) {
  char buffer[32] = {};
  switch (format) {
    case CellFormat::HopNumber:
    case CellFormat::Count:
      std::snprintf(buffer, sizeof buffer, "%.0f", value);
      break;
    case CellFormat::Percent:
      std::snprintf(buffer, sizeof buffer, "%.1f%%", value);
      break;
    case CellFormat::Milliseconds:
      std::snprintf(buffer, sizeof buffer, "%.1f", value);
      break;
    case CellFormat::Text:
    case CellFormat::Mark:
      break;
  }
  // snprintf follows the C locale here: nothing in the program sets LC_NUMERIC.
  return text::FromAscii(buffer);
}

toolkit::StatsTable BuildStatsTable(const model::Route& route, int rounds) {
  toolkit::StatsTable table;
  table.target = route.target;
  table.rounds = rounds;
  for (const model::RouteHop& hop : route.hops) {
    toolkit::StatsRow row;
    row.hop = hop.hop;
    // The column's enum value is the cell's index. A cell not set below keeps what StatsRow starts
    // it with, which is how a figure is left out.
    const auto set = [&row](StatsColumn column, text::Text value) {
      row.cells[static_cast<std::size_t>(column)] = std::move(value);
    };
    set(StatsColumn::Hop, FormatFigure(CellFormat::HopNumber, hop.hop));
    set(StatsColumn::Address,
        hop.address.empty() ? text::Text(toolkit::kNoReplyAddress) : hop.address);
    set(StatsColumn::Location, hop.location);
    if (hop.stats) {
      const model::HopStats& s = *hop.stats;
      set(StatsColumn::Loss, FormatFigure(CellFormat::Percent, s.lossPercent));
      set(StatsColumn::Sent, FormatFigure(CellFormat::Count, s.sent));
      // A hop that never answered has no times: blank, not a misleading 0.0.
      if (s.received > 0) {
        set(StatsColumn::Last, FormatFigure(CellFormat::Milliseconds, s.lastMs));
        set(StatsColumn::Avg, FormatFigure(CellFormat::Milliseconds, s.avgMs));
        set(StatsColumn::Best, FormatFigure(CellFormat::Milliseconds, s.bestMs));
        set(StatsColumn::Worst, FormatFigure(CellFormat::Milliseconds, s.worstMs));
        set(StatsColumn::StDev, FormatFigure(CellFormat::Milliseconds, s.stdevMs));
        set(StatsColumn::Jitter, FormatFigure(CellFormat::Milliseconds, s.jitterMs));
      }
    }
    if (hop.doubt) {
      set(StatsColumn::Doubt, text::Text(toolkit::kDoubtMark));
      row.doubt = hop.doubt->reason;
    }
    // Starts at 1 because WatchRoute makes the first responder the hop's address, which the
    // Address cell already shows. Responders that answered 7 and 3 times add one entry, the
    // second's address followed by " (3)"; with none or one the loop does not run.
    for (std::size_t i = 1; i < hop.responders.size(); ++i) {
      row.otherAddresses.push_back(hop.responders[i].address + u" (" +
                                   FormatFigure(CellFormat::Count, hop.responders[i].count) +
                                   u")");
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace trace::watch
