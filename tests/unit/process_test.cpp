// Tests of the POSIX process layer: command-line words, program lookup, pipe, child, reads, kill.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ansi_code_page.h"
#include "platform/posix/own_directory.h"
#include "platform/posix/program_end.h"
#include "platform/posix/spawn_rules.h"
#include "tests/support/child_run.h"
#include "tests/support/fake_processes.h"
#include "tests/support/fake_scenarios.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::FindProgram;
using platform::posix::SplitCommandLine;

// The ANSI code page is read once from the environment: make it UTF-8 before anything asks.
const bool kUtf8Locale = [] { return setenv("LC_ALL", "C.UTF-8", 1) == 0; }();

using testing_support::ChildRun;
using testing_support::FakesDirectory;
using testing_support::NoChildLeft;
using testing_support::ReadAll;
using testing_support::RunChild;

text::Text Quoted(const std::string& path) { return u"\"" + text::FromUtf8(path) + u"\""; }

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "process_test.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteScript(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The fake trace command's report of its arguments and its open descriptors.
struct ArgsReport {
  std::vector<std::string> arguments;
  std::vector<std::pair<int, std::string>> descriptors;
  std::string blockedSignals;  // as the kernel shows the masks, in hex
  std::string ignoredSignals;
};

// Runs the fake trace command with the arguments after its name, in its arguments report.
ChildRun RunArgsReport(const text::Text& arguments) {
  setenv(fake_scenarios::kArgumentsReportVariable, "1", 1);
  ChildRun run = RunChild(Quoted(FakesDirectory() + "/fake_tracert") + arguments);
  unsetenv(fake_scenarios::kArgumentsReportVariable);
  return run;
}

ArgsReport ParseArgsReport(const std::string& output) {
  ArgsReport report;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find("\r\n", start);
    const std::string line = output.substr(start, end - start);
    start = end == std::string::npos ? output.size() : end + 2;
    if (line.rfind("ARG ", 0) == 0) {
      report.arguments.push_back(Unhex(line.substr(4)));
    } else if (line.rfind("SIGBLK ", 0) == 0) {
      report.blockedSignals = line.substr(7);
    } else if (line.rfind("SIGIGN ", 0) == 0) {
      report.ignoredSignals = line.substr(7);
    } else if (line.rfind("FD ", 0) == 0) {
      const std::size_t space = line.find(' ', 3);
      report.descriptors.emplace_back(std::stoi(line.substr(3, space - 3)), line.substr(space + 1));
    } else {
      ADD_FAILURE() << "unexpected line from the arguments report: " << line;
    }
  }
  return report;
}

// --- The words of a command line ---------------------------------------------------------------

