// The program's command-line arguments, everything after its own name, as one text.
#pragma once

#include "text/text.h"

namespace platform {

// On POSIX the arguments are joined by single spaces; on Windows the raw command line is used.
text::Text CommandLineArguments(int argc, char** argv);

}  // namespace platform
