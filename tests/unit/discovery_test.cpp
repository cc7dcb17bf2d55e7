// Discovery of the database file and the registry readers, row by row of their outcomes.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "location/discovery.h"
#include "location/registry_readers.h"
#include "platform/ansi_code_page.h"
#include "platform/files.h"
#include "tests/support/database_image.h"
#include "tests/support/fake_registry.h"

namespace {

using location::RegistryValue;
using testing_support::FakeRegistry;
using testing_support::TempDirectory;

// The fake registry takes narrow strings, while the calls under test pass the same path as UTF-16.
// The two spellings must agree, or the key counts as missing.
constexpr const char* kKey = "SOFTWARE\\TENCENT\\QQ";
constexpr std::int32_t kAccessDenied = 5;

// Restores DatabasePath after a test that runs discovery.
class Discovery : public ::testing::Test {
 protected:
  // DatabasePath is shared by the whole process, so a path left by one test would be seen by the
  // next.
  void TearDown() override { location::DatabasePath = saved_; }
  // Filled when the fixture is constructed, which happens anew for each test and before its body
  // runs.
  text::Text saved_ = location::DatabasePath;
  // Starts out empty for each test, so the file beside the program is missing unless the test puts
  // one there.
  TempDirectory programDirectory_;
};

// Writes the lowest byte first, as a REG_DWORD is stored. Width 2 gives a short value: 261 is
// 0x0105, so the bytes are 05 01.
std::string Dword(std::uint32_t v, std::size_t width = 4) {
  std::string bytes;
  for (std::size_t k = 0; k < width; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  return bytes;
}

// One registry state with its three views: the bare query, the reading function and the whole
// discovery. EveryOutcomeRow runs script afresh for each, so it must not depend on having run
// before.
struct Row {
  const char* situation;
  std::function<void(FakeRegistry&)> script;
  std::int32_t status;          // of QueryRegistryValue on the opened key (or on 0)
  RegistryValue queryLeaves;    // what the query leaves in a variable that held "old"
  RegistryValue read;           // what ReadRegistryValue returns
  // The path discovery settles on with no file beside the program. It is a candidate and is set
  // even when nothing exists there.
  const char16_t* databasePath;
};

// A value the code under test would not produce by itself. Finding it after a query shows that the
// variable was not written, which differs from {}, an unset value.
const RegistryValue kOld = text::Text(u"old");

std::vector<Row> Rows() {
  // The NUL is appended as a character because it is part of the stored data and counts in its
  // size.
  const std::string sz = std::string("D:\\QQ\\") + '\0';
  // The status alone does not tell whether a value was stored: a string of size 0 succeeds and
  // leaves the old value, which reading turns into unset. A string whose second query fails leaves
  // the variable unset, but a failed number leaves it alone. Types other than REG_SZ and REG_DWORD
  // give -1. Wherever reading gives unset, the path is the bare file name.
  return {
      {"key missing", [](FakeRegistry&) {}, platform::kErrorInvalidHandle, kOld, {}, u"qqwry.dat"},
      {"value missing", [](FakeRegistry& r) { r.AddKey(kKey); }, platform::kErrorFileNotFound,
       kOld, {}, u"qqwry.dat"},
      {"REG_SZ, read",
       [sz](FakeRegistry& r) { r.SetValue(kKey, "Install", {platform::kRegSz, sz}); }, 0,
       text::Text(u"D:\\QQ\\"), text::Text(u"D:\\QQ\\"), u"D:\\QQ\\qqwry.dat"},
      {"REG_SZ without the trailing separator",
       [](FakeRegistry& r) {
         // Discovery joins the value and the file name as they stand, so without the trailing
         // separator the result is D:\QQqqwry.dat.
         r.SetValue(kKey, "Install", {platform::kRegSz, std::string("D:\\QQ") + '\0'});
       },
       0, text::Text(u"D:\\QQ"), text::Text(u"D:\\QQ"), u"D:\\QQqqwry.dat"},
      {"REG_SZ stored without its NUL",
       [](FakeRegistry& r) { r.SetValue(kKey, "Install", {platform::kRegSz, "/opt/qq/"}); }, 0,
       text::Text(u"/opt/qq/"), text::Text(u"/opt/qq/"), u"/opt/qq/qqwry.dat"},
      {"REG_SZ, second query fails",
       [sz](FakeRegistry& r) {
         r.SetValue(kKey, "Install", {platform::kRegSz, sz});
         // The first query asks for the size and the second for the data, so failing number 2
         // strikes after the string's length is already known.
         r.FailQuery(2, kAccessDenied);
       },
       kAccessDenied, {}, {}, u"qqwry.dat"},
      {"REG_SZ grown between the queries",
       [sz](FakeRegistry& r) {
         r.SetValue(kKey, "Install", {platform::kRegSz, sz});
         // Stands in for a value that another program lengthened after its size was asked: the
         // buffer is then too small and the call reports more data.
         r.FailQuery(2, testing_support::kErrorMoreData);
       },
       testing_support::kErrorMoreData, {}, {}, u"qqwry.dat"},
      {"REG_SZ with data size 0",
       [](FakeRegistry& r) { r.SetValue(kKey, "Install", {platform::kRegSz, ""}); }, 0, kOld, {},
       u"qqwry.dat"},
      {"REG_DWORD, read",
       [](FakeRegistry& r) { r.SetValue(kKey, "Install", {platform::kRegDword, Dword(5)}); }, 0,
       std::int32_t{5}, std::int32_t{5}, u"5qqwry.dat"},
      {"REG_DWORD, negative",
       [](FakeRegistry& r) {
         // The bits are read as signed: 0xFFFFFFF9 is 2^32 - 7 and comes out as -7.
         r.SetValue(kKey, "Install", {platform::kRegDword, Dword(0xFFFFFFF9u)});
       },
       0, std::int32_t{-7}, std::int32_t{-7}, u"-7qqwry.dat"},
      {"short REG_DWORD fills the low bytes",
       [](FakeRegistry& r) { r.SetValue(kKey, "Install", {platform::kRegDword, Dword(261, 2)}); },
       0, std::int32_t{261}, std::int32_t{261}, u"261qqwry.dat"},
      {"REG_DWORD, second query fails",
       [](FakeRegistry& r) {
         r.SetValue(kKey, "Install", {platform::kRegDword, Dword(5)});
         r.FailQuery(2, kAccessDenied);
       },
       kAccessDenied, kOld, {}, u"qqwry.dat"},
      {"REG_DWORD longer than 4 bytes is refused, not overrun",
       [](FakeRegistry& r) {
         // Six bytes for a variable of four. The call has to fail and leave the old value, not
         // write past the variable.
         r.SetValue(kKey, "Install", {platform::kRegDword, Dword(5) + "\x01\x02"});
       },
       testing_support::kErrorMoreData, kOld, {}, u"qqwry.dat"},
      {"REG_EXPAND_SZ",
       [sz](FakeRegistry& r) { r.SetValue(kKey, "Install", {testing_support::kRegExpandSz, sz}); }, -1,
       kOld, {}, u"qqwry.dat"},
      {"REG_BINARY",
       [](FakeRegistry& r) { r.SetValue(kKey, "Install", {3, "\x01\x02"}); }, -1, kOld, {},
       u"qqwry.dat"},
  };
}

TEST_F(Discovery, EveryOutcomeRow) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.situation);
    {
      // Each block scripts a registry of its own, because FailQuery goes by the number of the
      // query and earlier blocks would have used up the count.
      FakeRegistry registry;
      row.script(registry);
      platform::RegistryKey key = 0;
      // The result is not checked on purpose: for a missing key the handle stays 0, and the query
      // on it gives the invalid-handle status of the first row.
      registry.OpenKey(platform::kHkeyLocalMachine, kKey, &key);
      RegistryValue value = kOld;
      EXPECT_EQ(location::QueryRegistryValue(registry, key, u"Install", value), row.status);
      EXPECT_EQ(value, row.queryLeaves);
    }
    {
      FakeRegistry registry;
      row.script(registry);
      EXPECT_EQ(location::ReadRegistryValue(registry, platform::kHkeyLocalMachine,
                                            u"SOFTWARE\\TENCENT\\QQ", u"Install"),
                row.read);
    }
    {
      FakeRegistry registry;
      row.script(registry);
      location::DiscoverDatabasePath(registry, programDirectory_.path().u16string());
      EXPECT_EQ(location::DatabasePath, row.databasePath);
    }
  }
}

