// The trace command runner: one trace from the pipe and the hidden child to the last handle closed.
#include "trace/runner.h"

#include <chrono>
#include <string>
#include <string_view>

#include "platform/ansi_code_page.h"
#include "platform/process.h"
#include "trace/hop_list.h"
#include "trace/output_lines.h"
#include "trace/trace_texts.h"
#include "trace/tracert_languages.h"

namespace trace {
namespace {

constexpr std::size_t kReadBufferSize = 1024;
// How long one wait for output may last before the runner looks at its state again; a Stop or a
// close is seen at once all the same, since the wait returns when it has handled events.
constexpr std::uint32_t kOutputWaitMilliseconds = 1000;

text::Text ErrorMessage(std::string_view prefix, std::int32_t error) {
  return text::FromAscii(prefix) + text::FromAscii(std::to_string(error));
}

// Ends the child and lets go of every handle of one trace, in the order the child's id stays
// valid: the process handle is still open while the child is terminated.
void ReleaseTrace(const platform::ProcessInformation& child, platform::Handle readEnd) {
  KillProcess(static_cast<std::int32_t>(child.processId));
  platform::CloseHandle(child.process);
  platform::CloseHandle(child.thread);
  platform::CloseHandle(readEnd);
}

// A Stop came before the trace completed. The completion line sets StopRequested too, but a
// completed trace still finishes its pass, so that a click in its last second is taken as the
// Stop it was meant as.
bool StoppedBeforeCompletion(const TraceState& state) {
  return state.StopRequested && !IsCompletionLine(state.CurrentLine);
}

// A Stop or a close has come.
bool StopAsked(const TraceState& state) {
  return state.QuitRequested || StoppedBeforeCompletion(state);
}

// Waits for the child's output, handling the window's events meanwhile. False when a Stop or a
// close ended the wait first: the read would then wait on.
bool AwaitOutput(TraceState& state, toolkit::Toolkit& window, platform::Handle readEnd) {
  for (;;) {
    if (StopAsked(state)) return false;
    if (window.WaitForEventsOrOutput(readEnd, kOutputWaitMilliseconds)) return true;
  }
}

// The pause after a pass, spent waiting for the window's events; a Stop or a close ends it at once.
void Pause(const TraceState& state, toolkit::Toolkit& window, std::uint32_t milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (!StopAsked(state)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    window.WaitForEvents(static_cast<std::uint32_t>(left));
  }
}

}  // namespace

void RunTrace(TraceState& state, toolkit::Toolkit& window, const text::Text& commandLine,
              std::uint32_t passSleepMilliseconds) {
  text::Text accumulated;

  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  if (!platform::CreatePipe(&readEnd, &writeEnd)) {
    window.MessageBox(ErrorMessage(kCreatePipeFailed, platform::LastError()));
    return;
  }

  platform::ProcessInformation child;
  if (!platform::CreateProcess(commandLine, writeEnd, &child)) {
    const std::int32_t error = platform::LastError();
    child = platform::ProcessInformation{};
    window.MessageBox(ErrorMessage(kCreateProcessFailed, error));
  }
  // From here only the child holds a write end, so the reads fail once it has gone.
  platform::CloseHandle(writeEnd);

  try {
    char buffer[kReadBufferSize];
    for (;;) {
      std::size_t count = 0;
      // A wait ended by a Stop or a close reads nothing, like a read of 0 bytes; the pass goes on
      // and the loop ends at its test.
      const bool readSucceeded = !AwaitOutput(state, window, readEnd) ||
                                 platform::ReadFile(readEnd, buffer, sizeof buffer, &count);
      // Each read is decoded by itself; a character split across two reads is not joined again.
      if (readSucceeded && count > 0) {
        accumulated += platform::CommandOutputToText(std::string_view(buffer, count));
      }
      state.OutputLines = SplitOutputLines(accumulated);
      UpdateHopList(state, window);
      window.Yield();
      Pause(state, window, passSleepMilliseconds);
      // A close ends the trace as a Stop does, also one that came before this trace started: the
      // waits return at once while a close is pending, so the loop must not go round again.
      if (state.StopRequested || state.QuitRequested) break;
      if (!readSucceeded) break;
    }
  } catch (...) {
    // Something left the loop by an exception: the child must not outlive the trace.
    ReleaseTrace(child, readEnd);
    throw;
  }
  ReleaseTrace(child, readEnd);

  if (StoppedBeforeCompletion(state)) {
    window.ListAppend(text::Text(kStoppedEntry));
    state.Route.stopped = true;
    window.RouteChanged(state.Route);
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
