// A stand-in for the trace command in tests, on both systems: its last argument names the
// scenario of the shared table that it plays (tests/support/fake_scenarios.cpp).
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "tests/fakes/fake_system.h"
#include "tests/support/fake_scenarios.h"

namespace {

using fake_scenarios::Scenario;

const auto kGiveUpAt =
    std::chrono::steady_clock::now() + std::chrono::seconds(fake_scenarios::kGiveUpSeconds);

// A fake whose reader has gone away has nothing left to do.
void WriteAll(std::string_view bytes) {
  if (!fake_system::Write(bytes)) fake_system::Exit(3);
}

// Appends a process id to the pid log, one a line, for the test to watch.
void RecordPid(std::uint32_t pid) {
  fake_system::AppendTo(fake_scenarios::kPidLogVariable, std::to_string(pid) + "\n");
}

[[noreturn]] void GiveUp() {
  fake_system::AppendTo(fake_scenarios::kGiveUpLogVariable,
                        std::to_string(fake_system::ProcessId()) + "\n");
  WriteAll(fake_scenarios::kNotKilled);
  fake_system::Exit(0);
}

void WaitUntilRead() {
  fake_system::WaitUntilRead([] {
    if (std::chrono::steady_clock::now() > kGiveUpAt) GiveUp();
  });
}

[[noreturn]] void WaitToBeKilled() {
  std::this_thread::sleep_until(kGiveUpAt);
  GiveUp();
}

void Play(const Scenario& scenario, const std::string& commandLine) {
  if (scenario.startsHelper) {
    // The helper runs, and is recorded, before anything is written: whoever
    // reads the first line may end the trace at once.
    const std::uint32_t helper = fake_system::StartHelper(WaitToBeKilled, "silent.test");
    if (helper != 0) RecordPid(helper);
  }
  for (const fake_scenarios::Piece& piece : scenario.pieces) {
    if (scenario.readByRead) WaitUntilRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(piece.delayMilliseconds));
    WriteAll(piece.bytes);
  }
  if (scenario.report == fake_scenarios::Report::CommandLine) {
    WriteAll("ARGS[" + commandLine + "]\r\n");
  } else if (scenario.report == fake_scenarios::Report::StandardHandles) {
    WriteAll(fake_system::StandardHandles() + "\r\n");
  }
  if (scenario.readByRead) {
    WaitUntilRead();
    // All of it was read: a test may now stop the trace and know what its reader knows.
    fake_system::AppendTo(fake_scenarios::kAllReadLogVariable, std::string(scenario.name) + "\n");
  }
  if (scenario.ending == fake_scenarios::Ending::WaitToBeKilled) WaitToBeKilled();
}

}  // namespace

int main(int argc, char** argv) {
  // Each run leaves its command line in the log a test names, so tests can count the traces
  // started.
  const std::string commandLine = fake_system::CommandLine(argc, argv);
  fake_system::AppendTo("FAKE_TRACERT_LOG", commandLine + "\n");
  RecordPid(fake_system::ProcessId());
  const std::string_view name = argc > 1 ? argv[argc - 1] : "";
  const Scenario* scenario = fake_scenarios::Find(name);
  if (scenario == nullptr) {
    WriteAll("Unable to resolve target system name " + std::string(name) + ".\r\n");
    return 0;
  }
  Play(*scenario, commandLine);
  return 0;
}
