// The form-level state that the window owns and the runner and the hop list builder share.
#pragma once

#include <cstdint>
#include <vector>

#include "location/location.h"
#include "model/route.h"
#include "text/text.h"

namespace trace {

struct TraceState {
  // The output read so far, split into lines; the last one may still be incomplete.
  std::vector<text::Text> OutputLines;
  // The line the builder looked at last. It doubles as the completion flag: after a walk it
  // equals "Trace complete." exactly when the trace completed, and the runner reads it only to
  // tell a completed trace from a stopped one (its "Tracert Stop!" entry).
  text::Text CurrentLine;
  // The highest hop number listed; 0 before the first hop.
  std::int16_t LastHopNumber = 0;
  // The line last appended as a new hop, so that the same line seen on the next walk changes
  // nothing.
  text::Text LastHopLine;
  // Ends the runner's read loop. Not only a stop request: the Stop button and a close set it,
  // and so does the builder when it reaches the completion line, so true also means "the trace
  // is over"; CurrentLine then tells which way it ended.
  bool StopRequested = false;
  // Set by a request to close the window: the runner ends the program once the trace is over.
  bool QuitRequested = false;
  // The database files that every lookup reads, settled by discovery at start-up.
  location::Databases Databases;
  // The trace's hops as data, kept by the same walk that keeps the list.
  model::Route Route;
};

}  // namespace trace
