// A stand-in for the trace command in tests: its last argument names the scenario it plays.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "tests/fakes/fake_output.h"
#include "tests/support/fake_scenarios.h"

namespace {

using fake_output::WriteAll;
using fake_scenarios::Scenario;

const auto kGiveUpAt =
    std::chrono::steady_clock::now() + std::chrono::seconds(fake_scenarios::kGiveUpSeconds);

// Appends a line to the file that the environment variable names, if it names one.
void AppendTo(const char* variable, const std::string& line) {
  const char* path = std::getenv(variable);
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

// Appends a process id to the pid log, one a line, for the test to watch.
void RecordPid(pid_t pid) {
  AppendTo(fake_scenarios::kPidLogVariable, std::to_string(pid) + "\n");
}

[[noreturn]] void GiveUp() {
  AppendTo(fake_scenarios::kGiveUpLogVariable, std::to_string(getpid()) + "\n");
  WriteAll(fake_scenarios::kNotKilled);
  _exit(0);
}

void WaitUntilRead() {
  fake_output::WaitUntilRead(std::chrono::milliseconds(1), [] {
    if (std::chrono::steady_clock::now() > kGiveUpAt) GiveUp();
  });
}

[[noreturn]] void WaitToBeKilled() {
  std::this_thread::sleep_until(kGiveUpAt);
  GiveUp();
}

void Play(const Scenario& scenario) {
  if (scenario.startsHelper) {
    // The helper runs, and is recorded, before anything is written: whoever
    // reads the first line may end the trace at once.
    const pid_t helper = fork();
    if (helper == 0) WaitToBeKilled();
    if (helper > 0) RecordPid(helper);
  }
  for (const fake_scenarios::Piece& piece : scenario.pieces) {
    if (scenario.readByRead) WaitUntilRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(piece.delayMilliseconds));
    WriteAll(piece.bytes);
  }
  if (scenario.readByRead) WaitUntilRead();
  if (scenario.ending == fake_scenarios::Ending::WaitToBeKilled) WaitToBeKilled();
}

}  // namespace

int main(int argc, char** argv) {
  // Each run leaves its arguments in the log a test names, so tests can count the traces started.
  std::string arguments;
  for (int i = 1; i < argc; ++i) arguments += std::string(i > 1 ? " " : "") + argv[i];
  AppendTo("FAKE_TRACERT_LOG", arguments + "\n");
  RecordPid(getpid());
  const std::string_view name = argc > 1 ? argv[argc - 1] : "";
  const Scenario* scenario = fake_scenarios::Find(name);
  if (scenario == nullptr) {
    WriteAll("Unable to resolve target system name " + std::string(name) + ".\r\n");
    return 0;
  }
  Play(*scenario);
  return 0;
}
