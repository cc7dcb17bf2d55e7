// The form-level state that the window owns and the runner and the hop list builder share.
#pragma once

#include <cstdint>
#include <vector>

#include "location/location.h"
#include "text/text.h"

namespace trace {

struct TraceState {
  std::vector<text::Text> OutputLines;
  text::Text CurrentLine;
  std::int16_t LastHopNumber = 0;
  text::Text LastHopLine;
  bool StopRequested = false;
  bool QuitRequested = false;
  // The database files that every lookup reads, settled by discovery at start-up.
  location::DatabasePaths DatabasePath;
};

}  // namespace trace
