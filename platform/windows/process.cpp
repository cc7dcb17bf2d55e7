// The child-process services on Windows: an anonymous pipe, a hidden child in a job of its own,
// reads and timed waits.
#include "platform/process.h"

#include <windows.h>
// windows.h maps the name to CreateProcessA or CreateProcessW; ours is the portable one.
#undef CreateProcess

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"
#include "platform/files.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

HANDLE AsHandle(Handle value) { return reinterpret_cast<HANDLE>(value); }
Handle FromHandle(HANDLE value) { return reinterpret_cast<Handle>(value); }

// The first word of a command line as CreateProcess reads it: up to the closing quote when it
// starts with one, else up to the first blank.
std::wstring FirstWord(const std::wstring& commandLine) {
  if (!commandLine.empty() && commandLine[0] == L'"') {
    const std::size_t close = commandLine.find(L'"', 1);
    return commandLine.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  }
  const std::size_t end = commandLine.find_first_of(L" \t");
  return commandLine.substr(0, end);
}

bool IsAbsolute(const std::wstring& path) {
  if (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
      (path[1] == L'\\' || path[1] == L'/')) {
    return true;  // UNC or \\?\ path
  }
  return path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

bool IsProgramFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring SystemDirectory() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

std::vector<std::wstring> PathDirectories() {
  std::vector<std::wstring> directories;
  const DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (needed == 0) return directories;
  std::wstring path(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"PATH", path.data(), needed);
  path.resize(length < needed ? length : 0);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring entry = path.substr(start, end - start);
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    // A relative entry (".", "bin") would be read against the current directory.
    if (IsAbsolute(entry)) directories.push_back(entry);
    start = end + 1;
  }
  return directories;
}

// The program that the command line's first word names, looked for in the program's own
// directory, then the system directory, then PATH; never in the current directory, so that a
// program planted where the user happens to be cannot stand in for the real one. As with
// CreateProcess, ".exe" is added to a name without an extension. Empty when nowhere.
std::wstring FindProgram(const std::wstring& commandLine) {
  std::wstring name = FirstWord(commandLine);
  if (name.empty()) return {};
  const std::size_t lastSlash = name.find_last_of(L"\\/");
  const std::size_t lastDot = name.find_last_of(L'.');
  if (lastDot == std::wstring::npos || (lastSlash != std::wstring::npos && lastDot < lastSlash)) {
    name += L".exe";
  }
  if (IsAbsolute(name)) return IsProgramFile(name) ? name : std::wstring();
  // A drive-relative name ("C:x.exe") also depends on a current directory.
  if (name.size() >= 2 && name[1] == L':') return {};

  std::vector<std::wstring> directories;
  directories.push_back(windows::ToWide(ProgramDirectory()));
  directories.push_back(SystemDirectory());
  for (std::wstring& directory : PathDirectories()) directories.push_back(std::move(directory));
  for (const std::wstring& directory : directories) {
    if (directory.empty()) continue;
    std::wstring candidate = directory;
    if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
    candidate += name;
    if (IsProgramFile(candidate)) return candidate;
  }
  return {};
}

// Each child runs in a job of its own that ends every process in it once its last handle is
// closed: ours is the only one (not inheritable), so however the program ends, the child and
// everything it started end with it. The job is kept until the child's process handle is closed.
std::mutex jobsMutex;
std::map<DWORD, HANDLE> jobsByChild;           // process id -> job
std::map<HANDLE, DWORD> childProcessHandles;   // the child's own process handle -> process id
std::map<HANDLE, DWORD> openedProcessHandles;  // handles from OpenProcess -> process id

HANDLE CreateKillOnCloseJob() {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

std::int32_t LastError() { return static_cast<std::int32_t>(GetLastError()); }

bool CreatePipe(Handle* readEnd, Handle* writeEnd) {
  // Inheritable, so that the child can be handed the write end as its standard output. The
  // record's length is its size in this build: 12 bytes in a 32-bit program, 24 in a 64-bit one.
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = nullptr;
  attributes.bInheritHandle = TRUE;
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, &attributes, 0)) return false;
  *readEnd = FromHandle(read);
  *writeEnd = FromHandle(write);
  return true;
}