TEST_F(Discovery, CallsTheRegistryAsTheWindowsFunctionsExpect) {
  FakeRegistry registry;
  // Five characters and the NUL make the 6 bytes expected of the second query.
  registry.SetValue(kKey, "Install", {platform::kRegSz, std::string("C:\\Q\\") + '\0'});
  location::ReadRegistryValue(registry, platform::kHkeyLocalMachine, u"SOFTWARE\\TENCENT\\QQ",
                              u"Install");
  ASSERT_EQ(registry.opened, std::vector<std::string>{kKey});
  // The size is asked with no buffer and size 0, then the data with a buffer of exactly the size
  // reported.
  ASSERT_EQ(registry.queries.size(), 2u);
  const auto& size = registry.queries[0];
  EXPECT_EQ(size.key, FakeRegistry::kOpenedKey);
  EXPECT_EQ(size.name, "Install");
  EXPECT_EQ(size.typeIn, 0u);
  EXPECT_TRUE(size.dataNull);
  EXPECT_EQ(size.sizeIn, 0u);
  EXPECT_FALSE(registry.queries[1].dataNull);
  EXPECT_EQ(registry.queries[1].sizeIn, 6u);  // the data size the first query reported
  // Comparing the whole list checks that the handle is closed once, and not only that it is
  // closed.
  EXPECT_EQ(registry.closed, std::vector<platform::RegistryKey>{FakeRegistry::kOpenedKey});
}

