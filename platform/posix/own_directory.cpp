// The directory of the running executable, read from /proc/self/exe.
#include "platform/posix/own_directory.h"

#include <unistd.h>

#include <string>

namespace platform::posix {

// Reads the link into a growing buffer until the target surely fits, then cuts off the
// executable's name.
std::string OwnExecutableDirectory() {
  std::string link(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", link.data(), link.size());
    if (length <= 0) return {};
    // readlink truncates without an error, so 256 bytes in a 256-byte buffer may be a cut path and
    // are read again into 512.
    if (static_cast<std::size_t>(length) < link.size()) {
      link.resize(static_cast<std::size_t>(length));
      break;
    }
    link.resize(link.size() * 2);
  }
  const std::size_t slash = link.rfind('/');
  if (slash == std::string::npos) return {};
  // "/app" gives "/", "/opt/app" gives "/opt".
  return link.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform::posix
