// Whole-or-nothing file writes on Windows: a temporary file beside the target, flushed, then moved
// over it.
#include "platform/whole_file.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/windows/wide.h"

namespace platform {

bool WriteWholeFile(text::TextView path, std::string_view bytes) {
  // Win32 stops at the first NUL, so a path with one inside would name another file.
  if (path.empty() || path.find(u'\0') != text::TextView::npos) return false;
  const std::wstring target = windows::ToWide(path);
  const std::wstring temporary =
      target + L".partial-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
      std::to_wstring(GetTickCount64());
  // CREATE_NEW fails while the name is taken, so a second write to the target in the same clock
  // tick returns false instead of sharing the file.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  for (std::size_t done = 0; done < bytes.size();) {
    // 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD n = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &n, nullptr) || n == 0) {
      written = false;
      break;
    }
    done += n;
  }
  // Each call stands left of the && so that it runs even after a failed write; the unshared handle
  // must be closed before the move or delete.
  written = FlushFileBuffers(file) && written;
  written = CloseHandle(file) && written;
  if (!written || !MoveFileExW(temporary.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
