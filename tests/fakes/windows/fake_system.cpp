// The fake trace command's system on Windows: the standard output handle, PeekNamedPipe, and a
// second start of this program for the helper.
#include "tests/fakes/fake_system.h"

#include <windows.h>

namespace fake_system {
namespace {

// Backs the fake with Win32 calls on the standard output handle, looked up afresh for each use.
// Writing and waiting for the reader both go through that handle, and the helper is handed the
// same one when this program is started again. Failures come back as false or 0, or simply end the
// wait or the log write.
HANDLE Out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

}  // namespace

bool Write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(Out(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

void WaitUntilRead(void (*whileWaiting)()) {
  for (;;) {
    DWORD pending = 0;
    // Only the count of unread bytes is asked for, so nothing is taken from the pipe; a failed
    // call ends the wait.
    if (!PeekNamedPipe(Out(), nullptr, 0, nullptr, &pending, nullptr) || pending == 0) return;
    whileWaiting();
    Sleep(1);
  }
}

void AppendTo(const char* variable, const std::string& line) {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA(variable, path, MAX_PATH);
  // 0 means unset or empty; a value too long for the buffer returns the size it needs, so path is
  // not usable then.
  if (length == 0 || length >= MAX_PATH) return;
  // Append access sends each write to the end of the file, and the sharing flags let other fakes
  // hold the log open meanwhile.
  const HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(log);
}

std::uint32_t ProcessId() { return GetCurrentProcessId(); }

std::string CommandLine(int, char**) { return GetCommandLineA(); }

std::string StandardHandles() {
  const auto given = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE ? "1" : "0";
  };
  return std::string("IN[") + given(STD_INPUT_HANDLE) + "] ERR[" + given(STD_ERROR_HANDLE) +
         "] OUT[" + given(STD_OUTPUT_HANDLE) + "]";
}

// What a Windows child inherits is checked through its standard handles instead.
std::string DescriptorsAndSignals() { return ""; }

std::uint32_t StartHelper(void (* /*helperMain*/)(), std::string_view helperScenario) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The path is quoted because it may contain spaces. The scenario comes last, where main looks
  // for it; widening it char by char suits ASCII names such as "silent.test".
  std::wstring line = L"\"" + std::wstring(self, length) + L"\" -d " +
                      std::wstring(helperScenario.begin(), helperScenario.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = Out();
  PROCESS_INFORMATION helper{};
  // CreateProcessW may modify the command line, hence the writable buffer. TRUE lets the helper
  // inherit the output handle named in startup.
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &helper)) {
    return 0;
  }
  // Closing these handles does not end the helper; it is tracked by its process id from here on.
  CloseHandle(helper.hProcess);
  CloseHandle(helper.hThread);
  return helper.dwProcessId;
}

void Exit(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace fake_system
