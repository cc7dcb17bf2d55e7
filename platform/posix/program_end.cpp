// The trace commands' process groups ended from signal handlers and exit paths; SIGTERM, SIGINT
// and SIGHUP turned into a readable descriptor.
#include "platform/posix/program_end.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace platform::posix {
namespace {

static_assert(std::atomic<pid_t>::is_always_lock_free, "signal handlers read the slots");
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers count themselves");

// Far more than the one trace at a time that the program runs; a child that finds no free slot is
// still ended by the runner and, should the program die, by its parent-death signal.
constexpr std::size_t kSlots = 64;
std::array<std::atomic<pid_t>, kSlots> children{};
// EndAllChildren calls between reading a slot and signalling the group it names.
std::atomic<int> endingNow{0};

int endRequests[2] = {-1, -1};
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnEndRequest(int signal) {
  const int savedErrno = errno;
  EndAllChildren();
  // The signal's number, for a reader that answers each one with its own exit status.
  const char request = static_cast<char>(signal);
  // Non-blocking: a full pipe already holds a request, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(endRequests[1], &request, 1);
  errno = savedErrno;
}

}  // namespace

void RememberChild(pid_t child) {
  for (std::atomic<pid_t>& slot : children) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, child)) return;
  }
}

void ForgetChild(pid_t child) {
  for (std::atomic<pid_t>& slot : children) {
    pid_t expected = child;
    slot.compare_exchange_strong(expected, 0);
  }
  // A handler running on another thread may have read the slot just before it was cleared; the
  // child is reaped, and its id given up, only once that handler's signal has gone out.
  while (endingNow.load() != 0) sched_yield();
}

void EndAllChildren() {
  const int savedErrno = errno;
  ++endingNow;
  for (const std::atomic<pid_t>& slot : children) {
    const pid_t child = slot.load();
    if (child <= 0) continue;
    kill(-child, SIGKILL);
    // A command that left its own group is still ours to end.
    kill(child, SIGKILL);
  }
  --endingNow;
  errno = savedErrno;
}

int WatchEndRequests() {
  if (endRequests[0] < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    endRequests[0] = fds[0];
    endRequests[1] = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnEndRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal : kEndSignals) {
    if (sigaction(signal, &action, nullptr) != 0) return -1;
  }
  return endRequests[0];
}

}  // namespace platform::posix
