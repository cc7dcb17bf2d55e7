// The hop list builder: one walk over OutputLines turns the trace output into hop list entries.
#pragma once

#include "toolkit/toolkit.h"
#include "trace/trace_state.h"

namespace trace {

void UpdateHopList(TraceState& state, toolkit::Toolkit& window);

// What a hop entry's tooltip shows: the whole entry, which the fixed window cuts off, and the
// reason a doubted hop's place cannot be right.
text::Text EntryTip(const model::RouteHop& hop);

}  // namespace trace
