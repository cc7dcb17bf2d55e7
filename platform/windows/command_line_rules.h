// The Windows rule for where a program's own name ends on its command line, open to tests.
#pragma once

#include "text/text.h"

namespace platform::windows {

// Everything after the program's name, leading blanks removed.
text::Text ArgumentsAfterProgramName(text::TextView commandLine);

}  // namespace platform::windows
