// The terminal program on Windows (under wine), started as cmd.exe starts it with its output in a
// pipe: a trace with the database beside it prints the window's list, --help, --version and /?
// answer on standard output, another command line is traced whole, and a missing trace command
// gives the window's message on standard error. The window program answers the same requests in
// a message box without starting a trace.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/database_image.h"
#include "tests/win32/running_tracerts.h"
#include "tools/dbbuild/database_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Ip;

fs::path OwnDirectory() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return fs::path(std::wstring(buffer, length)).parent_path();
}

fs::path BuiltProgram(const wchar_t* name) {
  return fs::weakly_canonical(OwnDirectory() / PROGRAM_FROM_TESTS / name);
}

struct Outcome {
  std::string out;
  std::string err;
  DWORD status = STILL_ACTIVE;
};

std::string ReadAll(HANDLE readEnd) {
  std::string all;
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    all.append(buffer, count);
  }
  return all;
}

// Runs the program with the arguments after its name, standard output and error in pipes;
// whileRunning, when given, runs once the program has started, before its output is read.
Outcome RunProgram(const fs::path& program, const std::wstring& arguments,
                   const std::function<void(const PROCESS_INFORMATION&)>& whileRunning = {},
                   DWORD creationFlags = 0) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  Outcome run;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    return run;
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::wstring line =
      L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      creationFlags, nullptr, nullptr, &startup, &info);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    if (whileRunning) whileRunning(info);
    // Small outputs: standard error is read once standard output has ended.
    run.out = ReadAll(outRead);
    run.err = ReadAll(errRead);
    WaitForSingleObject(info.hProcess, INFINITE);
    GetExitCodeProcess(info.hProcess, &run.status);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return run;
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ReadFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program, the fake tracert.exe and a database in a directory of their own; the fake's runs
// are logged.
class ConsoleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.path() / "tracert-location-cli.exe";
    ASSERT_TRUE(
        CopyFileW(BuiltProgram(L"tracert-location-cli.exe").c_str(), program_.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((OwnDirectory() / "tracert.exe").c_str(),
                          (dir_.path() / "tracert.exe").c_str(), FALSE));
    const std::string database = dbbuild::BuildDatabase(
        {{Ip(192, 168, 1, 0), Ip(192, 168, 1, 255), "Private", "Net"},
         {Ip(198, 51, 100, 0), Ip(198, 51, 100, 255), "DocNet", "Two"},
         {Ip(203, 0, 113, 0), Ip(203, 0, 113, 255), "DocNet", "Three"}});
    ASSERT_FALSE(database.empty());
    dir_.Write("qqwry.dat", database);
    log_ = dir_.path() / "runs.log";
    SetEnvironmentVariableW(L"FAKE_TRACERT_LOG", log_.c_str());
  }
  void TearDown() override { SetEnvironmentVariableW(L"FAKE_TRACERT_LOG", nullptr); }

  testing_support::TempDirectory dir_;
  fs::path program_;
  fs::path log_;
};

std::string Spaces(int n) { return std::string(n, ' '); }

TEST_F(ConsoleProgram, TraceIntoAPipePrintsTheWindowsList) {
  const Outcome run = RunProgram(program_, L"whole.test");
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> expected = {
      "Tracing route to whole.test [203.0.113.7]" + Spaces(15),
      "  1    <1 ms    <1 ms    <1 ms  192.168.1.1 " + Spaces(4) + "PrivateNet",
      "  2     5 ms     4 ms     6 ms  198.51.100.2 " + Spaces(3) + "DocNetTwo",
      "  3     *        *        *     Request timed out." + Spaces(10),
      "  4    12 ms    11 ms    13 ms  203.0.113.7 " + Spaces(4) + "DocNetThree",
      "Trace complete.  203.0.113.7  DocNetThree",
  };
  EXPECT_EQ(Lines(run.out), expected);
  // Each line ends as Windows text does.
  EXPECT_EQ(run.out.find("\n"), run.out.find("\r\n") + 1);
}

