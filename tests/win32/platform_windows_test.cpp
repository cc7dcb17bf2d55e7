// The Win32 platform layer against the real system under wine: code page, files, command line,
// pipe and child processes.
#include <windows.h>
#include <tlhelp32.h>

#undef CreateProcess

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ansi_code_page.h"
#include "platform/command_line.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/user_language.h"
#include "platform/file_identity.h"
#include "platform/windows/command_line_rules.h"
#include "tests/support/child_run.h"
#include "tests/support/database_image.h"
#include "tests/win32/running_tracerts.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDirectory;

// The platform functions take UTF-16 text, not paths. The path's own separators are kept as they
// are.
text::Text T(const fs::path& path) { return path.u16string(); }

// ---- ANSI code page -------------------------------------------------------------------------

TEST(AnsiCodePage, AsciiAndEmptyPassUnchanged) {
  // These cases run in whichever code page is active, since they use ASCII alone; the cases with
  // other characters are tied to one code page each and skip elsewhere.
  EXPECT_EQ(platform::AnsiToText(""), u"");
  EXPECT_EQ(platform::TextToAnsi(u""), "");
  EXPECT_EQ(platform::AnsiToText("Tracing route to 10.0.0.1\r\n"), u"Tracing route to 10.0.0.1\r\n");
  EXPECT_EQ(platform::TextToAnsi(u"SOFTWARE\\TENCENT\\QQ"), "SOFTWARE\\TENCENT\\QQ");
  // A NUL inside the bytes is a character like any other, not an end.
  EXPECT_EQ(platform::AnsiToText(std::string("a\0b", 3)), text::Text(u"a\0b", 3));
}

// The run script starts this program once in a Western and once in a Chinese locale.
TEST(AnsiCodePage, WesternCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "code page " << GetACP();
  // In code page 1252 the byte E9 is U+00E9 and 80 is the euro sign U+20AC, whose code unit
  // differs from its byte. Merely widening each byte would pass the first and fail the second.
  EXPECT_EQ(platform::AnsiToText("Caf\xE9 \x80"), u"Caf\u00E9 \u20AC");
  EXPECT_EQ(platform::TextToAnsi(u"Caf\u00E9 \u20AC"), "Caf\xE9 \x80");
  // What the code page cannot hold becomes its default character.
  EXPECT_EQ(platform::TextToAnsi(u"\u4E2D-\u0416"), "?-?");
}

TEST(AnsiCodePage, DoubleByteCodePage) {
  if (GetACP() != 936) GTEST_SKIP() << "code page " << GetACP();
  // Each pair of bytes is one character in code page 936: D6 D0 is U+4E2D and B9 FA is U+56FD.
  EXPECT_EQ(platform::AnsiToText("\xD6\xD0\xB9\xFA"), u"\u4E2D\u56FD");
  EXPECT_EQ(platform::TextToAnsi(u"D:\\\u4E2D\u56FD\\"), "D:\\\xD6\xD0\xB9\xFA\\");
  // A lead byte cut off at the end of a read, or followed by a byte that cannot trail it: one
  // U+FFFD for the lead byte, and the rest is decoded on its own.
  EXPECT_EQ(platform::AnsiToText("ab\xD6"), u"ab\uFFFD");
  // The first two bytes form a complete pair, so only the third, a lead byte with nothing after
  // it, is replaced.
  EXPECT_EQ(platform::AnsiToText("\xD6\xD0\xD6"), u"\u4E2D\uFFFD");
  // 0x20 cannot trail a lead byte. It must survive as a blank: swallowing it together with 0x81
  // would lose a character that belongs to the following text.
  EXPECT_EQ(platform::AnsiToText("\x81\x20x"), u"\uFFFD x");
}

