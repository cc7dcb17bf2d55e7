// The statistics table as lines of text for a terminal or a pipe, columns padded as described.
#pragma once

#include "text/text.h"
#include "toolkit/stats_table.h"

namespace toolkit::console {

// A heading line (the target and the rounds), the column titles, then one line per row, each
// ending in "\n". Columns are as wide as their widest cell, two spaces apart; when columns (the
// terminal's width, 0 for none) is too narrow, the location column is cut to fit, never below
// its title, and every line is cut short of the last column, so that none wraps. Below the
// table, a line for each hop that more than one address answered at, and one with the reason of
// each doubted hop.
text::Text StatsTableText(const StatsTable& table, int columns);

}  // namespace toolkit::console
