// The registry readers and discovery against wine's real registry, written with reg.exe.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "location/discovery.h"
#include "location/location.h"
#include "platform/registry_readers.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/support/database_image.h"
#include "tests/support/location_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::RegistryValue;

// Where the readers' own cases live; the messenger's key is used by the discovery cases only.
constexpr char16_t kTestKey[] = u"SOFTWARE\\TracertLocationTests";
constexpr wchar_t kTestKeyWide[] = L"HKLM\\SOFTWARE\\TracertLocationTests";
constexpr wchar_t kMessengerKeyWide[] = L"HKLM\\SOFTWARE\\TENCENT\\QQ";

// Runs the system's reg.exe with the arguments and gives its exit code.
DWORD Reg(const std::wstring& arguments) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring program = std::wstring(system) + L"\\reg.exe";
  std::wstring line = L"reg.exe " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process)) {
    return 0xFFFFFFFF;
  }
  WaitForSingleObject(process.hProcess, 30000);
  DWORD exitCode = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return exitCode;
}

// A value in the 32-bit view, where the messenger (a 32-bit program) writes it.
void Add32(const wchar_t* key, const wchar_t* name, const wchar_t* type, const std::wstring& data) {
  ASSERT_EQ(Reg(std::wstring(L"add \"") + key + L"\" /v " + name + L" /t " + type + L" /d \"" +
                data + L"\" /f /reg:32"),
            0u)
      << "reg add " << name;
}

// Removing goes through the API in both views: it is only cleaning up, and far quicker.
void Delete(const wchar_t* key) {
  const std::wstring path = std::wstring(key).substr(5);  // without "HKLM\"
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
  }
}

class RegistryReaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Delete(kTestKeyWide);
    // In reg.exe's /d a backslash before the closing quote must itself be escaped.
    Add32(kTestKeyWide, L"Trailing", L"REG_SZ", L"D:\\QQ\\\\");
    Add32(kTestKeyWide, L"Bare", L"REG_SZ", L"D:\\QQ");
    Add32(kTestKeyWide, L"Empty", L"REG_SZ", L"");
    Add32(kTestKeyWide, L"Western", L"REG_SZ", L"D:\\Caf\u00E9\\\\");
    Add32(kTestKeyWide, L"Chinese", L"REG_SZ", L"D:\\\u4E2D\u6587\\\\");
    Add32(kTestKeyWide, L"Five", L"REG_DWORD", L"5");
    Add32(kTestKeyWide, L"AllOnes", L"REG_DWORD", L"0xFFFFFFFF");
    Add32(kTestKeyWide, L"Expand", L"REG_EXPAND_SZ", L"%SystemRoot%\\QQ\\\\");
    // Only in the 64-bit view, where a 64-bit program looks unless told otherwise.
    ASSERT_EQ(Reg(std::wstring(L"add \"") + kTestKeyWide +
                  L"\" /v Only64 /t REG_SZ /d \"C:\\64\\\\\" /f /reg:64"),
              0u);
  }
  static void TearDownTestSuite() { Delete(kTestKeyWide); }
};

RegistryValue Read(const char16_t* name, const char16_t* key = kTestKey) {
  return platform::ReadRegistryValue(platform::SystemRegistry(), platform::kHkeyLocalMachine, key,
                                     name);
}

TEST_F(RegistryReaders, ValuesOfEachTypeFromThe32BitView) {
  const struct {
    const char16_t* name;
    RegistryValue expected;
  } cases[] = {
      {u"Trailing", text::Text(u"D:\\QQ\\")},
      {u"Bare", text::Text(u"D:\\QQ")},
      {u"Empty", text::Text(u"")},
      {u"Five", std::int32_t{5}},
      {u"AllOnes", std::int32_t{-1}},
      {u"Expand", std::monostate{}},  // REG_EXPAND_SZ is not read, though it names a directory
      {u"Missing", std::monostate{}},
      {u"Only64", std::monostate{}},  // the 64-bit view is never read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.name), c.expected) << text::ToUtf8(c.name);
  }
  // Text outside ASCII comes back whole through the ANSI code page (the run script starts this
  // program in a Western and in a Chinese locale), without its terminating NUL.
  if (GetACP() == 1252) {
    EXPECT_EQ(Read(u"Western"), RegistryValue(text::Text(u"D:\\Caf\u00E9\\")));
  }
  if (GetACP() == 936) {
    EXPECT_EQ(Read(u"Chinese"), RegistryValue(text::Text(u"D:\\\u4E2D\u6587\\")));
  }
}

TEST_F(RegistryReaders, MissingKeyGivesUnset) {
  EXPECT_EQ(Read(u"Trailing", u"SOFTWARE\\TracertLocationTests\\Missing"),
            RegistryValue(std::monostate{}));
}

TEST_F(RegistryReaders, QueryStatusesOnAnOpenKey) {
  platform::RegistryFunctions& registry = platform::SystemRegistry();
  platform::RegistryKey key = 0;
  ASSERT_EQ(registry.OpenKey(platform::kHkeyLocalMachine, "SOFTWARE\\TracertLocationTests", &key),
            0);
  ASSERT_NE(key, 0u);
  const struct {
    const char16_t* name;
    std::int32_t status;
    RegistryValue leaves;  // in a variable that held "old"
  } cases[] = {
      {u"Trailing", 0, text::Text(u"D:\\QQ\\")},
      {u"Five", 0, std::int32_t{5}},
      {u"Expand", -1, text::Text(u"old")},
      {u"Missing", platform::kErrorFileNotFound, text::Text(u"old")},
  };
  for (const auto& c : cases) {
    RegistryValue value = text::Text(u"old");
    EXPECT_EQ(platform::QueryRegistryValue(registry, key, c.name, value), c.status)
        << text::ToUtf8(c.name);
    EXPECT_EQ(value, c.leaves) << text::ToUtf8(c.name);
  }
  registry.CloseKey(key);

  RegistryValue value = text::Text(u"old");
  EXPECT_EQ(platform::QueryRegistryValue(registry, 0, u"Trailing", value),
            platform::kErrorInvalidHandle);
  EXPECT_EQ(value, RegistryValue(text::Text(u"old")));
}