// The trace command writes in the console's code page: with no console of its own the program
// reads it in the OEM code page (437 in the Western session: "\x81" is u-umlaut there, and no
// character at all in 1252), and a double-byte one is read whole.
TEST(AnsiCodePage, CommandOutputIsReadInTheOemCodePage) {
  ASSERT_EQ(GetConsoleOutputCP(), 0u) << "the test runs without a console";
  const text::Text timedOut = u"Zeit\u00FCberschreitung der Anforderung.";
  const std::optional<std::string> oem = platform::TextToCodePage(timedOut, GetOEMCP());
  ASSERT_TRUE(oem.has_value());
  EXPECT_EQ(platform::CommandOutputToText(*oem), timedOut);
  if (GetOEMCP() != GetACP()) {
    EXPECT_NE(platform::AnsiToText(*oem), timedOut);
  }
  EXPECT_EQ(platform::CommandOutputToText("Trace complete.\r\n"), u"Trace complete.\r\n");
  if (GetOEMCP() == 936) {
    EXPECT_EQ(platform::CommandOutputToText("\xB8\xFA\xD7\xD9\xCD\xEA\xB3\xC9\xA1\xA3"),
              u"\u8DDF\u8E2A\u5B8C\u6210\u3002");
    EXPECT_EQ(platform::CommandOutputToText("ab\xD6"), u"ab\uFFFD");
  }
}

// Narrow file names are in the system's code page, whichever it is.
TEST(AnsiCodePage, FileNamesInTheSystemsCodePage) {
  // The bytes decode differently in 1252 and 936, so the expectation is taken from the ANSI
  // conversion itself and not spelled out. That makes the test hold in both locales.
  const std::string bytes = "Caf\xE9 \xD6\xD0";
  EXPECT_EQ(platform::FileNameToText(bytes), platform::AnsiToText(bytes));
  EXPECT_EQ(platform::TextToFileName(u"D:\\\u4E2D\u00E9"), platform::TextToAnsi(u"D:\\\u4E2D\u00E9"));
}

// ---- Files ----------------------------------------------------------------------------------

// The UI language as the locale name Windows gives it (wine takes it from LC_ALL: en_US here), and
// no shared folder of MaxMind DB files.
TEST(UserLanguage, TheUserInterfaceLanguagesLocaleName) {
  wchar_t expected[LOCALE_NAME_MAX_LENGTH] = {};
  ASSERT_GT(LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), expected,
                             LOCALE_NAME_MAX_LENGTH, 0),
            1);
  const text::Text language = platform::UserLanguage();
  EXPECT_EQ(language, text::Text(reinterpret_cast<const char16_t*>(expected)));
  EXPECT_EQ(language.find(u'_'), text::Text::npos);
  EXPECT_GE(language.size(), 2u);
  EXPECT_TRUE(platform::SharedLocationFolders().empty());
}

// The same file through two spellings of its path; a copy of it is another file.
TEST(Files, SameFileByVolumeAndIndex) {
  testing_support::TempDirectory directory;
  const auto a = directory.Write("a.dat", "bytes");
  const auto b = directory.Write("b.dat", "bytes");
  text::Text upper = a.u16string();
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  EXPECT_TRUE(platform::SameFile(a.u16string(), upper));  // names are not case-sensitive here
  EXPECT_TRUE(platform::SameFile(a.u16string(), (directory.path() / "." / "a.dat").u16string()));
  EXPECT_FALSE(platform::SameFile(a.u16string(), b.u16string()));
  EXPECT_FALSE(platform::SameFile(a.u16string(), (directory.path() / "none").u16string()));
  const std::vector<text::Text> names = platform::FileNamesIn(directory.path().u16string());
  EXPECT_EQ(names, (std::vector<text::Text>{u"a.dat", u"b.dat"}));
}

TEST(Files, ProgramDirectoryHoldsThisProgram) {
  const text::Text directory = platform::ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  // The directory comes without a trailing backslash, so whoever appends a file name has to put
  // the separator in between.
  EXPECT_NE(directory.back(), u'\\');
  EXPECT_EQ(platform::DirectorySeparator(), u"\\");
  EXPECT_TRUE(fs::is_regular_file(fs::path(directory) / "platform_windows_test.exe"));
  EXPECT_TRUE(fs::is_regular_file(fs::path(directory) / "tracert.exe"));
}