TEST_F(ConsoleProgram, HelpAndVersionAnswerWithoutATrace) {
  for (const wchar_t* request : {L"--help", L"/?"}) {
    const Outcome run = RunProgram(program_, request);
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.out.rfind("Usage: tracert-location-cli [--json | --csv] [--mmdb FILE] "
                            "[--asn-mmdb FILE] HOST\r\n",
                            0),
              0u)
        << run.out;
  }
  const Outcome version = RunProgram(program_, L"--version");
  EXPECT_EQ(version.status, 0u);
  EXPECT_EQ(version.out.rfind("tracert-location-cli ", 0), 0u) << version.out;
  EXPECT_EQ(ReadFileText(log_), "") << "a trace was started";
}

TEST_F(ConsoleProgram, AnyOtherCommandLineIsTheHostWhole) {
  const Outcome run = RunProgram(program_, L"--help x");
  EXPECT_EQ(run.status, 0u);
  EXPECT_NE(ReadFileText(log_).find("-d --help x"), std::string::npos) << ReadFileText(log_);
}

TEST_F(ConsoleProgram, MissingTraceCommandGivesTheWindowsMessage) {
  ASSERT_TRUE(DeleteFileW((dir_.path() / "tracert.exe").c_str()));
  const Outcome run = RunProgram(program_, L"whole.test");
  EXPECT_EQ(run.status, 1u);
  EXPECT_EQ(run.err, "CreateProcess failed. Error: 2\r\n");
  EXPECT_EQ(run.out, "");
}

bool WaitUntil(const std::function<bool()>& done);

// Ctrl-Break (Ctrl-C cannot be sent to a process group of its own) during a trace whose command
// says nothing: the trace stops as by the Stop button, the command ends, "Tracert Stop!" is
// printed and the exit code is 130.
TEST_F(ConsoleProgram, CtrlBreakStopsTheTrace) {
  if (GetConsoleWindow() == nullptr && !AllocConsole()) GTEST_SKIP() << "no console to signal";
  bool sent = false;
  DWORD programId = 0;
  const Outcome run = RunProgram(
      program_, L"silent",
      [&](const PROCESS_INFORMATION& info) {
        programId = info.dwProcessId;
        // The fake logs its run first thing: then the trace runs.
        if (!WaitUntil([&] { return !ReadFileText(log_).empty(); })) return;
        sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, info.dwProcessId) != 0;
        if (!sent) TerminateProcess(info.hProcess, 1);
      },
      CREATE_NEW_PROCESS_GROUP);
  if (!sent) GTEST_SKIP() << "this system sends no console control event";
  EXPECT_EQ(run.status, 130u);
  EXPECT_EQ(run.out, "Tracert Stop!\r\n");
  EXPECT_EQ(windows_tests::RunningTracertsOf(programId), 0) << "the trace command was left";
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(30ms);
  }
  return true;
}

#ifdef WINDOW_PROGRAM
// The window program answers in a message box of its own and starts no trace.
TEST_F(ConsoleProgram, WindowProgramAnswersInAMessageBox) {
  const fs::path window = dir_.path() / "tracert-location.exe";
  ASSERT_TRUE(CopyFileW(BuiltProgram(L"tracert-location.exe").c_str(), window.c_str(), FALSE));
  for (const wchar_t* request : {L"--help", L"/?", L"--version"}) {
    std::wstring line = L"\"" + window.wstring() + L"\" " + request;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(window.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info));
    HWND box = nullptr;
    std::wstring shown;
    // The box may be found before its text is in place: wait for both.
    const bool boxShown = WaitUntil([&] {
      box = windows_tests::WindowOfProcess(info.dwProcessId, L"#32770");
      if (box == nullptr) return false;
      wchar_t text[2048] = {};
      DWORD_PTR copied = 0;
      SendMessageTimeoutW(GetDlgItem(box, 0xFFFF), WM_GETTEXT, 2048,
                          reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, &copied);
      shown = text;
      return !shown.empty();
    });
    EXPECT_TRUE(boxShown) << "no message box for "
                          << std::string(request, request + wcslen(request));
    if (boxShown) {
      if (std::wstring(request) == L"--version") {
        EXPECT_EQ(shown.rfind(L"tracert-location ", 0), 0u);
      } else {
        EXPECT_EQ(shown.rfind(L"Usage: tracert-location [HOST]", 0), 0u);
      }
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(info.hProcess, &status);
    EXPECT_EQ(status, 0u);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  EXPECT_EQ(ReadFileText(log_), "") << "a trace was started";
}
#endif

}  // namespace
