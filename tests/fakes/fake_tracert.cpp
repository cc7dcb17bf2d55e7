// A stand-in for the trace command in tests: its last argument names what it writes and how.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/fakes/fake_output.h"

namespace {

// A fake that should have been killed gives up after this long, and says so in its output.
constexpr auto kGiveUpAfter = std::chrono::seconds(20);

using fake_output::WriteAll;

void WaitUntilRead() { fake_output::WaitUntilRead(std::chrono::milliseconds(1), [] {}); }

// One piece per read, with the reader kept waiting a moment before each.
void WritePieces(const std::vector<std::string_view>& pieces) {
  for (const std::string_view piece : pieces) {
    WaitUntilRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WriteAll(piece);
  }
  WaitUntilRead();
}

[[noreturn]] void WaitToBeKilled() {
  std::this_thread::sleep_for(kGiveUpAfter);
  WriteAll("NOT KILLED\r\n");
  _exit(0);
}

// Appends a process id to the file that FAKE_TRACERT_PIDS names, one a line, for the test to watch.
void RecordPid(pid_t pid) {
  const char* path = std::getenv("FAKE_TRACERT_PIDS");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = std::to_string(pid) + "\n";
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

constexpr std::string_view kWholeTrace =
    "\r\n"
    "Tracing route to 203.0.113.7 over a maximum of 30 hops\r\n"
    "\r\n"
    "  1    <1 ms    <1 ms    <1 ms  198.51.100.2 \r\n"
    "  2     *        *        *     Request timed out.\r\n"
    "  3     5 ms     4 ms     6 ms  203.0.113.7 \r\n"
    "\r\n"
    "Trace complete.\r\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string_view scenario = argc > 1 ? argv[argc - 1] : "";
  RecordPid(getpid());

  if (scenario == "whole") {
    WriteAll(kWholeTrace);
  } else if (scenario == "nothing") {
  } else if (scenario == "silent") {
    // Keeps its output open and writes nothing, as a trace command stuck on a host.
    WaitToBeKilled();
  } else if (scenario == "pieces") {
    // A CR CR LF cut after its two CRs, and a hop line cut in the middle.
    WritePieces({"\r\nTracing route to 203.0.113.7 over a maximum of 30 hops\r\r",
                 "\n\r\n  1    <1 ms    <1 ms    <1 ms  198.51.100.2 \r\n  2     5 ms",
                 "     4 ms     6 ms  203.0.113.7 \r\n\r\nTrace complete.\r\n"});
  } else if (scenario == "unfinished") {
    // Output that stops without the completion line, the last line without its line end.
    WritePieces({"Tracing route to 203.0.113.7 over a maximum of 30 hops\r\n",
                 "  1    <1 ms    <1 ms    <1 ms  198.51.100.2 \r\n  2   "});
  } else if (scenario == "flood") {
    // Far more than the pipe holds, written as fast as the pipe takes it.
    std::string all = "Tracing route to 203.0.113.7 over a maximum of 30 hops\r\n"
                      "  1    <1 ms    <1 ms    <1 ms  198.51.100.2 \r\n";
    for (int i = 0; i < 2000; ++i) {
      all += "  0 filler " + std::to_string(100000 + i) + " abcdefghijklmnopqrstuvwxyz\r\n";
    }
    WriteAll(all);
  } else if (scenario == "forever") {
    WritePieces({"Tracing route to 203.0.113.7 over a maximum of 30 hops\r\n"});
    WaitToBeKilled();
  } else if (scenario == "late") {
    // The reader is kept waiting well past its first pass before the next line comes.
    WritePieces({"Tracing route to 203.0.113.7 over a maximum of 30 hops\r\n"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WritePieces({"  1    <1 ms    <1 ms    <1 ms  198.51.100.2 \r\n"});
    WaitToBeKilled();
  } else if (scenario == "hop-a-second") {
    // A long trace at a walking pace, for benchmarks of what the reader costs meanwhile.
    WriteAll("\r\nTracing route to 203.0.113.7 over a maximum of 35 hops\r\n\r\n");
    for (int hop = 1; hop <= 35; ++hop) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      WriteAll((hop < 10 ? "  " : " ") + std::to_string(hop) + "     1 ms     1 ms     1 ms  " +
               (hop < 35 ? "198.51.100." + std::to_string(hop) : "203.0.113.7") + " \r\n");
    }
    WriteAll("\r\nTrace complete.\r\n");
  } else if (scenario == "grandchild") {
    // A command with a helper: the helper (a grandchild of the program) holds the output open and
    // says nothing; the command writes a hop line every 200 ms, so that a runner blocked in its
    // read still comes round to the window's events. The helper runs, and is recorded, before
    // anything is written: whoever reads the first line may end the trace at once.
    const pid_t helper = fork();
    if (helper == 0) WaitToBeKilled();
    if (helper > 0) RecordPid(helper);
    WriteAll("Tracing route to 203.0.113.7 over a maximum of 30 hops\r\n");
    const auto giveUp = std::chrono::steady_clock::now() + kGiveUpAfter;
    for (int hop = 1; std::chrono::steady_clock::now() < giveUp; ++hop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      char line[64];
      const int number = hop < 30 ? hop : 30;
      std::snprintf(line, sizeof line, "%3d     1 ms     1 ms     1 ms  198.51.100.%d \r\n", number,
                    number);
      WriteAll(line);
    }
    WriteAll("NOT KILLED\r\n");
  } else if (scenario == "complete-and-stay") {
    WritePieces({kWholeTrace});
    WaitToBeKilled();
  } else {
    WriteAll("unknown scenario\r\n");
    return 2;
  }
  return 0;
}
