// POSIX file services: the program's directory from /proc, the ordinary-file test, positioned reads.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_names.h"
#include "platform/posix/own_directory.h"

namespace platform {
namespace {

// The path as the system takes it; false when it cannot name a file (empty, or holding a NUL).
bool SystemPath(text::TextView path, std::string* bytes) {
  if (path.empty() || path.find(u'\0') != text::TextView::npos) return false;
  *bytes = TextToFileName(path);
  return bytes->find('\0') == std::string::npos;
}

}  // namespace

text::Text ProgramDirectory() {
  const std::string directory = posix::OwnExecutableDirectory();
  // Without /proc the current directory stands in, as the relative fallback name would anyway.
  if (directory.empty()) return u".";
  // The root without its separator: the caller adds one.
  if (directory == "/") return {};
  return FileNameToText(directory);
}

text::TextView DirectorySeparator() { return u"/"; }

text::Text OrdinaryFileName(text::TextView path) {
  std::string bytes;
  if (!SystemPath(path, &bytes)) return {};
  struct stat info {};
  if (stat(bytes.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const std::size_t slash = path.rfind(u'/');
  return text::Text(slash == text::TextView::npos ? path : path.substr(slash + 1));
}

bool WriteWholeFile(text::TextView path, std::string_view bytes) {
  std::string target;
  if (!SystemPath(path, &target)) return false;
  // Beside the target, so that the rename stays within one file system and is atomic.
  std::string temporary = target + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool written = true;
  std::string_view left = bytes;
  while (written && !left.empty()) {
    const ssize_t count = ::write(fd, left.data(), left.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      written = false;
    } else {
      left.remove_prefix(static_cast<std::size_t>(count));
    }
  }
  // mkstemp makes the file for its owner only; a saved route is an ordinary document.
  const mode_t mask = umask(0);
  umask(mask);
  written = written && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (written && rename(temporary.c_str(), target.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

std::vector<text::Text> FileNamesIn(text::TextView directory) {
  std::string bytes;
  if (!SystemPath(directory, &bytes)) return {};
  std::vector<text::Text> names;
  DIR* folder = opendir(bytes.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (stat((bytes + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      names.push_back(FileNameToText(name));
    }
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(text::TextView path) {
  Close();
  std::string bytes;
  if (!SystemPath(path, &bytes)) return false;
  // Non-blocking so that a FIFO put in the file's place cannot hang the caller; only an ordinary
  // file is kept open.
  const int fd = ::open(bytes.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

std::uint64_t ReadOnlyFile::Size() const { return size_; }

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (handle_ < 0) return 0;
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    if (at < offset || at > static_cast<std::uint64_t>(INT64_MAX)) break;
    const ssize_t got = ::pread(static_cast<int>(handle_), static_cast<char*>(buffer) + done,
                                count - done, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void ReadOnlyFile::Close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  size_ = 0;
}

}  // namespace platform
