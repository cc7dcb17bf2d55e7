// The window program's start before its window: --help and --version answered on standard
// output, and a start without a display said in one line instead of Qt's abort.
#pragma once

#include <optional>

#include "text/text.h"

namespace app::qt {

// The exit status when the command line asked for help or the version, answered on standard
// output; nothing when it is a host text (or empty) and the window is to start.
std::optional<int> AnswerStartRequest(const text::Text& arguments);

// While it lives, Qt's messages are held back; a failure to open the display ends the program
// with one line on standard error and exit status 1. Once the application is up, its end passes
// the held messages on as Qt would have shown them.
class DisplayCheck {
 public:
  DisplayCheck();
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;
};

// The line said when no display can be opened.
text::Text NoDesktopSessionLine();

}  // namespace app::qt
