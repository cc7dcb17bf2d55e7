// Counts the tracert.exe children that a process started and that still run; finds the
// tracert.exe processes below a process and waits for them to end; finds a process's windows.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace windows_tests {

// Every running tracert.exe as (process id, parent id); nothing when the list cannot be read.
inline std::optional<std::vector<std::pair<DWORD, DWORD>>> RunningTracerts() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::pair<DWORD, DWORD>> tracerts;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, L"tracert.exe") == 0) {
      tracerts.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    }
  }
  CloseHandle(snapshot);
  return tracerts;
}

// -1 when the process list cannot be read.
inline int RunningTracertsOf(DWORD parent) {
  const auto tracerts = RunningTracerts();
  if (!tracerts) return -1;
  int count = 0;
  for (const auto& [process, itsParent] : *tracerts) {
    if (itsParent == parent) ++count;
  }
  return count;
}

// The tracert.exe processes that ancestor started, those that they started, and so on; each
// after the one that started it.
inline std::vector<DWORD> TracertsBelow(DWORD ancestor) {
  const auto tracerts = RunningTracerts().value_or(std::vector<std::pair<DWORD, DWORD>>{});
  std::vector<DWORD> below;
  std::vector<DWORD> parents{ancestor};
  while (!parents.empty()) {
    const DWORD parent = parents.back();
    parents.pop_back();
    for (const auto& [process, itsParent] : tracerts) {
      if (itsParent == parent) {
        below.push_back(process);
        parents.push_back(process);
      }
    }
  }
  return below;
}

// True once every one of the processes has ended; false when one still runs after the timeout.
inline bool AllEnd(const std::vector<DWORD>& processes, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (const DWORD id : processes) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) continue;  // gone already
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < end ? static_cast<DWORD>(end - now) : 0;
    const DWORD waited = WaitForSingleObject(process, left);
    CloseHandle(process);
    if (waited != WAIT_OBJECT_0) return false;
  }
  return true;
}

// The first top-level window of the process with the class for which matches (when given) holds.
inline HWND WindowOfProcess(DWORD process, const wchar_t* className,
                            const std::function<bool(HWND)>& matches = {}) {
  struct Search {
    DWORD process;
    const wchar_t* className;
    const std::function<bool(HWND)>& matches;
    HWND found;
  } search{process, className, matches, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (owner == s->process && wcscmp(name, s->className) == 0 &&
            (!s->matches || s->matches(window))) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace windows_tests