// A failed open does not end the reading early. The query and the close still run on handle 0, and
// the query's failure makes the value unset.
TEST_F(Discovery, MissingKeyStillClosesHandleZero) {
  FakeRegistry registry;
  EXPECT_EQ(location::ReadRegistryValue(registry, platform::kHkeyLocalMachine, u"SOFTWARE\\X",
                                        u"Install"),
            RegistryValue{});
  // Only the size query is made; once it has failed, none follows for the data.
  ASSERT_EQ(registry.queries.size(), 1u);
  EXPECT_EQ(registry.queries[0].key, 0u);
  EXPECT_EQ(registry.closed, std::vector<platform::RegistryKey>{0});
}

TEST_F(Discovery, MultiByteTextComesBackWholeWithoutItsNul) {
  // Two-byte characters in whatever the code page is: the value is exactly the bytes before
  // the NUL, decoded.
  const std::string bytes = "D:\\\xD6\xD0\xCE\xC4\\";
  FakeRegistry registry;
  registry.SetValue(kKey, "Install", {platform::kRegSz, bytes + '\0'});
  const RegistryValue value = location::ReadRegistryValue(
      registry, platform::kHkeyLocalMachine, u"SOFTWARE\\TENCENT\\QQ", u"Install");
  // Has to be an ASSERT, since std::get below throws if the value is not text.
  ASSERT_TRUE(std::holds_alternative<text::Text>(value));
  // Decoding the same bytes with AnsiToText gives the expected text on any system code page, so no
  // fixed characters are written here.
  EXPECT_EQ(std::get<text::Text>(value), platform::AnsiToText(bytes));
  EXPECT_EQ(std::get<text::Text>(value).find(u'\0'), text::Text::npos);
}

TEST_F(Discovery, FileBesideTheProgramWinsAndTheRegistryIsNotRead) {
  programDirectory_.Write("qqwry.dat", "any bytes");
  FakeRegistry registry;
  registry.SetValue(kKey, "Install", {platform::kRegSz, std::string("D:\\QQ\\") + '\0'});
  const text::Text directory = programDirectory_.path().u16string();
  location::DiscoverDatabasePath(registry, directory);
  // The separator is the platform's own, as the program directory comes without one at its end.
  EXPECT_EQ(location::DatabasePath,
            directory + text::Text(platform::DirectorySeparator()) + u"qqwry.dat");
  // A registry that was read and then ignored would give the same path, so the untouched lists are
  // what proves the order of the search.
  EXPECT_TRUE(registry.opened.empty());
  EXPECT_TRUE(registry.queries.empty());
}