// Lays out one file for each attribute that matters, plus a directory whose name looks like a
// file's, so that the tests can tell a refusal by kind from a refusal by name.
class OrdinaryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("qqwry.dat", "data");
    dir_.Write("readonly.dat", "data");
    SetFileAttributesW((dir_.path() / "readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY);
    dir_.Write("hidden.dat", "data");
    SetFileAttributesW((dir_.path() / "hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
    dir_.Write("system.dat", "data");
    SetFileAttributesW((dir_.path() / "system.dat").c_str(), FILE_ATTRIBUTE_SYSTEM);
    fs::create_directory(dir_.path() / "folder.dat");
  }
  void TearDown() override {
    // DeleteFileW refuses a file with the read-only attribute. It is cleared here because TearDown
    // runs before the fixture's members, the temporary directory among them, are destroyed.
    SetFileAttributesW((dir_.path() / "readonly.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  TempDirectory dir_;
};

TEST_F(OrdinaryFile, OnlyOrdinaryFilesCount) {
  // The expected text is the bare file name when the file counts as ordinary, and empty in every
  // other case, whether the entry is hidden, a directory, missing or a pattern.
  const struct {
    const char* name;
    const char16_t* expected;
  } cases[] = {
      {"qqwry.dat", u"qqwry.dat"},
      {"readonly.dat", u"readonly.dat"},  // read-only is still an ordinary file
      {"hidden.dat", u""},
      {"system.dat", u""},
      {"folder.dat", u""},
      {"missing.dat", u""},
      {"qqwry*", u""},  // no wildcards, though a file matches
      {"qqwry.da?", u""},
      {"*", u""},
  };
  for (const auto& c : cases) {
    // A whole path goes in and only its last component comes back, without the directory.
    EXPECT_EQ(platform::OrdinaryFileName(T(dir_.path() / c.name)), c.expected) << c.name;
  }
  EXPECT_EQ(platform::OrdinaryFileName(u""), u"");
}

TEST_F(OrdinaryFile, LiteralPrefixIsNoWildcard) {
  const text::Text literal = u"\\\\?\\" + T(fs::absolute(dir_.path() / "qqwry.dat"));
  EXPECT_EQ(platform::OrdinaryFileName(literal), u"qqwry.dat");
}

TEST(ReadOnlyFile, ReadsAtOffsetsAndStopsAtTheEnd) {
  TempDirectory dir;
  const fs::path path = dir.Write("data.bin", "0123456789");
  platform::ReadOnlyFile file;
  ASSERT_TRUE(file.Open(T(path)));
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(3, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  // Going back from offset 3 to 0 shows that each read starts at the offset it is given and not
  // where the last one stopped.
  EXPECT_EQ(file.ReadAt(0, buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "01");
  EXPECT_EQ(file.ReadAt(8, buffer, 8), 2u);  // cut short at the end
  EXPECT_EQ(std::string(buffer, 2), "89");
  // Reading exactly at the end, far beyond it or after Close gives the same count of 0. A caller
  // cannot tell these apart by the result.
  EXPECT_EQ(file.ReadAt(10, buffer, 1), 0u);
  EXPECT_EQ(file.ReadAt(1000, buffer, 1), 0u);
  file.Close();
  EXPECT_EQ(file.ReadAt(0, buffer, 1), 0u);
}

TEST(ReadOnlyFile, OtherProgramsMayReplaceTheFileMeanwhile) {
  TempDirectory dir;
  const fs::path path = dir.Write("data.bin", "old");
  platform::ReadOnlyFile file;
  ASSERT_TRUE(file.Open(T(path)));
  // Opening for writing succeeds only if the first handle was opened with write sharing. In turn
  // this handle must share reading, or it would clash with the access the first one already holds.
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
  // This handle does not share deletion, so it has to be closed before the DeleteFileW below,
  // which is meant to test the sharing of the read-only handle alone.
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  // The file is still open for reading at this point. The deletion works only if that handle was
  // opened with delete sharing.
  EXPECT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
}

TEST(ReadOnlyFile, MissingFilesAndDirectoriesDoNotOpen) {
  TempDirectory dir;
  const fs::path path = dir.Write("data.bin", "0123456789");
  platform::ReadOnlyFile file;
  // A failed open leaves nothing open, not even the file opened before it.
  ASSERT_TRUE(file.Open(T(path)));
  EXPECT_FALSE(file.Open(T(dir.path() / "missing.dat")));
  EXPECT_FALSE(file.Open(T(dir.path())));
  EXPECT_FALSE(file.Open(u""));
  char buffer[4] = {};
  // Four bytes would come back if data.bin were still open from the first, successful call. The
  // count of 0 shows that the failed opens let go of it.
  EXPECT_EQ(file.ReadAt(0, buffer, sizeof buffer), 0u);
}

// ---- Command line ---------------------------------------------------------------------------

TEST(CommandLine, ArgumentsStartAfterTheProgramName) {
  // The name ends at the first blank outside quotes, the blanks after it are skipped, and
  // everything further is kept, trailing blanks included. A quote only switches grouping on or
  // off, so text directly after a closing quote still belongs to the name.
  const struct {
    const char16_t* line;
    const char16_t* arguments;
  } cases[] = {
      {u"tracert-location.exe example.org", u"example.org"},
      {u"tracert-location.exe", u""},
      {u"\"C:\\Program Files\\t\\tracert-location.exe\"   10.0.0.1  x ", u"10.0.0.1  x "},
      {u"\"C:\\a b\\tracert-location.exe\"10.0.0.1", u""},  // no blank: still the name
      {u"\"C:\\a b\"\\t.exe 10.0.0.1", u"10.0.0.1"},         // quotes only group
      {u"t.exe\t\"quoted host\"", u"\"quoted host\""},       // the rest stays as typed
      {u"\"unclosed quote host", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::windows::ArgumentsAfterProgramName(c.line), c.arguments)
        << text::ToUtf8(c.line);
  }
}

TEST(CommandLine, ThisProgramsArgumentsComeFromTheRawCommandLine) {
  // The cast is possible because wchar_t has 16 bits on Windows, like char16_t.
  const text::Text expected = platform::windows::ArgumentsAfterProgramName(
      reinterpret_cast<const char16_t*>(GetCommandLineW()));
  // Passing 0 and a null pointer shows that the usual argument count and array play no part here;
  // the text is taken from the system's command line, with quotes and blanks as typed.
  EXPECT_EQ(platform::CommandLineArguments(0, nullptr), expected);
}

// ---- Pipe and child processes ---------------------------------------------------------------

using testing_support::ChildRun;
using testing_support::RunChild;

TEST(Process, ChildWritesIntoThePipeUntilItExits) {
  const ChildRun run = RunChild(u"tracert -d whole.test");
  ASSERT_TRUE(run.started) << run.error;
  EXPECT_NE(run.output.find("Tracing route to whole.test [203.0.113.7]\r\n"), std::string::npos);
  EXPECT_NE(run.output.find("\r\nTrace complete.\r\n"), std::string::npos);
  EXPECT_EQ(run.readError, ERROR_BROKEN_PIPE);
}

TEST(Process, ChildGetsTheCommandLineInTheAnsiCodePage) {
  EXPECT_EQ(RunChild(u"tracert -d echo.test").output, "ARGS[tracert -d echo.test]\r\n");
  if (GetACP() == 1252) {
    EXPECT_EQ(RunChild(u"tracert -d caf\u00E9-\u4E2D echo.test").output,
              "ARGS[tracert -d caf\xE9-? echo.test]\r\n");
  }
}

TEST(Process, ChildHasNoStandardInputOrError) {
  const ChildRun run = RunChild(u"tracert -d handles.test");
  EXPECT_EQ(run.output, "IN[0] ERR[0] OUT[1]\r\n");
}

TEST(Process, ChildThatWritesNothing) {
  const ChildRun run = RunChild(u"tracert -d nothing");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.readError, ERROR_BROKEN_PIPE);
}

TEST(Process, MissingProgramFailsWithFileNotFound) {
  for (const char16_t* line : {u"no-such-program -d 10.0.0.1", u"\"no such program\" x", u"",
                               u"C:\\no\\such\\tracert.exe -d x"}) {
    const ChildRun run = RunChild(line);
    EXPECT_FALSE(run.started) << text::ToUtf8(line);
    EXPECT_EQ(run.error, ERROR_FILE_NOT_FOUND) << text::ToUtf8(line);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.readError, ERROR_BROKEN_PIPE) << "the write end must be closed at once";
  }
}

// Restores the current directory and PATH after a test that changes them.
class ProgramLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t buffer[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, buffer);
    savedDirectory_ = buffer;
    // Asked with no buffer, the function returns the length needed including the terminating NUL.
    // The second call fills the buffer, and the NUL is then dropped, unless PATH is not set and
    // the length was 0.
    const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    savedPath_.resize(length);
    GetEnvironmentVariableW(L"PATH", savedPath_.data(), length);
    if (!savedPath_.empty()) savedPath_.pop_back();
    // A program that exists nowhere but in the planted directory.
    const fs::path fake = fs::path(platform::ProgramDirectory()) / "tracert.exe";
    ASSERT_TRUE(CopyFileW(fake.c_str(), (planted_.path() / "planted.exe").c_str(), FALSE));
  }
  void TearDown() override {
    // The current directory is left first, since Windows does not remove a directory that a
    // process is still using as its current one.
    SetCurrentDirectoryW(savedDirectory_.c_str());
    SetEnvironmentVariableW(L"PATH", savedPath_.c_str());
    const fs::path beside = fs::path(platform::ProgramDirectory()) / "hostname.exe";
    // Runs after every test of the fixture; where no copy was made the call simply fails. A copy
    // left behind would be found in place of the system's program by the first start in
    // ProgramDirectoryBeforeSystemDirectory.
    DeleteFileW(beside.c_str());
  }
  std::wstring savedDirectory_;
  std::wstring savedPath_;
  TempDirectory planted_;
};

TEST_F(ProgramLookup, NeverInTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryW(planted_.path().c_str()));
  const ChildRun run = RunChild(u"planted -d echo.test");
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.error, ERROR_FILE_NOT_FOUND);
  // Named by its full path, the same program runs: only the lookup kept it out.
  EXPECT_EQ(RunChild(u"\"" + T(planted_.path() / "planted.exe") + u"\" -d echo.test").output,
            "ARGS[\"" + (planted_.path() / "planted.exe").string() + "\" -d echo.test]\r\n");
}

TEST_F(ProgramLookup, InPathButNotThroughRelativeEntries) {
  ASSERT_TRUE(SetCurrentDirectoryW(planted_.path().c_str()));
  SetEnvironmentVariableW(L"PATH", (L".;planted;" + savedPath_).c_str());
  EXPECT_FALSE(RunChild(u"planted -d echo.test").started);
  SetEnvironmentVariableW(L"PATH", (savedPath_ + L";" + planted_.path().wstring()).c_str());
  EXPECT_EQ(RunChild(u"planted -d echo.test").output, "ARGS[planted -d echo.test]\r\n");
}

TEST_F(ProgramLookup, ProgramDirectoryBeforeSystemDirectory) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const fs::path systemProgram = fs::path(system) / "hostname.exe";
  ASSERT_TRUE(fs::exists(systemProgram)) << "the system's hostname.exe is the example";
  const ChildRun fromSystem = RunChild(u"hostname -d echo.test");
  ASSERT_TRUE(fromSystem.started) << fromSystem.error;
  EXPECT_EQ(fromSystem.output.rfind("ARGS[", 0), std::string::npos);

  const fs::path beside = fs::path(platform::ProgramDirectory()) / "hostname.exe";
  const fs::path fake = fs::path(platform::ProgramDirectory()) / "tracert.exe";
  ASSERT_TRUE(CopyFileW(fake.c_str(), beside.c_str(), FALSE));
  EXPECT_EQ(RunChild(u"hostname -d echo.test").output, "ARGS[hostname -d echo.test]\r\n");
}

