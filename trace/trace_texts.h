// The fixed texts of a trace: the command it runs, the lines it reads and the entries it writes.
#pragma once

#include <string_view>

#include "text/text.h"

namespace trace {

// Followed by the host text, the command line of the trace command.
inline constexpr text::TextView kTraceCommand = u"tracert -d ";

// The trace command's last line; the final entry starts with it.
inline constexpr text::TextView kCompletionLine = u"Trace complete.";
// A line that begins so belongs to the header and never changes the list.
inline constexpr text::TextView kOverPrefix = u"over";

// The last entry of a trace that was stopped before it completed.
inline constexpr text::TextView kStoppedEntry = u"Tracert Stop!";

// Failures to start a trace, each followed by the system's error number in decimal.
inline constexpr std::string_view kCreatePipeFailed = "CreatePipe failed. Error: ";
inline constexpr std::string_view kCreateProcessFailed = "CreateProcess failed. Error: ";

}  // namespace trace
