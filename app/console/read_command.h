// tracert-location-cli --read FILE: traces made elsewhere, printed as the list the window would
// show, or written as the route's documents and map.
#pragma once

#include "app/start_request.h"

namespace app {

// Reads options.read ("-": standard input) and prints each trace as soon as it is read; the
// exit status: 0 when the whole input was read, 1 when it could not be opened or was read only
// in part (the message on standard error says where it stopped), or the map could not be written.
int ReadCommand(const ConsoleOptions& options);

}  // namespace app