struct SplitCase {
  const char16_t* commandLine;
  std::vector<text::Text> words;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWordsAWindowsProgramSees) {
  EXPECT_EQ(SplitCommandLine(GetParam().commandLine), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitCommandLineTest,
    testing::Values(
        SplitCase{u"tracert -d 203.0.113.7", {u"tracert", u"-d", u"203.0.113.7"}},
        SplitCase{u"", {u""}},
        SplitCase{u"tracert", {u"tracert"}},
        SplitCase{u"tracert  \t -d\t\thost   ", {u"tracert", u"-d", u"host"}},
        // The program name: quotes group and vanish, backslashes are plain.
        SplitCase{u"\"C:\\Program Files\\t r\\tracert\" -d x",
                  {u"C:\\Program Files\\t r\\tracert", u"-d", u"x"}},
        SplitCase{u"tra\"ce r\"t x", {u"trace rt", u"x"}},
        SplitCase{u"a\\\"b c", {u"a\\b c"}},
        // Later words.
        SplitCase{u"t \"a b\" c", {u"t", u"a b", u"c"}},
        SplitCase{u"t a\"b c\"d e", {u"t", u"ab cd", u"e"}},
        SplitCase{u"t \"\"", {u"t", u""}},
        SplitCase{u"t \"\" \"\" x", {u"t", u"", u"", u"x"}},
        SplitCase{u"t \"unterminated quote", {u"t", u"unterminated quote"}},
        SplitCase{u"t a\\\\b \\\\server\\share", {u"t", u"a\\\\b", u"\\\\server\\share"}},
        SplitCase{u"t a\\\"b", {u"t", u"a\"b"}},              // 1 backslash: literal quote
        SplitCase{u"t a\\\\\"b c\"", {u"t", u"a\\b c"}},      // 2: one backslash, quote opens
        SplitCase{u"t a\\\\\\\"b", {u"t", u"a\\\"b"}},        // 3: one backslash, literal quote
        SplitCase{u"t a\\\\\\\\\"b\"", {u"t", u"a\\\\b"}},    // 4: two backslashes, quotes group
        SplitCase{u"t trailing\\", {u"t", u"trailing\\"}},
        SplitCase{u"t \"a \"\" b\"", {u"t", u"a \" b"}},      // "" inside quotes
        SplitCase{u"t \"a\"\"b\" c", {u"t", u"a\"b", u"c"}},
        SplitCase{u"t a;b $(c) `d` |e &f >g", {u"t", u"a;b", u"$(c)", u"`d`", u"|e", u"&f", u">g"}},
        SplitCase{u"t line\nbreak", {u"t", u"line\nbreak"}},
        SplitCase{u"t \u4f8b\u5b50.\u6d4b\u8bd5 \U0001F600", {u"t", u"\u4f8b\u5b50.\u6d4b\u8bd5",
                                                              u"\U0001F600"}}));

TEST(SplitCommandLine, EndsAtTheFirstNul) {
  const text::Text withNul(u"t -d host\0; rm -rf x", 20);
  EXPECT_EQ(SplitCommandLine(withNul), (std::vector<text::Text>{u"t", u"-d", u"host"}));
}

// --- Where the program is found ----------------------------------------------------------------

class FindProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"own", "path1", "path2", "current", "empty"}) {
      fs::create_directory(root_.path() / dir);
    }
    WriteScript(dir("own") / "both", "exit 0");
    WriteScript(dir("path1") / "both", "exit 0");
    WriteScript(dir("path1") / "first", "exit 0");
    WriteScript(dir("path2") / "first", "exit 0");
    WriteScript(dir("path2") / "second", "exit 0");
    WriteScript(dir("current") / "planted", "exit 0");
    std::ofstream(dir("path1") / "second") << "not executable";
    fs::create_directory(dir("path1") / "dir");
    WriteScript(dir("path2") / "dir", "exit 0");
    savedCurrent_ = fs::current_path();
    fs::current_path(dir("current"));
  }
  void TearDown() override { fs::current_path(savedCurrent_); }

  fs::path dir(const char* name) const { return root_.path() / name; }
  // Entries joined by ':'; "@name" stands for the absolute path of that test directory.
  std::string Path(std::initializer_list<const char*> entries) const {
    std::string value;
    bool first = true;
    for (const char* entry : entries) {
      if (!first) value += ':';
      first = false;
      value += entry[0] == '@' ? dir(entry + 1).string() : std::string(entry);
    }
    return value;
  }

  TempDir root_;
  fs::path savedCurrent_;
};

TEST_F(FindProgramTest, OwnDirectoryComesBeforePath) {
  EXPECT_EQ(FindProgram("both", dir("own").string(), Path({"@path1", "@path2"}).c_str()),
            (dir("own") / "both").string());
}

TEST_F(FindProgramTest, PathIsSearchedInOrder) {
  EXPECT_EQ(FindProgram("first", dir("own").string(), Path({"@path1", "@path2"}).c_str()),
            (dir("path1") / "first").string());
  EXPECT_EQ(FindProgram("first", dir("own").string(), Path({"@path2", "@path1"}).c_str()),
            (dir("path2") / "first").string());
}

TEST_F(FindProgramTest, SkipsWhatCannotRun) {
  // path1 holds "second" without execute permission and "dir" as a directory.
  const std::string path = Path({"@path1", "@path2"});
  EXPECT_EQ(FindProgram("second", dir("own").string(), path.c_str()),
            (dir("path2") / "second").string());
  EXPECT_EQ(FindProgram("dir", dir("own").string(), path.c_str()), (dir("path2") / "dir").string());
}

TEST_F(FindProgramTest, NeverTheCurrentDirectory) {
  // The current directory holds "planted"; every way a path can name it is refused.
  for (const std::string& path :
       {Path({"@path1"}), Path({"", "@path1"}), Path({"@path1", ""}), Path({".", "@path1"}),
        Path({"@path1", "::", "@path2"}), Path({"../current"}), Path({"./"}), std::string()}) {
    EXPECT_EQ(FindProgram("planted", dir("empty").string(), path.c_str()), "") << path;
  }
  // Nor through a relative program directory.
  EXPECT_EQ(FindProgram("planted", ".", Path({"@path1"}).c_str()), "");
  EXPECT_EQ(FindProgram("planted", "", Path({"@path1"}).c_str()), "");
}

