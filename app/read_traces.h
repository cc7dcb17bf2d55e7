// Traces made elsewhere, read for the window: from a file the user opened or the clipboard's text.
#pragma once

#include <cstddef>
#include <vector>

#include "location/location.h"
#include "readers/read_trace.h"
#include "text/text.h"

namespace app {

// Every trace read whole, and what the user is told when not all of the input could be read
// (empty when it was).
struct TracesRead {
  std::vector<readers::ReadTrace> traces;
  text::Text message;
};

// The file at path, read as a stream.
TracesRead ReadTraceFile(const text::Text& path, const location::Databases& databases);
// Text pasted from the clipboard.
TracesRead ReadTraceText(const text::Text& pasted, const location::Databases& databases);

// How a chooser names trace number index (from 0): the probe, where it started and the target.
text::Text TraceChoice(const readers::ReadTrace& trace, std::size_t index,
                       const location::Databases& databases);

}  // namespace app
