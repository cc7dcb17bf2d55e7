// File identity on POSIX: device and inode, with size and change time from stat.
#include "platform/file_identity.h"

#include <sys/stat.h>

#include <string>

#include "platform/file_names.h"

namespace platform {

std::optional<FileIdentity> IdentifyFile(text::TextView path) {
  // A NUL inside the path would end c_str() early, and stat would then look at a shorter,
  // different path.
  if (path.empty() || path.find(u'\0') != text::TextView::npos) return std::nullopt;
  const std::string bytes = TextToFileName(path);
  struct stat info {};
  // stat follows symbolic links, so a link gets its target's identity.
  if (stat(bytes.c_str(), &info) != 0) return std::nullopt;
  // The time is in nanoseconds: 2 s and 5 ns give 2000000005.
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                          info.st_mtim.tv_nsec};
}

bool SameFile(text::TextView a, text::TextView b) {
  const std::optional<FileIdentity> first = IdentifyFile(a);
  const std::optional<FileIdentity> second = IdentifyFile(b);
  // Two missing paths are not the same file; size and time stay out, since a write between the two
  // lookups may change them.
  return first && second && first->volume == second->volume && first->file == second->file;
}

}  // namespace platform
