// The processes that a fake trace command and its helpers record, and whether they still run.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/own_directory.h"

namespace testing_support {

// Where the fake programs are built: fakes/ beside the test program.
inline std::string FakesDirectory() {
  return platform::posix::OwnExecutableDirectory() + "/fakes";
}

// True when this process has no child left, running or unreaped.
inline bool NoChildLeft() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// True while the process exists and is not a zombie: a zombie runs nothing any more.
inline bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // "pid (name) state ...": the name may hold spaces and parentheses.
  const std::size_t close = content.rfind(')');
  if (close == std::string::npos || close + 2 >= content.size()) return false;
  const char state = content[close + 2];
  return state != 'Z' && state != 'X';
}

// Waits until none of the processes runs; false when one still runs after the timeout.
inline bool AllEnd(const std::vector<pid_t>& pids, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    bool any = false;
    for (const pid_t pid : pids) any = any || Running(pid);
    if (!any) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A file that the fake trace commands started from now on record their process ids in (the
// environment's FAKE_TRACERT_PIDS); the variable is unset and the file removed at the end.
class RecordedPids {
 public:
  RecordedPids() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fake-pids.XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    path_ = pattern;
    setenv("FAKE_TRACERT_PIDS", path_.c_str(), 1);
  }
  ~RecordedPids() {
    unsetenv("FAKE_TRACERT_PIDS");
    std::filesystem::remove(path_);
  }
  RecordedPids(const RecordedPids&) = delete;
  RecordedPids& operator=(const RecordedPids&) = delete;

  std::vector<pid_t> Read() const {
    std::vector<pid_t> pids;
    std::ifstream in(path_);
    for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  }

  // The ids once at least count are recorded, or what there is after 5 s.
  std::vector<pid_t> WaitFor(std::size_t count) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<pid_t> pids = Read();
    while (pids.size() < count && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pids = Read();
    }
    return pids;
  }

 private:
  std::string path_;
};

}  // namespace testing_support
