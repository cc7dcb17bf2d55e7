// The statistics table's rows, built from a watch's route by the one description of its columns.
#pragma once

#include "model/route.h"
#include "text/text.h"
#include "toolkit/stats_table.h"

namespace trace::watch {

// The text of a figure in a column's format (HopNumber, Percent, Count, Milliseconds).
text::Text FormatFigure(toolkit::CellFormat format, double value);

// One row per hop of the route, in its order; a hop without stats shows its address alone.
toolkit::StatsTable BuildStatsTable(const model::Route& route, int rounds);

}  // namespace trace::watch
