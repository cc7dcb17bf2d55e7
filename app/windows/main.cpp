// The Windows program: Form1 in its Win32 window, from start-up to the end of the message loop.
#include "app/form1.h"
#include "platform/command_line.h"
#include "toolkit/windows/win32_window.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  toolkit::windows::Win32Window window(instance);
  trace::TraceState state;
  app::Form1 form(window, state, platform::CommandLineArguments(0, nullptr));
  if (!window.Create(form)) return 1;
  form.Form_Load();
  return window.Run();
}
