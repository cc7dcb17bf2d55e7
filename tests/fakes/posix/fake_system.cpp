// The fake trace command's system on POSIX: descriptor 1, FIONREAD on the pipe, fork, /proc.
#include "tests/fakes/fake_system.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace fake_system {

// Backs the fake with plain descriptor calls, so nothing written waits in a stdio buffer when the
// process leaves through _exit. Output and the wait for its reader both use descriptor 1, which a
// forked helper shares. The logs are opened and closed again for each line, and the report on
// descriptors and signals is read from /proc.
bool Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A pipe may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void WaitUntilRead(void (*whileWaiting)()) {
  for (;;) {
    int pending = 0;
    // A failing ioctl ends the wait too, since an output that cannot report its unread bytes would
    // otherwise be polled forever.
    if (ioctl(STDOUT_FILENO, FIONREAD, &pending) != 0 || pending == 0) return;
    whileWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void AppendTo(const char* variable, const std::string& line) {
  const char* path = std::getenv(variable);
  if (path == nullptr) return;
  // O_APPEND puts each write at the current end of the file, so a fake and its helper can log to
  // one file without overwriting each other.
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
  return line;
}

std::string StandardHandles() {
  const auto given = [](int fd) { return fcntl(fd, F_GETFD) != -1 ? "1" : "0"; };
  return std::string("IN[") + given(STDIN_FILENO) + "] ERR[" + given(STDERR_FILENO) + "] OUT[" +
         given(STDOUT_FILENO) + "]";
}

std::string DescriptorsAndSignals() {
  std::string out;
  // Runs before the status file is opened below, so that file's own descriptor is not reported.
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) continue;
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // readlink adds no terminator, so its count sets the length; a failure gives an empty target.
    out += "FD " + std::to_string(fd) + " " + std::string(target, n > 0 ? n : 0) + "\r\n";
  }
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      const std::string_view text(line);
      for (const std::string_view field : {std::string_view("SigBlk:"), std::string_view("SigIgn:")}) {
        if (!text.starts_with(field)) continue;
        std::string value(text.substr(field.size()));
        // "SigIgn:\t0000000000001000\n" is cut down to "0000000000001000".
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t\n") + 1);
        out += (field == "SigBlk:" ? "SIGBLK " : "SIGIGN ") + value + "\r\n";
      }
    }
    std::fclose(status);
  }
  return out;
}

std::uint32_t StartHelper(void (*helperMain)(), std::string_view /*helperScenario*/) {
  const pid_t helper = fork();
  if (helper == 0) {
    helperMain();
    _exit(0);
  }
  // A failed fork returns -1, reported as 0 so that Play records no helper.
  return helper > 0 ? static_cast<std::uint32_t>(helper) : 0;
}

void Exit(int status) { _exit(status); }

}  // namespace fake_system
