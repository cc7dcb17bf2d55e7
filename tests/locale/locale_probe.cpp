// The program without its window, for the locale tests: Form1 with the recording toolkit, started
// with this program's arguments, finds its database and its trace command beside itself and runs
// one trace. It prints, in UTF-8 whatever the locale, where it found the database, any message
// box, and the hop list.
#include <iostream>

#include "app/form1.h"
#include "platform/command_line.h"
#include "tests/support/fake_toolkit.h"
#include "text/text.h"
#include "trace/runner.h"

int main(int argc, char** argv) {
  testing_support::FakeToolkit window;
  window.captions[toolkit::Control::Command1] = u"&Tracert";
  trace::TraceState state;
  app::SystemServices quick(10);
  app::Form1 form(window, state, platform::CommandLineArguments(argc, argv), quick);
  form.Form_Load();
  std::cout << "database " << text::ToUtf8(state.Databases.qqwry) << "\n";
  for (const text::Text& message : window.messages) {
    std::cout << "message " << text::ToUtf8(message) << "\n";
  }
  for (const text::Text& entry : window.list) std::cout << "entry " << text::ToUtf8(entry) << "\n";
  return 0;
}
