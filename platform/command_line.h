// The program's command-line arguments, everything after its own name, as one text.
#pragma once

#include "text/text.h"

namespace platform {

// On POSIX the arguments are joined by single spaces; on Windows the raw command line is used.
text::Text CommandLineArguments(int argc, char** argv);

// The system's own way to ask a program for help, beside --help: "/?" on Windows; none (the empty
// text) on POSIX, where "/?" is a host text like any other.
text::TextView SystemHelpSwitch();

}  // namespace platform
