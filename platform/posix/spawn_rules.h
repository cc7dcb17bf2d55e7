// How a Windows-style command line becomes a program file and its arguments on POSIX.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace platform::posix {

// The words a Windows program's start-up code makes of its command line. The first word is the
// program name: double quotes group and are dropped, backslashes are plain. Later words: blanks
// (space, tab) separate outside quotes; 2n backslashes before a quote give n and the quote opens or
// closes a quoted part, 2n+1 give n and a literal quote; "" inside a quoted part is a literal
// quote. The command line ends at its first NUL, as a C string handed to the system would.
std::vector<text::Text> SplitCommandLine(text::TextView commandLine);

// The executable file that runs for name: a name holding a '/' is taken as written; a bare name
// is looked for in programDirectory, then in each absolute directory of pathValue (the system's
// default path when pathValue is null). Never the current directory: empty and relative entries
// of the path are skipped. The empty string when nothing executable is found.
std::string FindProgram(std::string_view name, std::string_view programDirectory,
                        const char* pathValue);

}  // namespace platform::posix
