// The statistics table as lines of text for a terminal or a pipe, columns padded as described.
#pragma once

#include "text/text.h"
#include "toolkit/stats_table.h"

namespace toolkit::console {

// A heading line (the target and the rounds), the column titles, then one line per row, each
// ending in "\n". Columns are as wide as their widest cell, two spaces apart; when columns (the
// terminal's width, 0 for none) is too narrow, the location column is cut to fit, never below
// its title.
text::Text StatsTableText(const StatsTable& table, int columns);

}  // namespace toolkit::console