TEST_F(Discovery, DirectoryBesideTheProgramCountsAsMissing) {
  // A test for mere existence would accept this directory and settle on a path that cannot be read
  // as a database.
  std::filesystem::create_directory(programDirectory_.path() / "qqwry.dat");
  FakeRegistry registry;
  registry.SetValue(kKey, "Install", {platform::kRegSz, std::string("D:\\QQ\\") + '\0'});
  location::DiscoverDatabasePath(registry, programDirectory_.path().u16string());
  EXPECT_EQ(location::DatabasePath, u"D:\\QQ\\qqwry.dat");
  EXPECT_EQ(registry.opened.size(), 1u);
}

TEST_F(Discovery, SystemRegistryHasNoMessengerKey) {
  // No registry here (POSIX), and no such key on a clean Windows: unset, and a query on the
  // handle 0 fails with the invalid-handle error.
  platform::RegistryFunctions& registry = platform::SystemRegistry();
  EXPECT_EQ(location::ReadRegistryValue(registry, platform::kHkeyLocalMachine,
                                        u"SOFTWARE\\TENCENT\\QQ", u"Install"),
            RegistryValue{});
  RegistryValue value = kOld;
  EXPECT_EQ(location::QueryRegistryValue(registry, 0, u"Install", value),
            platform::kErrorInvalidHandle);
  EXPECT_EQ(value, kOld);
}

// The whole search over directories the test makes: an installed layout (the program in
// lib/tracert-location, the bundled file under share/tracert-location), the messenger's
// directory and the current directory. Each earlier step wins when its file exists; the bundled
// file only fills the gap, and without it the outcome is what it always was.
TEST_F(Discovery, BundledDatabaseIsTheLastResort) {
  namespace fs = std::filesystem;
  TempDirectory root;
  const fs::path program = root.path() / "lib" / "tracert-location";
  const fs::path share = root.path() / "share" / "tracert-location";
  const fs::path install = root.path() / "qq";
  const fs::path current = root.path() / "current";
  for (const fs::path& directory : {program, share, install, current}) {
    fs::create_directories(directory);
  }
  // Taken relative to the program's directory and tried in this order. From lib/tracert-location
  // the second climbs two levels to the root and down into share.
  const std::vector<text::Text> places = {u"qqwry-world.dat",
                                          u"../../share/tracert-location/qqwry-world.dat"};

  // Bit k stands for files[k]: 1 is the first path, 16 the fifth. The loop below relies on this,
  // so names and paths must be reordered together.
  enum Where { kBeside = 1, kInstall = 2, kCurrent = 4, kBundledBeside = 8, kBundledShare = 16 };
  const fs::path files[] = {program / "qqwry.dat", install / "qqwry.dat", current / "qqwry.dat",
                            program / "qqwry-world.dat", share / "qqwry-world.dat"};
  struct Row {
    const char* situation;
    int present;           // the files that exist
    bool registryNamesQq;  // Install names the messenger's directory
    fs::path expected;     // "qqwry.dat" stands for the relative name
  };
  // Only one candidate of the user's is tried after the file beside the program: the messenger's
  // directory if the registry names one, else the current directory. That is why a file in the
  // current directory loses to the bundled one when the registry is set but its file is missing.
  const Row rows[] = {
      {"nothing anywhere: today's relative name", 0, false, "qqwry.dat"},
      {"nothing, the registry set: today's candidate", 0, true, install / "qqwry.dat"},
      {"beside the program wins over everything", kBeside | kInstall | kCurrent | kBundledBeside |
                                                      kBundledShare,
       true, program / "qqwry.dat"},
      {"the messenger's file wins over the bundled one", kInstall | kBundledBeside, true,
       install / "qqwry.dat"},
      {"the current directory's file wins over the bundled one", kCurrent | kBundledBeside, false,
       "qqwry.dat"},
      {"registry set, its file missing: bundled beside", kCurrent | kBundledBeside, true,
       program / "qqwry-world.dat"},
      {"no file of the user's: bundled beside", kBundledBeside | kBundledShare, false,
       program / "qqwry-world.dat"},
      {"no file of the user's: bundled in the installed layout", kBundledShare, false,
       root.path() / "share" / "tracert-location" / "qqwry-world.dat"},
  };
  const fs::path saved = fs::current_path();
  // Needed because the relative name qqwry.dat is looked up from here. The setting holds for the
  // whole process, so the loop uses EXPECT and not ASSERT, which would return before the old
  // directory is restored.
  fs::current_path(current);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    for (std::size_t k = 0; k < std::size(files); ++k) {
      // For kCurrent | kBundledBeside, 4 + 8 = 12, the files at k = 2 and 3 are written and the
      // other three removed.
      if (row.present & (1 << k)) {
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // discovery looks.
        std::ofstream(files[k]) << "database";
      } else {
        // Clears what an earlier row left; removing a file that is not there is no error.
        fs::remove(files[k]);
      }
    }
    FakeRegistry registry;
    if (row.registryNamesQq) {
      // Joining with an empty name adds the trailing separator, which discovery does not supply
      // itself.
      registry.SetValue(kKey, "Install",
                        {platform::kRegSz, (install / "").string() + std::string(1, '\0')});
    }
    location::DiscoverDatabasePath(registry, program.u16string(), location::IsOrdinaryFile, places);
    // The expected path for share holds no "..", so discovery has to resolve the climb and not
    // just join the strings.
    EXPECT_EQ(location::DatabasePath, row.expected.u16string());
  }
  fs::current_path(saved);
}