TEST_F(FindProgramTest, MissingEverywhereGivesNothing) {
  EXPECT_EQ(FindProgram("nowhere", dir("own").string(), Path({"@path1", "@path2"}).c_str()), "");
  EXPECT_EQ(FindProgram("", dir("own").string(), Path({"@path1"}).c_str()), "");
}

TEST_F(FindProgramTest, UnsetPathMeansTheSystemDefault) {
  EXPECT_EQ(FindProgram("sh", dir("empty").string(), nullptr), "/bin/sh");
}

TEST_F(FindProgramTest, AnExplicitPathIsTakenAsWritten) {
  const std::string own = (dir("own") / "both").string();
  EXPECT_EQ(FindProgram(own, dir("empty").string(), ""), own);
  EXPECT_EQ(FindProgram((dir("path1") / "second").string(), "", ""), "");
}

// --- The pipe ----------------------------------------------------------------------------------

bool CloseOnExec(platform::Handle fd) {
  return (fcntl(static_cast<int>(fd), F_GETFD) & FD_CLOEXEC) != 0;
}

TEST(CreatePipe, BothEndsAreAboveTheStandardStreamsAndCloseOnExec) {
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
  EXPECT_GT(readEnd, 2);
  EXPECT_GT(writeEnd, 2);
  EXPECT_TRUE(CloseOnExec(readEnd));
  EXPECT_TRUE(CloseOnExec(writeEnd));
  ASSERT_EQ(write(static_cast<int>(writeEnd), "x", 1), 1);
  char c = 0;
  std::size_t count = 0;
  EXPECT_TRUE(platform::ReadFile(readEnd, &c, 1, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(c, 'x');
  platform::CloseHandle(readEnd);
  platform::CloseHandle(writeEnd);
}

TEST(CreatePipe, NeverHandsOutAStandardStreamOrTheNullHandle) {
  // With standard input and error closed, the system's lowest free descriptors are 0 and 2.
  const int savedIn = dup(0);
  const int savedErr = dup(2);
  close(0);
  close(2);
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  const bool made = platform::CreatePipe(&readEnd, &writeEnd);
  dup2(savedIn, 0);
  dup2(savedErr, 2);
  close(savedIn);
  close(savedErr);
  ASSERT_TRUE(made);
  EXPECT_GT(readEnd, 2);
  EXPECT_GT(writeEnd, 2);
  EXPECT_TRUE(CloseOnExec(readEnd));
  EXPECT_TRUE(CloseOnExec(writeEnd));
  platform::CloseHandle(readEnd);
  platform::CloseHandle(writeEnd);
}

TEST(CreatePipe, FailureGivesTheErrorNumber) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 3;  // only the standard streams fit
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  platform::Handle readEnd = 7;
  platform::Handle writeEnd = 7;
  const bool made = platform::CreatePipe(&readEnd, &writeEnd);
  const std::int32_t error = platform::LastError();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(made);
  EXPECT_EQ(error, EMFILE);
  EXPECT_EQ(readEnd, 0);
  EXPECT_EQ(writeEnd, 0);
}

// --- Starting the child ------------------------------------------------------------------------

TEST(CreateProcess, ChildGetsThePipeAsOutputNullForInputAndErrorAndNothingElse) {
  // A descriptor of ours without close-on-exec, as a careless library might leave one.
  const int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 3);
  const ChildRun run = RunArgsReport(u" -d host");
  close(leaky);
  ASSERT_TRUE(run.started) << run.error;
  const ArgsReport report = ParseArgsReport(run.output);
  ASSERT_EQ(report.descriptors.size(), 3u) << run.output;
  EXPECT_EQ(report.descriptors[0], std::make_pair(0, std::string("/dev/null")));
  EXPECT_EQ(report.descriptors[1].first, 1);
  EXPECT_THAT(report.descriptors[1].second, testing::StartsWith("pipe:"));
  EXPECT_EQ(report.descriptors[2], std::make_pair(2, std::string("/dev/null")));
}

TEST(CreateProcess, ChildStartsWithNoSignalBlockedOrIgnored) {
  // What a window toolkit or a library may have done to the program's own signals.
  struct sigaction ignore {};
  struct sigaction savedPipe {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &savedPipe), 0);
  sigset_t blocked;
  sigset_t savedMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);
  const ChildRun run = RunArgsReport(u" -d host");
  pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
  sigaction(SIGPIPE, &savedPipe, nullptr);
  ASSERT_TRUE(run.started) << run.error;
  const ArgsReport report = ParseArgsReport(run.output);
  EXPECT_EQ(report.blockedSignals, "0000000000000000");
  EXPECT_EQ(report.ignoredSignals, "0000000000000000");
}

