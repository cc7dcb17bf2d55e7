// POSIX child processes for the trace runner: a pipe, a child started without a shell, waiting
// reads, termination by id, and reaping when the last handle of a child is closed.
//
// Handles: a pipe end is its file descriptor, always 3 or above so that it can never be taken for
// the null handle or a standard stream; a process is minus its id. A child started here stays
// unreaped, so its id cannot be reused, until the last handle to it is closed.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"
#include "platform/posix/spawn_rules.h"

extern char** environ;

namespace platform::posix {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string DefaultSearchPath() {
  const std::size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string value(size, '\0');
  confstr(_CS_PATH, value.data(), size);
  value.resize(size - 1);
  return value;
}

}  // namespace

std::vector<text::Text> SplitCommandLine(text::TextView commandLine) {
  const std::size_t nul = commandLine.find(u'\0');
  if (nul != text::TextView::npos) commandLine = commandLine.substr(0, nul);

  std::vector<text::Text> words;
  std::size_t p = 0;
  const std::size_t end = commandLine.size();

  // The program name: quotes only group; a blank outside them ends it.
  text::Text name;
  bool inQuotes = false;
  while (p < end && (inQuotes || !IsBlank(commandLine[p]))) {
    if (commandLine[p] == u'"') {
      inQuotes = !inQuotes;
    } else {
      name.push_back(commandLine[p]);
    }
    ++p;
  }
  words.push_back(std::move(name));

  for (;;) {
    while (p < end && IsBlank(commandLine[p])) ++p;
    if (p == end) break;
    text::Text word;
    inQuotes = false;
    for (;;) {
      std::size_t backslashes = 0;
      while (p < end && commandLine[p] == u'\\') {
        ++backslashes;
        ++p;
      }
      bool copyCharacter = true;
      if (p < end && commandLine[p] == u'"') {
        if (backslashes % 2 == 0) {
          if (inQuotes && p + 1 < end && commandLine[p + 1] == u'"') {
            ++p;  // "" inside quotes: one literal quote, still quoted
          } else {
            copyCharacter = false;
            inQuotes = !inQuotes;
          }
        }
        backslashes /= 2;
      }
      word.append(backslashes, u'\\');
      if (p == end || (!inQuotes && IsBlank(commandLine[p]))) break;
      if (copyCharacter) word.push_back(commandLine[p]);
      ++p;
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::string FindProgram(std::string_view name, std::string_view programDirectory,
                        const char* pathValue) {
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return IsExecutableFile(path) ? path : std::string();
  }

  std::vector<std::string> directories;
  if (!programDirectory.empty() && programDirectory.front() == '/') {
    directories.emplace_back(programDirectory);
  }
  const std::string searchPath = pathValue != nullptr ? pathValue : DefaultSearchPath();
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = searchPath.find(':', start);
    std::string entry = searchPath.substr(start, colon == std::string::npos ? colon : colon - start);
    // An empty or relative entry means the current directory, where anything may be planted.
    if (!entry.empty() && entry.front() == '/') directories.push_back(std::move(entry));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }

  for (const std::string& directory : directories) {
    std::string candidate = directory;
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

std::string OwnExecutableDirectory() {
  std::string link(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", link.data(), link.size());
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < link.size()) {
      link.resize(static_cast<std::size_t>(length));
      break;
    }
    link.resize(link.size() * 2);
  }
  const std::size_t slash = link.rfind('/');
  if (slash == std::string::npos) return {};
  return link.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform::posix

namespace platform {
namespace {

thread_local std::int32_t lastError = 0;

bool Fail(int error) {
  lastError = error;
  return false;
}

// The children started here and not yet reaped, with the number of open handles to each.
std::mutex childrenMutex;
std::map<pid_t, int> openChildren;

Handle ProcessHandle(pid_t pid) { return -static_cast<Handle>(pid); }

// Moves a descriptor to 3 or above, close-on-exec; -1 (errno set) when it cannot.
int AboveStandardStreams(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}

// Owns the spawn attribute and file action records for one posix_spawn call.
class SpawnSetup {
 public:
  SpawnSetup() {
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 or the error number.
  int Prepare(Handle stdOutput) {
    if (!actionsReady_ || !attributesReady_) return ENOMEM;
    int rc = 0;
    if (stdOutput > 0) {
      rc = posix_spawn_file_actions_adddup2(&actions_, static_cast<int>(stdOutput), STDOUT_FILENO);
    } else {
      rc = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // A closed standard stream would become whatever file the child opened first.
    if (rc == 0) {
      rc = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (rc == 0) {
      rc = posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors that some library opened without close-on-exec must not reach the child either.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
    // The child starts with default signal handling and nothing blocked, whatever the window
    // toolkit did to ours; a child left writing to a closed pipe must die of SIGPIPE.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes_, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes_, &all);
    if (rc == 0) {
      rc = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    return rc;
  }

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actionsReady_ = false;
  bool attributesReady_ = false;
};

}  // namespace

std::int32_t LastError() { return lastError; }

bool CreatePipe(Handle* readEnd, Handle* writeEnd) {
  *readEnd = 0;
  *writeEnd = 0;
  int fds[2];
  // Both ends close-on-exec: the child gets the write end only as its standard output.
  if (pipe2(fds, O_CLOEXEC) != 0) return Fail(errno);
  fds[0] = AboveStandardStreams(fds[0]);
  if (fds[0] < 0) {
    const int error = errno;
    close(fds[1]);
    return Fail(error);
  }
  fds[1] = AboveStandardStreams(fds[1]);
  if (fds[1] < 0) {
    const int error = errno;
    close(fds[0]);
    return Fail(error);
  }
  *readEnd = fds[0];
  *writeEnd = fds[1];
  return true;
}

bool CreateProcess(text::TextView commandLine, Handle stdOutput, ProcessInformation* info) {
  *info = ProcessInformation{};

  std::vector<std::string> arguments;
  for (const text::Text& word : posix::SplitCommandLine(commandLine)) {
    arguments.push_back(TextToAnsi(word));
  }
  const std::string program =
      posix::FindProgram(arguments.front(), posix::OwnExecutableDirectory(), getenv("PATH"));
  if (program.empty()) return Fail(ENOENT);

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  int rc = setup.Prepare(stdOutput);
  pid_t pid = 0;
  // No shell: nothing in the arguments is ever interpreted.
  if (rc == 0) rc = posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(),
                                argv.data(), environ);
  if (rc != 0) return Fail(rc);

  {
    const std::lock_guard<std::mutex> lock(childrenMutex);
    openChildren[pid] = 1;
  }
  info->hProcess = ProcessHandle(pid);
  info->hThread = 0;  // a POSIX process has no separate thread handle to release
  info->dwProcessId = static_cast<std::uint32_t>(pid);
  info->dwThreadId = static_cast<std::uint32_t>(pid);
  return true;
}

bool ReadFile(Handle readEnd, void* buffer, std::size_t size, std::size_t* count) {
  *count = 0;
  if (readEnd <= 0) return Fail(EBADF);
  if (size == 0) return true;
  for (;;) {
    const ssize_t n = read(static_cast<int>(readEnd), buffer, size);
    if (n > 0) {
      *count = static_cast<std::size_t>(n);
      return true;
    }
    // Every write end closed: the child has gone.
    if (n == 0) return Fail(EPIPE);
    if (errno != EINTR) return Fail(errno);
  }
}

bool WaitForOutput(Handle readEnd, std::uint32_t milliseconds) {
  if (readEnd <= 0) return true;  // the read reports the bad handle
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  pollfd entry{static_cast<int>(readEnd), POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    const int ready = poll(&entry, 1, timeout);
    // POLLIN, POLLHUP, POLLERR or POLLNVAL: a read returns at once, with output or a failure.
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;
    if (timeout == 0) return false;
  }
}

void CloseHandle(Handle handle) {
  if (handle == 0) return;
  if (handle > 0) {
    close(static_cast<int>(handle));
    return;
  }
  const pid_t pid = static_cast<pid_t>(-handle);
  {
    const std::lock_guard<std::mutex> lock(childrenMutex);
    const auto found = openChildren.find(pid);
    if (found == openChildren.end()) return;  // not a child of ours: nothing to release
    if (--found->second > 0) return;
    openChildren.erase(found);
  }
  // The runner has terminated the child before it lets go of it, so this wait is short.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void Sleep(std::uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
  }
}

Handle OpenProcess(std::uint32_t processId) {
  // 0 and anything beyond pid_t would name process groups or nothing.
  if (processId == 0 || processId > static_cast<std::uint32_t>(INT_MAX)) {
    Fail(EINVAL);
    return 0;
  }
  const pid_t pid = static_cast<pid_t>(processId);
  {
    const std::lock_guard<std::mutex> lock(childrenMutex);
    const auto found = openChildren.find(pid);
    if (found != openChildren.end()) {
      ++found->second;
      return ProcessHandle(pid);
    }
  }
  if (kill(pid, 0) != 0) {
    Fail(errno);
    return 0;
  }
  return ProcessHandle(pid);
}

bool TerminateProcess(Handle process, std::uint32_t /*exitCode: a killed POSIX process has none*/) {
  if (process >= 0) return Fail(EBADF);
  if (kill(static_cast<pid_t>(-process), SIGKILL) != 0) return Fail(errno);
  return true;
}

}  // namespace platform
