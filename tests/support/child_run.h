// A child run as the runner runs one, for the process tests of both systems: output into a pipe,
// read to its end, then the child ended and its handles released.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "text/text.h"

namespace testing_support {

// Everything written into the pipe, up to the end of its output; readError, when given, gets the
// error of the read that ended it.
inline std::string ReadAll(platform::Handle readEnd, std::int32_t* readError = nullptr) {
  std::string all;
  char buffer[1024];
  std::size_t count = 0;
  while (platform::ReadFile(readEnd, buffer, sizeof buffer, &count)) all.append(buffer, count);
  if (readError != nullptr) *readError = platform::LastError();
  EXPECT_EQ(count, 0u) << "a read that fails reads nothing";
  return all;
}

struct ChildRun {
  bool started = false;
  std::int32_t error = 0;  // why CreateProcess failed
  std::string output;
  std::int32_t readError = 0;  // the error of the read that ended the output
};

inline ChildRun RunChild(const text::Text& commandLine) {
  ChildRun run;
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  if (!platform::CreatePipe(&readEnd, &writeEnd)) {
    ADD_FAILURE() << "CreatePipe failed: " << platform::LastError();
    return run;
  }
  platform::ProcessInformation info;
  run.started = platform::CreateProcess(commandLine, writeEnd, &info);
  if (!run.started) run.error = platform::LastError();
  platform::CloseHandle(writeEnd);
  run.output = ReadAll(readEnd, &run.readError);
  if (info.processId != 0) {
    const platform::Handle process = platform::OpenProcess(info.processId);
    platform::TerminateProcess(process, 0);
    platform::CloseHandle(process);
  }
  platform::CloseHandle(info.process);
  platform::CloseHandle(info.thread);
  platform::CloseHandle(readEnd);
  return run;
}

// The wait on a fresh pipe of CreatePipe: false after idleMilliseconds with nothing written, woken
// by the "abc" writeAbc puts into the write end from another thread, true while that is unread and
// false once it is read; then, with the write end closed, true again and the read fails at once.
// Returns the error of that read; the read end stays open.
inline std::int32_t ExpectWaitFollowsThePipe(platform::Handle readEnd, platform::Handle writeEnd,
                                             std::uint32_t idleMilliseconds,
                                             const std::function<void()>& writeAbc) {
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(platform::WaitForOutput(readEnd, idleMilliseconds));
  EXPECT_GE(since(start), static_cast<long long>(idleMilliseconds) - 1) << "gave up before its time";

  // Output that comes while it waits ends the wait.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    writeAbc();
  });
  start = Clock::now();
  EXPECT_TRUE(platform::WaitForOutput(readEnd, 60000));
  EXPECT_LT(since(start), 30000) << "did not wake for the output";
  writer.join();
  EXPECT_TRUE(platform::WaitForOutput(readEnd, 0)) << "the output is still there to read";
  char buffer[8];
  std::size_t count = 0;
  EXPECT_TRUE(platform::ReadFile(readEnd, buffer, sizeof buffer, &count));
  EXPECT_EQ(std::string(buffer, count), "abc");
  EXPECT_FALSE(platform::WaitForOutput(readEnd, 1)) << "read, nothing left";

  // Every write end closed: the read fails at once.
  platform::CloseHandle(writeEnd);
  EXPECT_TRUE(platform::WaitForOutput(readEnd, 60000));
  EXPECT_FALSE(platform::ReadFile(readEnd, buffer, sizeof buffer, &count));
  return platform::LastError();
}

}  // namespace testing_support