TEST(CreateProcess, MissingProgramFailsWithErrorTwo) {
  for (const text::Text& commandLine :
       {text::Text(u"tracert-location-no-such-program -d 203.0.113.7"),
        text::Text(u"/no/such/directory/tracert -d 203.0.113.7"), text::Text(u""),
        text::Text(u"   -d x")}) {
    platform::Handle readEnd = 0;
    platform::Handle writeEnd = 0;
    ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
    platform::ProcessInformation info;
    info.process = 99;
    info.processId = 99;
    EXPECT_FALSE(platform::CreateProcess(commandLine, writeEnd, &info));
    EXPECT_EQ(platform::LastError(), 2);
    EXPECT_EQ(info.process, 0);
    EXPECT_EQ(info.thread, 0);
    EXPECT_EQ(info.processId, 0u);
    platform::CloseHandle(writeEnd);
    // With no child, the only write end is gone: the first read fails at once.
    char buffer[16];
    std::size_t count = 5;
    EXPECT_FALSE(platform::ReadFile(readEnd, buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    platform::CloseHandle(readEnd);
  }
}

TEST(CreateProcess, ArgumentTooLongForTheSystemFailsWithItsErrorNumber) {
  // Linux refuses any single argument over 128 KiB.
  const ChildRun run =
      RunArgsReport(u" -d " + text::Text(200000, u'a'));
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.error, E2BIG);
  EXPECT_EQ(run.output, "");
  // The child that could not run the program was reaped before the failure was reported.
  EXPECT_TRUE(NoChildLeft());
}

struct HostCase {
  const char16_t* host;
  std::vector<std::string> arguments;  // after "-d", as bytes in the ANSI code page (UTF-8 here)
};

class HostileHostTest : public testing::TestWithParam<HostCase> {
 protected:
  TempDir marker_;
};

// Each host text would create a file named "ran" in the marker directory if a shell read it.
TEST_P(HostileHostTest, ArrivesAsTheWindowsRulesSayAndNothingRuns) {
  ASSERT_TRUE(kUtf8Locale);
  const std::string dir = marker_.path().string();
  text::Text host = GetParam().host;
  std::vector<std::string> expected = {FakesDirectory() + "/fake_tracert", "-d"};
  for (std::string argument : GetParam().arguments) {
    for (std::size_t at; (at = argument.find("DIR")) != std::string::npos;) {
      argument.replace(at, 3, dir);
    }
    expected.push_back(argument);
  }
  for (std::size_t at; (at = host.find(u"DIR")) != text::Text::npos;) {
    host.replace(at, 3, text::FromUtf8(dir));
  }
  const ChildRun run = RunArgsReport(u" -d " + host);
  ASSERT_TRUE(run.started) << run.error;
  EXPECT_EQ(ParseArgsReport(run.output).arguments, expected);
  EXPECT_FALSE(fs::exists(marker_.path() / "ran"));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostileHostTest,
    testing::Values(
        HostCase{u"203.0.113.7;touch DIR/ran", {"203.0.113.7;touch", "DIR/ran"}},
        HostCase{u"x;touch${IFS}DIR/ran", {"x;touch${IFS}DIR/ran"}},
        HostCase{u"$(touch DIR/ran)", {"$(touch", "DIR/ran)"}},
        HostCase{u"\"$(touch DIR/ran)\"", {"$(touch DIR/ran)"}},
        HostCase{u"`touch DIR/ran`", {"`touch", "DIR/ran`"}},
        HostCase{u"x | touch DIR/ran && touch DIR/ran", {"x", "|", "touch", "DIR/ran", "&&",
                                                         "touch", "DIR/ran"}},
        HostCase{u"x'; touch DIR/ran; '", {"x';", "touch", "DIR/ran;", "'"}},
        HostCase{u"\"a b\" 'c d'", {"a b", "'c", "d'"}},
        HostCase{u"\\\"touch DIR/ran\\\"", {"\"touch", "DIR/ran\""}},
        HostCase{u"a\\\\\"b c\" \\\\\\\\host\\share", {"a\\b c", "\\\\\\\\host\\share"}},
        HostCase{u"x\n touch DIR/ran", {"x\n", "touch", "DIR/ran"}},
        HostCase{u"*", {"*"}},
        HostCase{u"~ $HOME %PATH%", {"~", "$HOME", "%PATH%"}},
        HostCase{u"\u4f8b\u5b50.\u6d4b\u8bd5", {"\xe4\xbe\x8b\xe5\xad\x90.\xe6\xb5\x8b\xe8\xaf\x95"}},
        HostCase{u"b\u00fccher.example \U0001F600",
                 {"b\xc3\xbc" "cher.example", "\xf0\x9f\x98\x80"}}));

TEST(CreateProcess, VeryLongHostArrivesWhole) {
  std::string longHost;
  for (int i = 0; i < 4000; ++i) longHost += "host" + std::to_string(i) + ".";
  const ChildRun run =
      RunArgsReport(u" -d " + text::FromUtf8(longHost));
  ASSERT_TRUE(run.started) << run.error;
  const ArgsReport report = ParseArgsReport(run.output);
  ASSERT_EQ(report.arguments.size(), 3u);
  EXPECT_EQ(report.arguments[2], longHost);
}

// A program must run the tracert beside itself, else the one on PATH, and never one in the
// current directory: the probe, put in a directory made here, starts "tracert" and reports.
class ProgramLookup : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"own", "path", "current"}) fs::create_directory(root_.path() / dir);
    fs::copy_file(platform::posix::OwnExecutableDirectory() + "/program_lookup_probe",
                  root_.path() / "own" / "program_lookup_probe");
    fs::permissions(root_.path() / "own" / "program_lookup_probe", fs::perms::owner_all);
    WriteScript(root_.path() / "own" / "tracert", "printf beside");
    WriteScript(root_.path() / "path" / "tracert", "printf path");
    WriteScript(root_.path() / "current" / "tracert", "printf current");
    savedCurrent_ = fs::current_path();
    const char* path = getenv("PATH");
    if (path != nullptr) savedPath_ = path;
  }
  void TearDown() override {
    fs::current_path(savedCurrent_);
    if (savedPath_) setenv("PATH", savedPath_->c_str(), 1);
  }

  // What the probe's child printed, and the probe's error number when it started none.
  std::string ProbeReport() {
    fs::current_path(root_.path() / "current");
    setenv("PATH", (".:" + (root_.path() / "path").string() + "::current").c_str(), 1);
    const ChildRun run = RunChild(Quoted((root_.path() / "own" / "program_lookup_probe").string()));
    fs::current_path(savedCurrent_);
    EXPECT_TRUE(run.started) << run.error;
    return run.output;
  }

  TempDir root_;
  fs::path savedCurrent_;
  std::optional<std::string> savedPath_;
};

