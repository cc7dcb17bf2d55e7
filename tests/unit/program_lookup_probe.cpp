// Starts "tracert -d 203.0.113.7" as the program would, from wherever this probe lies, and prints
// what the child wrote and the start's error number: "beside|0", "path|0", "|2".
#include <cstdio>
#include <string>

#include "platform/process.h"

int main() {
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  if (!platform::CreatePipe(&readEnd, &writeEnd)) {
    std::fprintf(stderr, "CreatePipe failed: %d\n", static_cast<int>(platform::LastError()));
    return 1;
  }
  platform::ProcessInformation info;
  const bool started = platform::CreateProcess(u"tracert -d 203.0.113.7", writeEnd, &info);
  const int error = started ? 0 : static_cast<int>(platform::LastError());
  platform::CloseHandle(writeEnd);
  std::string output;
  char buffer[256];
  std::size_t count = 0;
  while (platform::ReadFile(readEnd, buffer, sizeof buffer, &count)) output.append(buffer, count);
  platform::CloseHandle(info.process);
  platform::CloseHandle(info.thread);
  platform::CloseHandle(readEnd);
  std::printf("%s|%d", output.c_str(), error);
  return 0;
}
