// Turns the accumulated output of the trace command into the lines that the hop list builder walks.
#pragma once

#include <vector>

#include "text/text.h"

namespace trace {

// Every CR CR LF becomes CR LF (one left-to-right pass), then the text is split at every CR LF,
// empty pieces kept; the empty text gives no line. The last piece is the line still being written.
std::vector<text::Text> SplitOutputLines(const text::Text& accumulated);

}  // namespace trace
