// The Linux program: Form1 in a Qt window, started once the event loop runs.
#include <QApplication>
#include <QTimer>

#include "app/form1.h"
#include "platform/command_line.h"
#include "toolkit/qt/qt_form.h"

int main(int argc, char** argv) {
  // Every argument is the host text; Qt is shown none of them, so none is taken as a Qt option.
  const text::Text arguments = platform::CommandLineArguments(argc, argv);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  application.setWindowIcon(toolkit::qt::ProgramIcon());

  toolkit::qt::QtForm window;
  app::Form1 form(window, arguments);
  window.SetEvents(&form);
  // Inside the loop, so that a close that goes ahead ends the loop and with it the program.
  QTimer::singleShot(0, &window, [&form] { form.Form_Load(); });
  return application.exec();
}