// Looks at direct children only, comparing names without regard to case. A grandchild, such as the
// helper of family.test, would not be found this way.
bool ChildOfOursRunning(const wchar_t* name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is filled in beforehand.
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    found = entry.th32ParentProcessID == GetCurrentProcessId() &&
            _wcsicmp(entry.szExeFile, name) == 0;
  }
  CloseHandle(snapshot);
  return found;
}

TEST(Process, TerminatingByIdEndsTheChildAndItsOutput) {
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
  platform::ProcessInformation info;
  ASSERT_TRUE(platform::CreateProcess(u"tracert -d endless.test", writeEnd, &info));
  platform::CloseHandle(writeEnd);
  EXPECT_NE(info.processId, 0u);
  char buffer[1024];
  std::size_t count = 0;
  // The first read waits until the child has written its header, so the child is certainly running
  // when it is ended below.
  ASSERT_TRUE(platform::ReadFile(readEnd, buffer, sizeof buffer, &count));
  EXPECT_GT(count, 0u);

  // The id still belongs to the child even if it has ended, because info.process is held open and
  // Windows does not reuse an id while a handle to its process exists.
  const platform::Handle process = platform::OpenProcess(info.processId);
  ASSERT_NE(process, 0);
  EXPECT_TRUE(platform::TerminateProcess(process, 0));
  platform::CloseHandle(process);
  // What was written before the end may still be read; then the pipe is broken.
  int reads = 0;
  while (platform::ReadFile(readEnd, buffer, sizeof buffer, &count) && reads < 1000) ++reads;
  // The child writes a line every 100 ms and never stops by itself. The limit on the number of
  // reads turns a child that was not ended into a failure instead of an endless loop.
  EXPECT_LT(reads, 1000);
  // Termination is only requested by the call above and completes later, so the exit code and the
  // process list are looked at after this wait.
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(info.process), 5000), WAIT_OBJECT_0);
  // Starts at a value the child does not return, so that a failed query cannot pass for exit code
  // 0.
  DWORD exitCode = 99;
  GetExitCodeProcess(reinterpret_cast<HANDLE>(info.process), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  platform::CloseHandle(info.process);
  platform::CloseHandle(info.thread);
  platform::CloseHandle(readEnd);
  EXPECT_FALSE(ChildOfOursRunning(L"tracert.exe"));
}

