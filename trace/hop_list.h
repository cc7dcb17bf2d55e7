// The hop list builder: one walk over OutputLines turns the trace output into hop list entries.
#pragma once

#include "toolkit/toolkit.h"
#include "trace/trace_state.h"

namespace trace {

void UpdateHopList(TraceState& state, toolkit::Toolkit& window);

}  // namespace trace
