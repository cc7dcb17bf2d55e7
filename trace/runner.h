// The trace command runner: runs the trace command behind a pipe and feeds the hop list.
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"
#include "trace/trace_state.h"

namespace trace {

// The pause after each pass: the program reads the command's output about once a second.
inline constexpr std::uint32_t kPassSleepMilliseconds = 1000;

// Returns when the trace is over, or ends the program when QuitRequested is set by then. Tests
// shorten the pause after each pass; the program keeps the one-second pace.
void RunTrace(TraceState& state, toolkit::Toolkit& window, const text::Text& commandLine,
              std::uint32_t passSleepMilliseconds = kPassSleepMilliseconds);

// Terminates the process with exit code 0 if it can; ignores every failure.
void KillProcess(std::int32_t processId);

}  // namespace trace