// A child that runs family.test, with its helper started: the two tracert.exe below this program.
struct Family {
  platform::Handle readEnd = 0;
  platform::ProcessInformation info;
  // Filled by StartFamily. The tests rely on the helper being the last entry.
  std::vector<DWORD> processes;
};

Family StartFamily() {
  Family family;
  platform::Handle writeEnd = 0;
  // The fatal ASSERT macros cannot be used in a function that returns a value, so failures here
  // are recorded and the callers check the result.
  EXPECT_TRUE(platform::CreatePipe(&family.readEnd, &writeEnd));
  EXPECT_TRUE(platform::CreateProcess(u"tracert -d family.test", writeEnd, &family.info));
  platform::CloseHandle(writeEnd);
  // The helper appears some time after its parent, so the list is polled every 20 ms for up to 250
  // looks, about five seconds. On a timeout fewer than two entries come back, which the callers
  // assert against.
  for (int look = 0; look < 250 && family.processes.size() < 2; ++look) {
    Sleep(20);
    family.processes = windows_tests::TracertsBelow(GetCurrentProcessId());
  }
  return family;
}

// Everything the child held in the pipe is read; then the pipe is broken.
bool OutputEnds(platform::Handle readEnd) {
  char buffer[1024];
  std::size_t count = 0;
  for (int reads = 0; reads < 1000; ++reads) {
    // A failed read is taken as the end of the output. The limit is on reads, not on time, and
    // covers a child that goes on writing.
    if (!platform::ReadFile(readEnd, buffer, sizeof buffer, &count)) return true;
  }
  return false;
}

