// File identity on Windows: the volume serial number and file index of an open handle.
#include "platform/file_identity.h"

#include <windows.h>

#include <string>

#include "platform/windows/wide.h"

namespace platform {

std::optional<FileIdentity> IdentifyFile(text::TextView path) {
  if (path.empty() || path.find(u'\0') != text::TextView::npos) return std::nullopt;
  const std::wstring wide = windows::ToWide(path);
  // No access asked for: the attributes can be read even while another program holds the file.
  const HANDLE file = CreateFileW(wide.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!read) return std::nullopt;
  const auto wide64 = [](DWORD high, DWORD low) {
    return static_cast<std::uint64_t>(high) << 32 | low;
  };
  return FileIdentity{info.dwVolumeSerialNumber, wide64(info.nFileIndexHigh, info.nFileIndexLow),
                      wide64(info.nFileSizeHigh, info.nFileSizeLow),
                      static_cast<std::int64_t>(wide64(info.ftLastWriteTime.dwHighDateTime,
                                                       info.ftLastWriteTime.dwLowDateTime))};
}

bool SameFile(text::TextView a, text::TextView b) {
  const std::optional<FileIdentity> first = IdentifyFile(a);
  const std::optional<FileIdentity> second = IdentifyFile(b);
  return first && second && first->volume == second->volume && first->file == second->file;
}

}  // namespace platform
