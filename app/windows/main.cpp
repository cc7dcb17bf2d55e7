// The Windows program: Form1 in its Win32 window, from start-up to the end of the message loop.
#include "app/form1.h"
#include "app/route_map.h"
#include "app/route_watch.h"
#include "app/start_request.h"
#include "platform/command_line.h"
#include "toolkit/windows/win32_window.h"

#include <windows.h>

namespace {

// --help, --version and /? are answered in a message box, as a program without a console can.
bool AnswerStartRequest(const text::Text& arguments) {
  text::Text answer;
  switch (app::ReadStartRequest(arguments)) {
    case app::StartRequest::Help: answer = app::HelpText(app::FrontEnd::Window); break;
    case app::StartRequest::Version: answer = app::VersionText(app::FrontEnd::Window); break;
    case app::StartRequest::Trace: return false;
  }
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(answer.c_str()),
              reinterpret_cast<const wchar_t*>(app::kWindowProgramName), MB_OK);
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  const text::Text arguments = platform::CommandLineArguments(0, nullptr);
  if (AnswerStartRequest(arguments)) return 0;
  // The state and the watch before the window, which ends the watch as it goes.
  trace::TraceState state;
  app::RouteWatch watch(state.Databases);
  toolkit::windows::Win32Window window(instance);
  window.SetSceneBuilder(app::RouteSceneBuilder());
  window.SetRouteWatcher(&watch);
  app::Form1 form(window, state, arguments);
  if (!window.Create(form)) return 1;
  form.Form_Load();
  return window.Run();
}
