// The window procedure of the program's own Win32 windows that hand each message to their object.
#pragma once

#include <windows.h>

namespace toolkit::windows {

// For a window class whose CreateWindowExW passes the Window object as its creation parameter:
// the object is kept with the window from WM_NCCREATE on, and its Message answers once the
// window it holds is this one; messages before that get the default handling.
template <typename Window>
LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && self->Handle() == window) {
    return static_cast<LRESULT>(self->Message(message, wParam, lParam));
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace toolkit::windows