TEST(Process, TerminatingTheChildEndsWhatItStartedToo) {
  Family family = StartFamily();
  ASSERT_EQ(family.processes.size(), 2u) << "the fake's helper did not start";
  const platform::Handle process = platform::OpenProcess(family.info.processId);
  ASSERT_NE(process, 0);
  EXPECT_TRUE(platform::TerminateProcess(process, 0));
  platform::CloseHandle(process);
  // The helper has its own process id and was never named in the call, so its end shows that
  // termination reaches the child's descendants. Checking this first, with a time limit, keeps the
  // reading below from waiting on a helper that still holds the pipe.
  EXPECT_TRUE(windows_tests::AllEnd(family.processes, 2000));
  // The helper held the output too: with both gone the output ends.
  EXPECT_TRUE(OutputEnds(family.readEnd));
  platform::CloseHandle(family.info.process);
  platform::CloseHandle(family.info.thread);
  platform::CloseHandle(family.readEnd);
}

TEST(Process, LettingGoOfTheChildEndsWhatItLeftRunning) {
  Family family = StartFamily();
  ASSERT_EQ(family.processes.size(), 2u) << "the fake's helper did not start";
  // The child ends by other means, its helper runs on, until the child's handle is closed.
  ASSERT_TRUE(TerminateProcess(reinterpret_cast<HANDLE>(family.info.process), 0));
  ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(family.info.process), 5000),
            WAIT_OBJECT_0);
  // The child itself has ended, so only the last entry, the helper, can still be running.
  const std::vector<DWORD> helper = {family.processes.back()};
  // A false result is wanted here: the helper outlives 300 ms. Without this check the end seen
  // later could have come from the termination above and not from closing the handle.
  EXPECT_FALSE(windows_tests::AllEnd(helper, 300)) << "the helper should still run here";
  // This is the step under test. Closing the child's process handle must take the helper along,
  // although the child itself is long gone.
  platform::CloseHandle(family.info.process);
  platform::CloseHandle(family.info.thread);
  EXPECT_TRUE(windows_tests::AllEnd(family.processes, 2000));
  EXPECT_TRUE(OutputEnds(family.readEnd));
  platform::CloseHandle(family.readEnd);
}

