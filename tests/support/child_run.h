// A child run as the runner runs one, for the process tests of both systems: output into a pipe,
// read to its end, then the child ended and its handles released.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace testing_support
