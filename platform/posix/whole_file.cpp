// Whole-or-nothing file writes on POSIX: a temporary file beside the target, fsync, rename.
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_names.h"

namespace platform {

bool WriteWholeFile(text::TextView path, std::string_view bytes) {
  if (path.empty() || path.find(u'\0') != text::TextView::npos) return false;
  const std::string target = TextToFileName(path);
  // Beside the target, so that the rename stays on one file system.
  std::vector<char> temporary(target.begin(), target.end());
  const std::string suffix = ".partial-XXXXXX";
  temporary.insert(temporary.end(), suffix.begin(), suffix.end());
  temporary.push_back('\0');
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp makes it 0600; a saved picture is as readable as any file the user makes.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  bool written = true;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  written = written && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.data(), target.c_str()) != 0) {
    ::unlink(temporary.data());
    return false;
  }
  return true;
}

}  // namespace platform
