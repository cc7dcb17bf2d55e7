// The directory of the running executable, the one reader of /proc/self/exe.
#pragma once

#include <string>

namespace platform::posix {

// The directory's name as the system spells it: "/" for the root, never a trailing '/' else;
// empty when it cannot be told (no /proc).
std::string OwnExecutableDirectory();

}  // namespace platform::posix
