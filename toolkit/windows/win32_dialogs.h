// What the program's Win32 windows share of the system's own: the save dialog of a route's
// documents, the open dialog of a trace and the plain-text clipboard.
#pragma once

#include <optional>

#include "text/text.h"
#include "toolkit/toolkit.h"

struct HWND__;

namespace toolkit::windows {

// The system's usual dialog, modal over owner, offering CSV and JSON and suggesting
// baseName.csv; none when the user cancelled it. A name typed without an extension takes that
// of the file type chosen.
std::optional<RouteFileChoice> AskRouteFile(HWND__* owner, const wchar_t* title,
                                            const wchar_t* baseName);

// The system's usual dialog for opening an existing file, modal over owner, offering traces and
// all files; none when the user cancelled it.
std::optional<text::Text> AskTraceFile(HWND__* owner, const wchar_t* title);

// The clipboard's text (CF_UNICODETEXT); empty when it holds none or could not be opened.
text::Text ClipboardText(HWND__* owner);

// The clipboard emptied, then holding value as text (CF_UNICODETEXT) unless clearOnly. Another
// program that holds the clipboard for a moment is waited for, briefly.
void SetClipboard(HWND__* owner, const text::Text& value, bool clearOnly = false);

}  // namespace toolkit::windows
