// A stand-in for the trace command in tests, on both systems: its last argument names the
// scenario of the shared table that it plays (tests/support/fake_scenarios.cpp), or a route file.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

// Waits for the gate's file; a test that never opens it is left behind by a fake that gives up.
void WaitForGate(const char* gates, int gate) {
  const std::filesystem::path file = std::filesystem::path(gates) / ("hop-" + std::to_string(gate));
  const auto giveUpAt =
      std::chrono::steady_clock::now() + std::chrono::seconds(fake_scenarios::kGiveUpSeconds);
  std::error_code error;
  while (!std::filesystem::exists(file, error)) {
    if (std::chrono::steady_clock::now() > giveUpAt) GiveUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The route file of that name in the routes folder the environment names, if there is one.
std::optional<Scenario> RouteScenario(std::string_view name) {
  const char* routes = std::getenv(fake_scenarios::kRoutesVariable);
  if (routes == nullptr || name.empty()) return std::nullopt;
  std::ifstream file(std::filesystem::path(routes) / (std::string(name) + ".route"),
                     std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  const char* pause = std::getenv(fake_scenarios::kPauseVariable);
  return fake_scenarios::FromRoute(name, text.str(),
                                   pause != nullptr ? std::atoi(pause)
                                                    : fake_scenarios::kDefaultPauseMilliseconds);
}

// Before anything else runs, so that the descriptors are those the fake was given.
[[noreturn]] void ReportArguments(int argc, char** argv) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < argc; ++i) {
    out += "ARG ";
    for (const unsigned char c : std::string_view(argv[i])) {
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
    out += "\r\n";
  }
  fake_system::Exit(fake_system::Write(out + fake_system::DescriptorsAndSignals()) ? 0 : 3);
}

void Play(const Scenario& scenario, const std::string& commandLine) {
  const char* gates = std::getenv(fake_scenarios::kGatesVariable);
  if (scenario.startsHelper) {
    // The helper runs, and is recorded, before anything is written: whoever
    // reads the first line may end the trace at once.
    const std::uint32_t helper = fake_system::StartHelper(WaitToBeKilled, "silent.test");
    if (helper != 0) RecordPid(helper);
  }
  for (const fake_scenarios::Piece& piece : scenario.pieces) {
    if (scenario.readByRead) WaitUntilRead();
    if (piece.gate > 0 && gates != nullptr) {
      WaitForGate(gates, piece.gate);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(piece.delayMilliseconds));
    }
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
  if (std::getenv(fake_scenarios::kArgumentsReportVariable) != nullptr) ReportArguments(argc, argv);
  // Each run leaves its command line in the log a test names, so tests can count the traces
  // started.
  const std::string commandLine = fake_system::CommandLine(argc, argv);
  fake_system::AppendTo("FAKE_TRACERT_LOG", commandLine + "\n");
  RecordPid(fake_system::ProcessId());
  const std::string_view name = argc > 1 ? argv[argc - 1] : "";
  const std::optional<Scenario> route = RouteScenario(name);
  const Scenario* scenario = route ? &*route : fake_scenarios::Find(name);
  if (scenario == nullptr) {
    WriteAll("Unable to resolve target system name " + std::string(name) + ".\r\n");
    return 0;
  }
  Play(*scenario, commandLine);
  return 0;
}
