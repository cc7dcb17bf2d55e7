// The terminal front end on POSIX: the standard streams in the locale's charset, and SIGINT,
// SIGTERM and SIGHUP taken as requests to stop through the program's end-request pipe.
#include "platform/console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/charset.h"
#include "platform/posix/program_end.h"

namespace platform {
namespace {

int Descriptor(ConsoleStream stream) {
  return stream == ConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

// The read end of the end-request pipe once requests are watched; each byte is a signal number.
int stopRequests = -1;

constexpr int kSignalStatusBase = 128;

}  // namespace

bool IsTerminal(ConsoleStream stream) { return isatty(Descriptor(stream)) == 1; }

int TerminalColumns(ConsoleStream stream) {
  winsize size{};
  if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void WriteText(ConsoleStream stream, text::TextView value) {
  // The locale's charset, as the terminal shows it; under the C locale UTF-8, as for file names.
  WriteBytes(stream, posix::EncodeCharset(value, posix::FileNameCharset()));
}

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

void WriteBytes(ConsoleStream stream, std::string_view bytes) {
  std::string_view left = bytes;
  while (!left.empty()) {
    const ssize_t written = write(Descriptor(stream), left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    left.remove_prefix(static_cast<std::size_t>(written));
  }
}

void RedrawInPlace(ConsoleStream stream, text::TextView block, int previousLines) {
  if (!IsTerminal(stream)) return;
  // Up to the first column of the block drawn before, then everything below the cursor
  // erased: a shorter table leaves no line of the longer one behind. One write, so the
  // terminal never shows half a table.
  std::string out;
  if (previousLines > 0) out = "\x1b[" + std::to_string(previousLines) + "F";
  out += "\x1b[J";
  out += posix::EncodeCharset(block, posix::FileNameCharset());
  WriteBytes(stream, out);
}

void WatchStopRequests() { stopRequests = posix::WatchEndRequests(); }

bool WaitForStopRequestOrOutput(Handle readEnd, std::uint32_t milliseconds) {
  // Where this runs a pipe end is its file descriptor; poll passes over a descriptor of -1, so
  // with nothing to watch this is a plain wait.
  pollfd watched[2] = {{stopRequests, POLLIN, 0}, {static_cast<int>(readEnd), POLLIN, 0}};
  const nfds_t count = readEnd > 0 ? 2 : 1;
  const int timeout = milliseconds > 0x7fffffffU ? -1 : static_cast<int>(milliseconds);
  // A signal that interrupts the wait is a stop request, or at worst an early return, which
  // callers take as a wait that ran out.
  if (poll(watched, count, timeout) <= 0) return false;
  if (stopRequests >= 0 && watched[0].revents != 0) return false;
  return count == 2 && watched[1].revents != 0;
}

int TakeStopRequest() {
  if (stopRequests < 0) return 0;
  unsigned char signals[16];
  int status = 0;
  for (;;) {
    const ssize_t count = read(stopRequests, signals, sizeof signals);
    if (count <= 0) break;
    if (status == 0) status = kSignalStatusBase + signals[0];
  }
  return status;
}

}  // namespace platform