TEST_F(ProgramLookup, BesideTheProgramThenPathNeverTheCurrentDirectory) {
  EXPECT_EQ(ProbeReport(), "beside|0");
  fs::remove(root_.path() / "own" / "tracert");
  EXPECT_EQ(ProbeReport(), "path|0");
  fs::remove(root_.path() / "path" / "tracert");
  EXPECT_EQ(ProbeReport(), "|2");
}

// --- Reading -----------------------------------------------------------------------------------

std::atomic<int> alarms{0};
void CountAlarm(int) { ++alarms; }

// SIGALRM every 5 ms without SA_RESTART, so that a waiting call is interrupted again and again;
// the timer and the old handler are put back at the end of the scope.
class Alarms {
 public:
  Alarms() {
    struct sigaction action {};
    action.sa_handler = CountAlarm;  // no SA_RESTART: the waiting call is interrupted
    sigemptyset(&action.sa_mask);
    ready_ = sigaction(SIGALRM, &action, &saved_) == 0;
    alarms = 0;
    itimerval timer{};
    timer.it_value.tv_usec = 5000;
    timer.it_interval.tv_usec = 5000;
    ready_ = ready_ && setitimer(ITIMER_REAL, &timer, nullptr) == 0;
  }
  ~Alarms() {
    itimerval none{};
    setitimer(ITIMER_REAL, &none, nullptr);
    sigaction(SIGALRM, &saved_, nullptr);
  }
  Alarms(const Alarms&) = delete;
  Alarms& operator=(const Alarms&) = delete;
  bool Ready() const { return ready_; }

  // A thread that must not take the alarms: it starts with SIGALRM blocked.
  template <typename Body>
  static std::thread Unalarmed(Body body) {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    return thread;
  }

 private:
  struct sigaction saved_ {};
  bool ready_ = false;
};