// The key is opened for queries: a key opened for writing alone could not be queried, and asking
// for write access is refused to standard users.
TEST_F(RegistryReaders, KeyIsOpenedForQueries) {
  HKEY direct = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TracertLocationTests", 0,
                          KEY_SET_VALUE | KEY_WOW64_32KEY, &direct),
            ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(direct, "Trailing", nullptr, &type, nullptr, &size),
            ERROR_ACCESS_DENIED)
      << "the system checks a key's access, so the next check means something";
  RegCloseKey(direct);

  platform::RegistryFunctions& registry = platform::SystemRegistry();
  platform::RegistryKey key = 0;
  ASSERT_EQ(registry.OpenKey(platform::kHkeyLocalMachine, "SOFTWARE\\TracertLocationTests", &key),
            0);
  std::uint32_t valueType = 0;
  std::uint32_t valueSize = 0;
  EXPECT_EQ(registry.QueryValue(key, "Trailing", &valueType, nullptr, &valueSize), 0);
  EXPECT_EQ(valueType, platform::kRegSz);
  EXPECT_EQ(valueSize, 7u);  // "D:\QQ\" and its NUL
  registry.CloseKey(key);
}

// The qqwry.dat that the program's own discovery settles on.
text::Text SystemQqwry() {
  return location::DiscoverDatabases(location::SystemDiscoveryInputs()).databases.qqwry;
}

// Discovery in this program's own directory, with the messenger's key in the 32-bit view.
class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    beside_ = fs::path(platform::ProgramDirectory()) / "qqwry.dat";
    RemoveBeside();
    Delete(kMessengerKeyWide);
  }
  void TearDown() override {
    RemoveBeside();
    Delete(kMessengerKeyWide);
  }
  void RemoveBeside() {
    SetFileAttributesW(beside_.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ignored;
    fs::remove_all(beside_, ignored);
  }
  fs::path beside_;
};

TEST_F(Discovery, FileBesideTheProgramComesFirst) {
  Add32(kMessengerKeyWide, L"Install", L"REG_SZ", L"D:\\QQ\\\\");
  std::ofstream(beside_, std::ios::binary) << dbbuild::BuildDatabase({});
  EXPECT_EQ(SystemQqwry(),
            platform::ProgramDirectory() + u"\\qqwry.dat");
}

TEST_F(Discovery, RegistryWhenNothingOrdinaryIsBesideTheProgram) {
  Add32(kMessengerKeyWide, L"Install", L"REG_SZ", L"D:\\QQ\\\\");
  EXPECT_EQ(SystemQqwry(),
            u"D:\\QQ\\qqwry.dat");

  std::ofstream(beside_) << "database";
  SetFileAttributesW(beside_.c_str(), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(SystemQqwry(),
            u"D:\\QQ\\qqwry.dat") << "a hidden file counts as missing";

  RemoveBeside();
  fs::create_directory(beside_);
  EXPECT_EQ(SystemQqwry(),
            u"D:\\QQ\\qqwry.dat") << "a directory counts as missing";
}

TEST_F(Discovery, ValueForms) {
  const struct {
    const wchar_t* type;
    const wchar_t* data;
    const char16_t* path;
  } cases[] = {
      {L"REG_SZ", L"D:\\QQ", u"D:\\QQqqwry.dat"},  // no separator is put in between
      {L"REG_DWORD", L"5", u"5qqwry.dat"},
      {L"REG_EXPAND_SZ", L"D:\\QQ\\\\", u"qqwry.dat"},
  };
  for (const auto& c : cases) {
    Delete(kMessengerKeyWide);
    Add32(kMessengerKeyWide, L"Install", c.type, c.data);
    EXPECT_EQ(SystemQqwry(),
              c.path) << text::ToUtf8(c.path);
  }
  Delete(kMessengerKeyWide);
  EXPECT_EQ(SystemQqwry(),
            u"qqwry.dat");
}

// The whole road on Windows: the registry names a directory, and lookups read the file there.
TEST_F(Discovery, LookupsReadTheFileThatTheRegistryNames) {
  testing_support::TempDirectory install;
  dbbuild::Range range{testing_support::AddressNumber("203.0.113.0"),
                       testing_support::AddressNumber("203.0.113.255"), "Documentation",
                       " (TEST-NET-3)"};
  ASSERT_TRUE(dbbuild::WriteDatabase((install.path() / "qqwry.dat").string(), {range}));
  Add32(kMessengerKeyWide, L"Install", L"REG_SZ", install.path().wstring() + L"\\\\");
  const text::Text path = SystemQqwry();
  EXPECT_EQ(path, (install.path() / "qqwry.dat").u16string());
  EXPECT_EQ(location::LookupLocation({path, {}}, u"203.0.113.7"), u"Documentation (TEST-NET-3)");
  EXPECT_EQ(location::LookupLocation({path, {}}, u"198.51.100.1"), u"");
}

}  // namespace
