// The command-line arguments on Windows: the raw command line with the program's name cut off.
#include "platform/command_line.h"

#include <windows.h>

#include <cwchar>

#include "platform/windows/command_line_rules.h"
#include "platform/windows/wide.h"

namespace platform {

namespace windows {

text::Text ArgumentsAfterProgramName(text::TextView commandLine) {
  std::size_t i = 0;
  // The name runs to the first blank outside quotes; quotes only group, with no escapes inside
  // (as the C runtime reads the name).
  bool quoted = false;
  while (i < commandLine.size() &&
         (quoted || (commandLine[i] != u' ' && commandLine[i] != u'\t'))) {
    if (commandLine[i] == u'"') quoted = !quoted;
    ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == u' ' || commandLine[i] == u'\t')) ++i;
  return text::Text(commandLine.substr(i));
}

}  // namespace windows

// The arguments are taken from the raw command line, not from argv: splitting into words and
// joining again would lose the user's own spacing and quotes.
text::Text CommandLineArguments(int /*argc*/, char** /*argv*/) {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return {};
  return windows::ArgumentsAfterProgramName(windows::FromWide(line, std::wcslen(line)));
}

text::TextView SystemHelpSwitch() { return u"/?"; }

}  // namespace platform
