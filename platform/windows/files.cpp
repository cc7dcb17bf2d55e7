// The file services on Windows: module file name, attribute test, and a shared read-only handle.
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/windows/wide.h"

namespace platform {
namespace {

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// "\\?\" and "\\.\" start a path that the system takes literally; their '?' is no wildcard.
std::size_t LiteralPrefixLength(text::TextView path) {
  if (path.size() >= 4 && path[0] == u'\\' && path[1] == u'\\' &&
      (path[2] == u'?' || path[2] == u'.') && path[3] == u'\\') {
    return 4;
  }
  return 0;
}

}  // namespace

text::Text ProgramDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A full buffer means the name was cut short: try again with room to spare.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
  const std::size_t slash = buffer.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  return windows::FromWide(buffer.data(), slash);
}

text::TextView DirectorySeparator() { return u"\\"; }

text::Text OrdinaryFileName(text::TextView path) {
  if (path.empty()) return {};
  if (path.find_first_of(u"*?", LiteralPrefixLength(path)) != text::TextView::npos) return {};
  if (path.find(u'\0') != text::TextView::npos) return {};
  const std::wstring wide = windows::ToWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  constexpr DWORD kNotOrdinary =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if ((attributes & kNotOrdinary) != 0) return {};
  const std::size_t slash = path.find_last_of(u"\\/:");
  return text::Text(slash == text::TextView::npos ? path : path.substr(slash + 1));
}

bool WriteWholeFile(text::TextView path, std::string_view bytes) {
  if (path.empty() || path.find(u'\0') != text::TextView::npos) return false;
  const std::wstring target = windows::ToWide(path);
  // Beside the target, on its volume, so that the move replaces it in one step.
  const std::wstring temporary =
      target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  std::string_view left = bytes;
  while (written && !left.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left.size(), 1 << 30));
    DWORD count = 0;
    written = WriteFile(file, left.data(), chunk, &count, nullptr) != 0 && count > 0;
    left.remove_prefix(count);
  }
  written = FlushFileBuffers(file) != 0 && written;
  written = CloseHandle(file) != 0 && written;
  if (written && MoveFileExW(temporary.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  DeleteFileW(temporary.c_str());
  return false;
}

std::vector<text::Text> FileNamesIn(text::TextView directory) {
  std::vector<text::Text> names;
  if (directory.empty() || directory.find_first_of(u"*?", LiteralPrefixLength(directory)) !=
                               text::TextView::npos ||
      directory.find(u'\0') != text::TextView::npos) {
    return names;
  }
  const std::wstring pattern = windows::ToWide(directory) + L"\\*";
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  constexpr DWORD kNotOrdinary =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    if ((found.dwFileAttributes & kNotOrdinary) == 0) {
      names.push_back(windows::FromWide(found.cFileName, wcslen(found.cFileName)));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(text::TextView path) {
  Close();
  if (path.empty() || path.find(u'\0') != text::TextView::npos) return false;
  const std::wstring wide = windows::ToWide(path);
  // Shared for writing and deleting too, so that another program may replace the file while a
  // lookup has it open.
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // A handle without a size (a device, say) is no file to read records from.
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

std::uint64_t ReadOnlyFile::Size() const { return size_; }

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (AsHandle(handle_) == INVALID_HANDLE_VALUE) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    const std::uint64_t at = offset + total;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - total, 1u << 30));
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD read = 0;
    // On a synchronous handle the offsets in the OVERLAPPED record say where to read; past the
    // end the call fails with ERROR_HANDLE_EOF, which is simply the end.
    if (!ReadFile(AsHandle(handle_), out + total, chunk, &read, &position) || read == 0) break;
    total += read;
  }
  return total;
}

void ReadOnlyFile::Close() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  size_ = 0;
}

}  // namespace platform