TEST_F(Discovery, BundledPlaceThatIsNoOrdinaryFileCountsAsMissing) {
  namespace fs = std::filesystem;
  fs::create_directory(programDirectory_.path() / "qqwry-world.dat");
  const fs::path share = programDirectory_.path() / "share.dat";
  std::ofstream(share) << "database";
  FakeRegistry registry;
  // The directory is passed over and the search goes on to the next place. With no registry key
  // the relative qqwry.dat is asked for before the bundled places, so the test needs a current
  // directory without such a file.
  location::DiscoverDatabasePath(registry, programDirectory_.path().u16string(),
                                 location::IsOrdinaryFile, {u"qqwry-world.dat", u"share.dat"});
  EXPECT_EQ(location::DatabasePath, share.u16string());
}

TEST_F(Discovery, TheFileTestAloneDecides) {
  // The seam alone: paths the test names, no file system at all.
  const std::vector<text::Text> places = {u"qqwry-world.dat", u"../data/qqwry-world.dat"};
  // Paths are built from the platform's separator so that the comparisons, which are by exact
  // text, hold on each system.
  const text::Text sep(platform::DirectorySeparator());
  const text::Text program = sep + u"opt" + sep + u"tl" + sep + u"bin";
  const text::Text data = sep + u"opt" + sep + u"tl" + sep + u"data" + sep + u"qqwry-world.dat";
  std::vector<text::Text> asked;
  // Notes each path before answering, and accepts only the last place, so the search has to go
  // through all the steps.
  const auto onlyData = [&](text::TextView path) {
    asked.emplace_back(path);
    return path == data;
  };
  FakeRegistry registry;
  location::DiscoverDatabasePath(registry, program, onlyData, places);
  EXPECT_EQ(location::DatabasePath, data);
  // Beside the program, then the relative name because the registry is empty, then the bundled
  // places in their order. The last is asked with "../data" already resolved against bin.
  const std::vector<text::Text> expectedAsked = {
      program + sep + u"qqwry.dat", u"qqwry.dat", program + sep + u"qqwry-world.dat", data};
  EXPECT_EQ(asked, expectedAsked);
}

// The text is what discovery puts in front of the file name: unset adds nothing, and a number adds
// its decimal digits, which is how a REG_DWORD of 5 leads to 5qqwry.dat.
TEST(RegistryValueText, JoinsAsText) {
  EXPECT_EQ(location::RegistryValueText({}), u"");
  EXPECT_EQ(location::RegistryValueText(text::Text(u"D:\\")), u"D:\\");
  EXPECT_EQ(location::RegistryValueText(std::int32_t{0}), u"0");
  // Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus sign is
  // applied. The smallest value also has no positive counterpart, so a conversion that negates
  // first would overflow.
  EXPECT_EQ(location::RegistryValueText(std::int32_t{-2147483647 - 1}), u"-2147483648");
  EXPECT_EQ(location::RegistryValueText(std::int32_t{2147483647}), u"2147483647");
}

}  // namespace
