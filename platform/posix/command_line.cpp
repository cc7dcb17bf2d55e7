// The arguments after the program's name, joined by single spaces, as the host text.
#include "platform/command_line.h"

#include <string>

#include "platform/file_names.h"

namespace platform {

text::Text CommandLineArguments(int argc, char** argv) {
  std::string joined;
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    if (i > 1) joined.push_back(' ');
    joined += argv[i];
  }
  // The shell hands them over in the locale's charset, as it does file names.
  return FileNameToText(joined);
}

text::TextView SystemHelpSwitch() { return {}; }

}  // namespace platform