bool CreateProcess(text::TextView commandLine, Handle stdOutput, ProcessInformation* info) {
  // The child sees its command line in the ANSI code page, as CreateProcessA would hand it on;
  // the program path itself goes to the wide call, so that a program directory whose name the
  // code page cannot spell still works.
  std::wstring line = windows::ToWide(AnsiToText(TextToAnsi(commandLine)));
  const std::wstring program = FindProgram(line);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }

  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = nullptr;
  attributes.bInheritHandle = TRUE;

  // cb is the record's size here too (68 bytes in a 32-bit program, 104 in a 64-bit one).
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = nullptr;
  startup.hStdOutput = AsHandle(stdOutput);
  startup.hStdError = nullptr;

  // Where no job can be made (a system that refuses nested jobs), the trace still runs and only
  // the child itself is ended.
  HANDLE job = CreateKillOnCloseJob();
  PROCESS_INFORMATION process{};
  line.push_back(L'\0');  // CreateProcessW may write into its command line
  // Suspended until it is in the job, so that nothing it starts can escape the job.
  const DWORD flags = NORMAL_PRIORITY_CLASS | (job != nullptr ? CREATE_SUSPENDED : 0);
  const BOOL created = CreateProcessW(program.c_str(), line.data(), &attributes, &attributes, TRUE,
                                      flags, nullptr, nullptr, &startup, &process);
  if (!created) {
    const DWORD error = GetLastError();
    if (job != nullptr) ::CloseHandle(job);
    SetLastError(error);
    return false;
  }
  if (job != nullptr) {
    if (!AssignProcessToJobObject(job, process.hProcess)) {
      ::CloseHandle(job);
      job = nullptr;
    }
    ResumeThread(process.hThread);
  }
  {
    const std::lock_guard<std::mutex> lock(jobsMutex);
    if (job != nullptr) jobsByChild[process.dwProcessId] = job;
    childProcessHandles[process.hProcess] = process.dwProcessId;
  }
  info->process = FromHandle(process.hProcess);
  info->thread = FromHandle(process.hThread);
  info->processId = process.dwProcessId;
  return true;
}

bool WriteFile(Handle writeEnd, const void* data, std::size_t size) {
  const char* left = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 0x7FFFFFFF));
    if (!::WriteFile(AsHandle(writeEnd), left, wanted, &written, nullptr) || written == 0) {
      return false;
    }
    left += written;
    size -= written;
  }
  return true;
}

bool ReadFile(Handle readEnd, void* buffer, std::size_t size, std::size_t* count) {
  DWORD read = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 0x7FFFFFFF));
  const BOOL ok = ::ReadFile(AsHandle(readEnd), buffer, wanted, &read, nullptr);
  if (count != nullptr) *count = ok ? read : 0;
  return ok != FALSE;
}

bool WaitForOutput(Handle readEnd, std::uint32_t milliseconds) {
  // An anonymous pipe cannot be waited on, and a read would block until the child writes: look
  // into the pipe, sleep a little, look again.
  constexpr std::uint32_t kLookEveryMilliseconds = 10;
  const auto readable = [readEnd] {
    DWORD waiting = 0;
    // A failed look is a broken pipe (every write end closed) or a bad handle: the read says so.
    return !PeekNamedPipe(AsHandle(readEnd), nullptr, 0, nullptr, &waiting, nullptr) ||
           waiting > 0;
  };
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (readable()) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    ::Sleep(std::min<DWORD>(kLookEveryMilliseconds, static_cast<DWORD>(left.count())));
  }
}

void CloseHandle(Handle handle) {
  if (handle == 0) return;
  HANDLE job = nullptr;
  {
    const std::lock_guard<std::mutex> lock(jobsMutex);
    openedProcessHandles.erase(AsHandle(handle));
    if (const auto child = childProcessHandles.find(AsHandle(handle));
        child != childProcessHandles.end()) {
      if (const auto found = jobsByChild.find(child->second); found != jobsByChild.end()) {
        job = found->second;
        jobsByChild.erase(found);
      }
      childProcessHandles.erase(child);
    }
  }
  // Letting go of the child lets go of its job, which ends whatever of it still runs.
  if (job != nullptr) ::CloseHandle(job);
  ::CloseHandle(AsHandle(handle));
}


Handle OpenProcess(std::uint32_t processId) {
  if (processId == 0) return 0;
  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, processId);
  // A handle with terminate access alone cannot tell its process id; remember it.
  if (process != nullptr) {
    const std::lock_guard<std::mutex> lock(jobsMutex);
    openedProcessHandles[process] = processId;
  }
  return FromHandle(process);
}

bool TerminateProcess(Handle process, std::uint32_t exitCode) {
  {
    const std::lock_guard<std::mutex> lock(jobsMutex);
    DWORD processId = 0;
    if (const auto opened = openedProcessHandles.find(AsHandle(process));
        opened != openedProcessHandles.end()) {
      processId = opened->second;
    } else if (const auto child = childProcessHandles.find(AsHandle(process));
               child != childProcessHandles.end()) {
      processId = child->second;
    }
    // A child of ours is ended with its whole job: whatever it started goes with it.
    if (const auto job = jobsByChild.find(processId); job != jobsByChild.end()) {
      return TerminateJobObject(job->second, exitCode) != FALSE;
    }
  }
  return ::TerminateProcess(AsHandle(process), exitCode) != FALSE;
}

}  // namespace platform
