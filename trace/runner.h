// The trace command runner: runs the trace command behind a pipe and feeds the hop list.
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"
#include "trace/trace_state.h"

namespace trace {

// Returns when the trace is over, or ends the program when QuitRequested is set by then.
void RunTrace(TraceState& state, toolkit::Toolkit& window, const text::Text& commandLine);

// Terminates the process with exit code 0 if it can; ignores every failure.
void KillProcess(std::int32_t processId);

// The pause after each read. Only tests change it.
std::uint32_t PassSleepMilliseconds();
void SetPassSleepMillisecondsForTesting(std::uint32_t milliseconds);

}  // namespace trace
