// The terminal's watch of a route: the statistics table redrawn in place each round, or the final
// table or document once the rounds are over.
#pragma once

#include "app/start_request.h"

namespace app {

// Runs the watch the options ask for and returns the program's exit status: 0 once the rounds
// are over or a stop request (Ctrl-C) ended them, 1 when no probe could go out.
int RunConsoleWatch(const ConsoleOptions& options);

}  // namespace app
