// Output helpers of the fake trace commands: whole writes to standard output, waits for the reader.
#pragma once

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

namespace fake_output {

// A fake whose reader has gone away has nothing left to do.
inline void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(3);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Waits until the reader has emptied the pipe, so that the next write arrives in a read of its
// own; whileWaiting runs between two looks (to give up after a deadline, say).
template <typename WhileWaiting>
void WaitUntilRead(std::chrono::microseconds pause, WhileWaiting whileWaiting) {
  for (;;) {
    int pending = 0;
    if (ioctl(STDOUT_FILENO, FIONREAD, &pending) != 0 || pending == 0) return;
    whileWaiting();
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace fake_output