TEST(ReadFile, WaitsForOutputAndRetriesInterruptedReads) {
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));

  char buffer[16];
  std::size_t count = 0;
  bool read = false;
  {
    // The alarms count from 0 before the writer looks at them.
    Alarms interrupting;
    ASSERT_TRUE(interrupting.Ready());
    std::thread writer = Alarms::Unalarmed([&] {
      while (alarms < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(write(static_cast<int>(writeEnd), "late", 4), 4);
    });
    read = platform::ReadFile(readEnd, buffer, sizeof buffer, &count);
    writer.join();
  }

  EXPECT_TRUE(read);
  EXPECT_EQ(std::string(buffer, count), "late");
  EXPECT_GE(alarms.load(), 3);

  // The end of the output is a failed read with no bytes.
  platform::CloseHandle(writeEnd);
  count = 9;
  EXPECT_FALSE(platform::ReadFile(readEnd, buffer, sizeof buffer, &count));
  EXPECT_EQ(count, 0u);
  platform::CloseHandle(readEnd);
}

TEST(ReadFile, TakesAtMostWhatWasAskedFor) {
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
  const std::string data(3000, 'z');
  ASSERT_EQ(write(static_cast<int>(writeEnd), data.data(), data.size()), 3000);
  platform::CloseHandle(writeEnd);
  char buffer[1024];
  std::size_t count = 0;
  std::vector<std::size_t> counts;
  while (platform::ReadFile(readEnd, buffer, sizeof buffer, &count)) counts.push_back(count);
  EXPECT_EQ(counts, (std::vector<std::size_t>{1024, 1024, 952}));
  platform::CloseHandle(readEnd);
}

TEST(ReadFile, NullOrClosedHandleFails) {
  char buffer[4];
  std::size_t count = 3;
  EXPECT_FALSE(platform::ReadFile(0, buffer, sizeof buffer, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(platform::ReadFile(1000, buffer, sizeof buffer, &count));
  EXPECT_EQ(platform::LastError(), EBADF);
}

// --- Waiting for output ------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The wait is true exactly when a read would return at once, and reads nothing itself.
TEST(WaitForOutput, TrueOnceAReadWouldNotWaitFalseAfterTheTime) {
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));

  testing_support::ExpectWaitFollowsThePipe(readEnd, writeEnd, 30, [&] {
    EXPECT_EQ(write(static_cast<int>(writeEnd), "abc", 3), 3);
  });
  platform::CloseHandle(readEnd);

  // No pipe at all: the read reports it.
  EXPECT_TRUE(platform::WaitForOutput(0, 60000));
  EXPECT_TRUE(platform::WaitForOutput(readEnd, 60000)) << "a closed descriptor";
}

// Signals interrupt the wait but neither end it early nor pass for output: the runner would then
// block in a read that the window cannot interrupt.
TEST(WaitForOutput, InterruptionsNeitherEndTheWaitNorPassForOutput) {
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
  bool ready = true;
  std::chrono::milliseconds waited{};
  {
    Alarms interrupting;
    ASSERT_TRUE(interrupting.Ready());
    const Clock::time_point start = Clock::now();
    ready = platform::WaitForOutput(readEnd, 100);
    waited = Since(start);
  }
  EXPECT_FALSE(ready);
  EXPECT_GE(waited.count(), 99);
  EXPECT_GE(alarms.load(), 3);
  platform::CloseHandle(writeEnd);
  platform::CloseHandle(readEnd);
}

// --- Ending and releasing the child ------------------------------------------------------------

// The child's state without reaping it: 'R' running, 'K' killed by SIGKILL, 'E' exited, '-' gone.
char ChildState(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return '-';
  if (info.si_pid == 0) return 'R';
  if (info.si_code == CLD_KILLED && info.si_status == SIGKILL) return 'K';
  return info.si_code == CLD_EXITED ? 'E' : '?';
}

struct Started {
  platform::Handle readEnd = 0;
  platform::ProcessInformation info;
};

Started StartFake(const char* scenario) {
  Started started;
  platform::Handle writeEnd = 0;
  EXPECT_TRUE(platform::CreatePipe(&started.readEnd, &writeEnd));
  EXPECT_TRUE(platform::CreateProcess(
      Quoted(FakesDirectory() + "/fake_tracert") + u" -d " + text::FromAscii(scenario), writeEnd,
      &started.info));
  platform::CloseHandle(writeEnd);
  return started;
}

