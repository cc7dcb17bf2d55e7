// The trace command of the long run: writes the trace its host names in pieces, with pauses.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "tests/fakes/fake_output.h"
#include "tests/release/long_run_scenario.h"

namespace {

using fake_output::WriteAll;

// A fake left running this long was never stopped: it says so in its log and ends.
const auto kDeadline =
    std::chrono::steady_clock::now() + std::chrono::seconds(long_run::kGiveUpSeconds);

void LogPid(const char* variable) {
  const char* log = std::getenv(variable);
  if (log == nullptr) return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = std::to_string(getpid()) + "\n";
  (void)!write(fd, line.data(), line.size());
  ::close(fd);
}

[[noreturn]] void GiveUp() {
  LogPid(long_run::kGiveUpLogVariable);
  _exit(4);
}

// Waits until the reader has emptied the pipe, so that the next piece comes in a read of its own.
void WaitUntilRead() {
  fake_output::WaitUntilRead(std::chrono::microseconds(200), [] {
    if (std::chrono::steady_clock::now() > kDeadline) GiveUp();
  });
}

// Cuts the output at varied places: inside lines, between a CR and its LF, several lines at once.
void WriteInPieces(const std::string& output, int k) {
  static constexpr std::size_t kSizes[] = {1, 41, 2, 70, 13, 33, 96, 3, 52};
  constexpr std::size_t kCount = sizeof kSizes / sizeof kSizes[0];
  std::size_t at = 0;
  for (std::size_t piece = static_cast<std::size_t>(k); at < output.size(); ++piece) {
    const std::size_t size = kSizes[piece % kCount];
    WaitUntilRead();
    if (piece % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WriteAll(std::string_view(output).substr(at, size));
    at += size;
  }
}

bool HostNumber(std::string_view host, std::string_view net, int* k) {
  if (host.substr(0, net.size()) != net) return false;
  *k = std::atoi(std::string(host.substr(net.size())).c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Called as: tracert -d HOST
  const std::string_view host = argc == 3 ? argv[2] : "";
  LogPid(long_run::kPidLogVariable);
  int k = 0;
  if (HostNumber(host, long_run::kCompletingNet, &k)) {
    std::string output;
    int index = 0;
    for (const std::string& line : long_run::CompletingLines(k)) {
      output += line;
      // Odd traces end their header line in CR CR LF, as the system's trace command can.
      output += index == 1 && k % 2 == 1 ? "\r\r\n" : "\r\n";
      ++index;
    }
    WriteInPieces(output, k);
    WaitUntilRead();
    return 0;
  }
  if (HostNumber(host, long_run::kEndlessNet, &k)) {
    for (const std::string& line : long_run::EndlessLines(k)) {
      WaitUntilRead();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      WriteAll(line + "\r\n");
    }
    while (std::chrono::steady_clock::now() < kDeadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    GiveUp();
  }
  WriteAll("Unable to resolve target system name " + std::string(host) + ".\r\n");
  return 0;
}
