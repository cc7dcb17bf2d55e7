// The Linux program: Form1 in a Qt window, started once the event loop runs.
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <optional>

#include "app/form1.h"
#include "app/qt/program_start.h"
#include "app/route_map.h"
#include "app/route_watch.h"
#include "platform/command_line.h"
#include "platform/posix/program_end.h"
#include "toolkit/qt/qt_form.h"

int main(int argc, char** argv) {
  // Every argument is the host text; Qt is shown none of them, so none is taken as a Qt option.
  const text::Text arguments = platform::CommandLineArguments(argc, argv);
  if (const std::optional<int> status = app::qt::AnswerStartRequest(arguments)) return *status;
  int qtArgc = 1;
  std::optional<app::qt::DisplayCheck> displayCheck(std::in_place);
  QApplication application(qtArgc, argv);
  displayCheck.reset();
  application.setWindowIcon(toolkit::qt::ProgramIcon());

  // The state and the watch before the window, which ends the watch as it goes.
  trace::TraceState state;
  app::RouteWatch watch(state.Databases);
  toolkit::qt::QtForm window;
  window.SetSceneBuilder(app::RouteSceneBuilder());
  window.SetRouteWatcher(&watch);
  app::Form1 form(window, state, arguments);
  window.SetEvents(&form);

  // Qt ends the program with exit(1) when it loses the display: no trace process may be left
  // behind on that road. Registered once Qt is up, so that it runs before Qt's own exit handlers.
  std::atexit(platform::posix::EndAllChildren);
  // SIGTERM, SIGINT and SIGHUP: the trace's processes are already ended in the handler; the window
  // is then closed as the user would close it, so the program ends once the runner has stopped.
  std::unique_ptr<QSocketNotifier> endRequests;
  if (const int fd = platform::posix::WatchEndRequests(); fd >= 0) {
    endRequests = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(endRequests.get(), &QSocketNotifier::activated, &window, [fd, &window] {
      char requests[16];
      while (::read(fd, requests, sizeof requests) > 0) {
      }
      window.close();
    });
  }

  // Inside the loop, so that a close that goes ahead ends the loop and with it the program.
  QTimer::singleShot(0, &window, [&form] { form.Form_Load(); });
  return application.exec();
}