TEST(TerminateProcess, EndsARunningChildWhichStaysUnreapedUntilItsHandleCloses) {
  Started child = StartFake("forever");
  const pid_t pid = static_cast<pid_t>(child.info.processId);
  EXPECT_EQ(child.info.process, -static_cast<platform::Handle>(pid));
  EXPECT_EQ(ChildState(pid), 'R');

  char buffer[1024];
  std::size_t count = 0;
  ASSERT_TRUE(platform::ReadFile(child.readEnd, buffer, sizeof buffer, &count));
  EXPECT_EQ(std::string(buffer, count), "Tracing route to 203.0.113.7 over a maximum of 30 hops\r\n");

  const platform::Handle process = platform::OpenProcess(child.info.processId);
  ASSERT_NE(process, 0);
  EXPECT_TRUE(platform::TerminateProcess(process, 0));
  platform::CloseHandle(process);
  // Killed: its output ends at once instead of after its 20 s give-up.
  EXPECT_EQ(ReadAll(child.readEnd), "");
  // Its descriptors close a moment before it can be waited for; wait without reaping.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  // Closing the handle from OpenProcess did not reap it: the id stays taken.
  EXPECT_EQ(ChildState(pid), 'K');

  platform::CloseHandle(child.info.process);
  EXPECT_EQ(ChildState(pid), '-');
  platform::CloseHandle(child.readEnd);
  EXPECT_TRUE(NoChildLeft());
}

TEST(TerminateProcess, AnExitedChildIsHarmlessToTerminateAndIsReapedOnClose) {
  Started child = StartFake("nothing");
  const pid_t pid = static_cast<pid_t>(child.info.processId);
  EXPECT_EQ(ReadAll(child.readEnd), "");
  // The end of the output does not mean the child is reaped; wait for its exit without reaping.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(ChildState(pid), 'E');

  const platform::Handle process = platform::OpenProcess(child.info.processId);
  ASSERT_NE(process, 0);
  EXPECT_TRUE(platform::TerminateProcess(process, 0));  // a zombie takes the signal harmlessly
  platform::CloseHandle(process);
  EXPECT_EQ(ChildState(pid), 'E');

  platform::CloseHandle(child.info.process);
  EXPECT_EQ(ChildState(pid), '-');
  platform::CloseHandle(child.readEnd);
  EXPECT_TRUE(NoChildLeft());
}

// --- The child's process group and its tie to the program ---------------------------------------

using namespace std::chrono_literals;
using testing_support::AllEnd;
using testing_support::RecordedPids;
using testing_support::Running;

// Terminates the child by its id and lets go of every handle, as the runner does.
void EndAndRelease(Started& child) {
  const platform::Handle process = platform::OpenProcess(child.info.processId);
  platform::TerminateProcess(process, 0);
  platform::CloseHandle(process);
  platform::CloseHandle(child.info.process);
  platform::CloseHandle(child.readEnd);
}

