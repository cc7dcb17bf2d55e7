// The trace command runner: one trace from the pipe and the hidden child to the last handle closed.
#include "trace/runner.h"

#include <string>
#include <string_view>

#include "platform/ansi_code_page.h"
#include "platform/process.h"
#include "trace/hop_list.h"
#include "trace/output_lines.h"

namespace trace {
namespace {

constexpr std::uint32_t kPassSleepMilliseconds = 1000;
constexpr std::size_t kReadBufferSize = 1024;

std::uint32_t passSleepMilliseconds = kPassSleepMilliseconds;

text::Text ErrorMessage(std::string_view prefix, std::int32_t error) {
  return text::FromAscii(prefix) + text::FromAscii(std::to_string(error));
}

// Ends the child and lets go of every handle of one trace, in the order the child's id stays
// valid: the process handle is still open while the child is terminated.
void ReleaseTrace(const platform::ProcessInformation& child, platform::Handle readEnd) {
  KillProcess(static_cast<std::int32_t>(child.dwProcessId));
  platform::CloseHandle(child.hProcess);
  platform::CloseHandle(child.hThread);
  platform::CloseHandle(readEnd);
}

}  // namespace

std::uint32_t PassSleepMilliseconds() { return passSleepMilliseconds; }

void SetPassSleepMillisecondsForTesting(std::uint32_t milliseconds) {
  passSleepMilliseconds = milliseconds;
}

void RunTrace(TraceState& state, toolkit::Toolkit& window, const text::Text& commandLine) {
  text::Text accumulated;

  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  if (!platform::CreatePipe(&readEnd, &writeEnd)) {
    window.MessageBox(ErrorMessage("CreatePipe failed. Error: ", platform::LastError()));
    return;
  }

  platform::ProcessInformation child;
  if (!platform::CreateProcess(commandLine, writeEnd, &child)) {
    const std::int32_t error = platform::LastError();
    child = platform::ProcessInformation{};
    window.MessageBox(ErrorMessage("CreateProcess failed. Error: ", error));
  }
  // From here only the child holds a write end, so the reads fail once it has gone.
  platform::CloseHandle(writeEnd);

  try {
    char buffer[kReadBufferSize];
    for (;;) {
      std::size_t count = 0;
      const bool readSucceeded = platform::ReadFile(readEnd, buffer, sizeof buffer, &count);
      // Each read is decoded by itself; a character split across two reads is not joined again.
      if (readSucceeded && count > 0) {
        accumulated += platform::AnsiToText(std::string_view(buffer, count));
      }
      state.OutputLines = SplitOutputLines(accumulated);
      UpdateHopList(state, window);
      window.Yield();
      platform::Sleep(passSleepMilliseconds);
      if (state.StopRequested) break;
      if (!readSucceeded) break;
    }
  } catch (...) {
    // Something left the loop by an exception: the child must not outlive the trace.
    ReleaseTrace(child, readEnd);
    throw;
  }
  ReleaseTrace(child, readEnd);

  if (state.StopRequested && state.CurrentLine != u"Trace complete.") {
    window.ListAppend(u"Tracert Stop!");
  }
  if (state.QuitRequested) window.EndProgram();
}

void KillProcess(std::int32_t processId) {
  // 0 and negative ids name no single process; on POSIX they would signal whole process groups.
  if (processId <= 0) return;
  try {
    const platform::Handle process = platform::OpenProcess(static_cast<std::uint32_t>(processId));
    if (process != 0) {
      platform::TerminateProcess(process, 0);
      platform::CloseHandle(process);
    }
  } catch (...) {
    // Terminating is best effort; nothing is reported.
  }
}

}  // namespace trace
