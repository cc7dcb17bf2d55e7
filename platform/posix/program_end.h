// How the end of the program reaches the trace commands it started: their process groups ended
// from a signal handler or an exit hook, and SIGTERM, SIGINT and SIGHUP made watchable.
#pragma once

#include <sys/types.h>

namespace platform::posix {

// The children whose groups EndAllChildren ends. A child is remembered when it has been started
// and forgotten before it is reaped, so that its id, and with it its group's id, cannot have been
// taken by another process while it is remembered.
void RememberChild(pid_t child);
void ForgetChild(pid_t child);

// Sends SIGKILL to the process group of every remembered child: the child and whatever it started
// that stayed in its group. Async-signal-safe: for signal handlers and exit paths.
void EndAllChildren();

// From the first call on, SIGTERM, SIGINT and SIGHUP end every child's group at once (the runner
// may be waiting in a read that only the child's end releases) and then make the returned
// descriptor readable (one byte a request, the signal's number), for the event loop to close the
// window as a user would. Each handler
// serves once: the same signal again ends the program outright. -1 when it cannot be set up.
int WatchEndRequests();

}  // namespace platform::posix