bool BecomesKilled(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (ChildState(pid) != 'K' && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  return ChildState(pid) == 'K';
}

// The fake "grandchild" started as the runner starts it: the child and the silent helper it
// started, both running.
struct Family {
  Started child;
  std::vector<pid_t> pids;  // the child's, then its helper's
};

Family StartFamily(const RecordedPids& recorded) {
  const std::size_t before = recorded.Read().size();
  Family family;
  family.child = StartFake("grandchild");
  const std::vector<pid_t> pids = recorded.WaitFor(before + 2);
  if (pids.size() == before + 2) family.pids.assign(pids.begin() + before, pids.end());
  EXPECT_EQ(family.pids.size(), 2u) << "the fake's helper did not start";
  for (const pid_t pid : family.pids) EXPECT_TRUE(Running(pid)) << pid;
  return family;
}

TEST(CreateProcess, ChildLeadsAProcessGroupThatHoldsWhatItStarts) {
  RecordedPids recorded;
  Family family = StartFamily(recorded);
  ASSERT_EQ(family.pids.size(), 2u);
  const pid_t pid = static_cast<pid_t>(family.child.info.processId);
  EXPECT_EQ(family.pids[0], pid);
  EXPECT_EQ(getpgid(pid), pid);
  EXPECT_NE(getpgid(pid), getpgrp());
  EXPECT_EQ(getpgid(family.pids[1]), pid) << "the helper stays in the child's group";
  EndAndRelease(family.child);
  EXPECT_TRUE(NoChildLeft());
}

TEST(TerminateProcess, EndsEverythingInTheChildsGroup) {
  RecordedPids recorded;
  Family family = StartFamily(recorded);
  ASSERT_EQ(family.pids.size(), 2u);
  Started& child = family.child;
  const std::vector<pid_t>& pids = family.pids;
  const pid_t pid = static_cast<pid_t>(child.info.processId);

  const platform::Handle process = platform::OpenProcess(child.info.processId);
  ASSERT_NE(process, 0);
  EXPECT_TRUE(platform::TerminateProcess(process, 0));
  platform::CloseHandle(process);
  EXPECT_TRUE(AllEnd(pids, 2s)) << "the helper outlived the child";
  EXPECT_EQ(ChildState(pid), 'K');
  // The helper held the output too: the output ends only once both are gone (else the read
  // waits for the helper's own give-up line).
  EXPECT_THAT(ReadAll(child.readEnd), testing::Not(testing::HasSubstr("NOT KILLED")));

  platform::CloseHandle(child.info.process);
  platform::CloseHandle(child.readEnd);
  EXPECT_TRUE(NoChildLeft());
}

TEST(TerminateProcess, AProcessNotStartedHereIsEndedAloneNotWithItsGroup) {
  RecordedPids recorded;
  const std::string fake = FakesDirectory() + "/fake_tracert";
  // A group leader of someone else's, with a helper in its group.
  const pid_t leader = fork();
  if (leader == 0) {
    setpgid(0, 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(fake.c_str(), fake.c_str(), "-d", "grandchild", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(leader, 0);
  const std::vector<pid_t> pids = recorded.WaitFor(2);
  ASSERT_EQ(pids.size(), 2u);

  const platform::Handle process = platform::OpenProcess(static_cast<std::uint32_t>(leader));
  ASSERT_NE(process, 0);
  EXPECT_TRUE(platform::TerminateProcess(process, 0));
  platform::CloseHandle(process);
  EXPECT_TRUE(AllEnd({leader}, 2s));
  EXPECT_TRUE(Running(pids[1])) << "a group that is not ours was signalled";

  kill(-leader, SIGKILL);
  waitpid(leader, nullptr, 0);
  EXPECT_TRUE(AllEnd(pids, 2s));
}

TEST(CreateProcess, ChildEndsWithTheThreadThatStartedIt) {
  // The parent-death signal follows the thread that made the child: a thread that ends stands in
  // for a program that dies, even of SIGKILL.
  Started child;
  std::thread([&child] { child = StartFake("forever"); }).join();
  const pid_t pid = static_cast<pid_t>(child.info.processId);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(BecomesKilled(pid)) << "state " << ChildState(pid);
  platform::CloseHandle(child.info.process);
  platform::CloseHandle(child.readEnd);
  EXPECT_TRUE(NoChildLeft());
}

TEST(EndAllChildren, EndsEveryUnreleasedChildWithWhatItStarted) {
  RecordedPids recorded;
  Family first = StartFamily(recorded);
  Family second = StartFamily(recorded);
  const std::vector<pid_t> pids = recorded.Read();
  ASSERT_EQ(pids.size(), 4u);

  platform::posix::EndAllChildren();
  EXPECT_TRUE(AllEnd(pids, 2s));
  EXPECT_EQ(ChildState(static_cast<pid_t>(first.child.info.processId)), 'K');
  EXPECT_EQ(ChildState(static_cast<pid_t>(second.child.info.processId)), 'K');
  EndAndRelease(first.child);
  EndAndRelease(second.child);
  EXPECT_TRUE(NoChildLeft());
}

class EndRequestTest : public testing::TestWithParam<int> {};

TEST_P(EndRequestTest, EndsTheChildrensGroupsAtOnceThenWakesTheEventLoop) {
  const int signal = GetParam();
  RecordedPids recorded;
  Family family = StartFamily(recorded);
  ASSERT_EQ(family.pids.size(), 2u);

  const int fd = platform::posix::WatchEndRequests();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::posix::WatchEndRequests(), fd) << "one descriptor, however often asked";
  char request = 0;
  EXPECT_EQ(read(fd, &request, 1), -1) << "nothing to read before a request";

  ASSERT_EQ(raise(signal), 0);
  EXPECT_TRUE(AllEnd(family.pids, 2s));
  EXPECT_EQ(ChildState(static_cast<pid_t>(family.child.info.processId)), 'K');
  EXPECT_EQ(read(fd, &request, 1), 1);
  struct sigaction now {};
  ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "the same signal again ends the program outright";
  EndAndRelease(family.child);
  EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndRequestTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(OpenProcess, RefusesIdsThatNameNoSingleProcess) {
  for (const std::uint32_t id : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(platform::OpenProcess(id), 0) << id;
  }
  // An id that no process has (beyond the kernel's limit).
  EXPECT_EQ(platform::OpenProcess(0x7FFFFFFFu), 0);
  EXPECT_EQ(platform::LastError(), ESRCH);
}

TEST(CloseHandle, NullHandleAndForeignProcessAreLeftAlone) {
  platform::CloseHandle(0);
  // A handle to a process that is not our child (our own process) releases nothing.
  const platform::Handle self = platform::OpenProcess(static_cast<std::uint32_t>(getpid()));
  ASSERT_NE(self, 0);
  platform::CloseHandle(self);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
