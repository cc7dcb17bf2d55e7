// The save dialog and the clipboard of the program's Win32 windows.
#include "toolkit/windows/win32_dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace toolkit::windows {
namespace {

constexpr int kClipboardAttempts = 10;
constexpr DWORD kClipboardRetryMilliseconds = 20;

const wchar_t* Wide(const text::Text& value) {
  return reinterpret_cast<const wchar_t*>(value.c_str());
}

bool OpenClipboardBriefly(HWND owner) {
  // Another program may hold the clipboard for a moment; a few short tries ride that out.
  for (int attempt = 0; attempt < kClipboardAttempts; ++attempt) {
    if (OpenClipboard(owner)) return true;
    ::Sleep(kClipboardRetryMilliseconds);
  }
  return false;
}

// The file dialog's record, for the name in file and the file types of filter (each a name and a
// pattern, the list ended by an empty name), the first type chosen; both must outlive it.
OPENFILENAMEW FileDialog(HWND owner, const wchar_t* title, const text::Text& filter,
                         std::wstring& file) {
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = Wide(filter);
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = title;
  return dialog;
}

}  // namespace

std::optional<RouteFileChoice> AskRouteFile(HWND__* owner, const wchar_t* title,
                                            const wchar_t* baseName) {
  // The file types, each a name and a pattern, the list ended by an empty name.
  const text::Text filter = text::Text(kCsvFileTypeName) + u'\0' + u"*.csv" + u'\0' +
                            text::Text(kJsonFileTypeName) + u'\0' + u"*.json" + u'\0' + u'\0';
  std::wstring file(32768, L'\0');
  const std::wstring suggested = std::wstring(baseName) + L".csv";
  std::copy(suggested.begin(), suggested.end(), file.begin());
  OPENFILENAMEW dialog = FileDialog(owner, title, filter, file);
  dialog.lpstrDefExt = L"csv";
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                 OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  const text::Text path(reinterpret_cast<const char16_t*>(file.c_str()));
  const RouteFileType chosen = dialog.nFilterIndex == 2 ? RouteFileType::Json : RouteFileType::Csv;
  return RouteFileChoice{path, RouteFileTypeOf(path, chosen)};
}

std::optional<text::Text> AskTraceFile(HWND__* owner, const wchar_t* title) {
  const text::Text filter = text::Text(kTraceFileTypeName) + u'\0' + u"*.json;*.txt;*.log" +
                            u'\0' + u"All files (*.*)" + u'\0' + u"*.*" + u'\0' + u'\0';
  std::wstring file(32768, L'\0');
  OPENFILENAMEW dialog = FileDialog(owner, title, filter, file);
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                 OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  return text::Text(reinterpret_cast<const char16_t*>(file.c_str()));
}

text::Text ClipboardText(HWND__* owner) {
  text::Text value;
  if (!OpenClipboardBriefly(owner)) return value;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
    if (const auto* chars = static_cast<const char16_t*>(GlobalLock(data)); chars != nullptr) {
      // The text ends at its NUL, or at the end of its memory when it has none.
      const std::size_t limit = GlobalSize(data) / sizeof(char16_t);
      std::size_t length = 0;
      while (length < limit && chars[length] != u'\0') ++length;
      value.assign(chars, length);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return value;
}

void SetClipboard(HWND__* owner, const text::Text& value, bool clearOnly) {
  if (!OpenClipboardBriefly(owner)) return;
  EmptyClipboard();
  if (!clearOnly) {
    const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory != nullptr) {
      void* target = GlobalLock(memory);
      if (target != nullptr) {
        std::memcpy(target, value.c_str(), bytes);
        GlobalUnlock(memory);
        // The system owns the memory once it is on the clipboard.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
      } else {
        GlobalFree(memory);
      }
    }
  }
  CloseClipboard();
}

}  // namespace toolkit::windows