// An anonymous pipe cannot be waited on: the wait looks into it between short sleeps, is true
// exactly when a read would return at once, and reads nothing itself.
TEST(Process, WaitForOutputIsTrueOnceAReadWouldNotWait) {
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));

  const std::int32_t readError =
      testing_support::ExpectWaitFollowsThePipe(readEnd, writeEnd, 60, [&] {
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(reinterpret_cast<HANDLE>(writeEnd), "abc", 3, &written, nullptr));
      });
  EXPECT_EQ(readError, ERROR_BROKEN_PIPE);
  platform::CloseHandle(readEnd);
  EXPECT_TRUE(platform::WaitForOutput(0, 60000)) << "no pipe: the read reports it";
}

TEST(Process, NoProcessIdNoHandle) {
  EXPECT_EQ(platform::OpenProcess(0), 0);
  platform::CloseHandle(0);  // does nothing
}

TEST(Process, PipeEndsAreInheritable) {
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
  ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
  // A child can use the write end as its output only if the handle is inheritable. Both ends are
  // created that way, so the read end is checked too.
  for (platform::Handle end : {readEnd, writeEnd}) {
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(end), &flags));
    EXPECT_NE(flags & HANDLE_FLAG_INHERIT, 0u);
  }
  platform::CloseHandle(readEnd);
  platform::CloseHandle(writeEnd);
}

}  // namespace
