// POSIX child processes for the trace runner: a pipe, a child started without a shell in a process
// group of its own and tied to the program's life, waiting reads, termination of the child's whole
// group by its id, and reaping when the last handle of a child is closed.
//
// Handles: a pipe end is its file descriptor, always 3 or above so that it can never be taken for
// the null handle or a standard stream; a process is minus its id. A child started here stays
// unreaped, so its id cannot be reused, until the last handle to it is closed.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"
#include "platform/file_names.h"
#include "platform/posix/own_directory.h"
#include "platform/posix/program_end.h"
#include "platform/posix/spawn_rules.h"

extern char** environ;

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

// Everything the child does between vfork and exec, worked out beforehand: the child runs in the
// parent's memory, on the parent's stack, and may make only async-signal-safe calls.
struct ChildPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int stdOutput = -1;
  int nullDevice = -1;
  int descriptorLimit = 0;  // for closing one by one where the system cannot close a range
  pid_t parent = 0;
  sigset_t noSignals{};
  volatile int error = 0;  // the child's errno when it could not exec
};

[[noreturn]] void GiveUp(ChildPlan& plan) {
  plan.error = errno;
  _exit(127);
}

[[noreturn]] void RunChildPlan(ChildPlan& plan) {
  // The child starts with default signal handling and nothing blocked, whatever the window
  // toolkit did to ours; our handlers (an end request writes to our pipe) must not run here, and
  // a child left writing to a closed pipe must die of SIGPIPE. Every signal stays blocked, as
  // the parent blocked them, until the handlers are gone.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &byDefault, nullptr);

  // A group of its own, so that ending the trace also ends whatever the command starts.
  if (setpgid(0, 0) != 0) GiveUp(plan);
  // Tied to the program's life: killed by the kernel when the parent dies, SIGKILL included. The
  // signal follows the thread that made the child, not the process: the runner starts children
  // on the window's thread, which lasts as long as the program. A parent that died before this
  // call is seen by a changed parent id, and then there is nothing to run for.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) GiveUp(plan);
  if (getppid() != plan.parent) _exit(127);

  // The output first: a standard stream handed over as the output must be moved before the null
  // device covers it. dup2 onto itself would leave it close-on-exec.
  if (plan.stdOutput == STDOUT_FILENO) {
    if (fcntl(STDOUT_FILENO, F_SETFD, 0) != 0) GiveUp(plan);
  } else if (dup2(plan.stdOutput, STDOUT_FILENO) < 0) {
    GiveUp(plan);
  }
  // A closed standard stream would become whatever file the child opened first.
  if (dup2(plan.nullDevice, STDIN_FILENO) < 0 || dup2(plan.nullDevice, STDERR_FILENO) < 0) {
    GiveUp(plan);
  }
  // Descriptors that some library opened without close-on-exec must not reach the child either.
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    for (int fd = 3; fd < plan.descriptorLimit; ++fd) close(fd);
  }

  sigprocmask(SIG_SETMASK, &plan.noSignals, nullptr);
  execve(plan.program, plan.argv, plan.envp);
  GiveUp(plan);
}

// posix_spawn cannot set the parent-death signal, so the child is started with vfork: like
// posix_spawn, it copies no address space and the parent goes on only once the child has called
// exec or given up, which is also how the child's error reaches us.
[[gnu::noinline]] pid_t StartChild(ChildPlan* plan) {
  const pid_t pid = vfork();
  if (pid == 0) RunChildPlan(*plan);
  return pid;
}

int DescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return limit.rlim_cur > static_cast<rlim_t>(INT_MAX) ? INT_MAX : static_cast<int>(limit.rlim_cur);
}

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

  // The program's name is looked up as a file name; the arguments go to the child in the ANSI
  // code page, in which it writes its output back.
  std::vector<std::string> arguments;
  for (const text::Text& word : posix::SplitCommandLine(commandLine)) {
    arguments.push_back(arguments.empty() ? TextToFileName(word) : TextToAnsi(word));
  }
  const std::string program =
      posix::FindProgram(arguments.front(), posix::OwnExecutableDirectory(), getenv("PATH"));
  if (program.empty()) return Fail(ENOENT);

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const int nullDevice = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nullDevice < 0) return Fail(errno);
  ChildPlan plan;
  plan.program = program.c_str();
  plan.argv = argv.data();
  plan.envp = environ;
  plan.nullDevice = AboveStandardStreams(nullDevice);
  if (plan.nullDevice < 0) return Fail(errno);
  plan.stdOutput = stdOutput > 0 ? static_cast<int>(stdOutput) : plan.nullDevice;
  plan.descriptorLimit = DescriptorLimit();
  plan.parent = getpid();
  sigemptyset(&plan.noSignals);

  // No handler of ours may run in the child before it has reset them, and an end request that
  // comes while the child starts must find it remembered.
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  // No shell: nothing in the arguments is ever interpreted.
  const pid_t pid = StartChild(&plan);
  const int error = pid < 0 ? errno : plan.error;
  if (error == 0) {
    const std::lock_guard<std::mutex> lock(childrenMutex);
    openChildren[pid] = 1;
    posix::RememberChild(pid);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  close(plan.nullDevice);
  if (error != 0) {
    if (pid > 0) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    return Fail(error);
  }

  info->process = ProcessHandle(pid);
  info->thread = 0;  // a POSIX process has no separate thread handle to release
  info->processId = static_cast<std::uint32_t>(pid);
  return true;
}

bool WriteFile(Handle writeEnd, const void* data, std::size_t size) {
  if (writeEnd <= 0) return Fail(EBADF);
  const char* left = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(static_cast<int>(writeEnd), left, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(errno);
    left += n;
    size -= static_cast<std::size_t>(n);
  }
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
  posix::ForgetChild(pid);
  // The runner has terminated the child before it lets go of it, so this wait is short.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
  const pid_t pid = static_cast<pid_t>(-process);
  bool ours = false;
  {
    const std::lock_guard<std::mutex> lock(childrenMutex);
    ours = openChildren.count(pid) > 0;
  }
  // A child of ours leads a group of its own, which holds whatever it started; its id cannot have
  // been reused while it is unreaped. Any other process is ended alone: its id may lead a group
  // that is none of ours.
  if (ours) kill(-pid, SIGKILL);
  if (kill(pid, SIGKILL) != 0) return Fail(errno);
  return true;
}

}  // namespace platform
