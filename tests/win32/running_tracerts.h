// Counts the tracert.exe children that a process started and that still run.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>

namespace windows_tests {

// -1 when the process list cannot be read.
inline int RunningTracertsOf(DWORD parent) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, L"tracert.exe") == 0) {
      ++count;
    }
  }
  CloseHandle(snapshot);
  return count;
}

}  // namespace windows_tests
