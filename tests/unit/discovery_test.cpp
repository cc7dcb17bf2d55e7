// Discovery of the database files and the registry readers, row by row of their outcomes.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "location/discovery.h"
#include "location/location.h"
#include "location/world_store.h"
#include "platform/ansi_code_page.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/registry_readers.h"
#include "tests/support/database_image.h"
#include "tests/support/fake_registry.h"
#include "tools/dbbuild/database_builder.h"

namespace {

using platform::RegistryValue;
using testing_support::FakeRegistry;
using testing_support::TempDirectory;

// The fake registry is scripted and checked with this narrow spelling, while the readers are
// called with the same path as a UTF-16 literal. The two spellings have to stay equal, or rows
// that set a value would turn into rows with a missing key.
constexpr const char* kKey = "SOFTWARE\\TENCENT\\QQ";
constexpr std::int32_t kAccessDenied = 5;

namespace fs = std::filesystem;

const fs::path kFixtures = WORLD_FIXTURES;

// Binary mode keeps Windows from changing line ends inside a database. A file that cannot be
// opened gives an empty string and no error, so a missing fixture shows up only later, as a row
// with the wrong outcome.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The one entry point over the directories a test makes: nothing shared, the bundled file at its
// usual places (or those given), English names.
location::Discovery Discover(platform::RegistryFunctions& registry, const fs::path& program,
                             std::vector<text::Text> bundledPlaces =
                                 location::BundledPlaces(location::kBundledWorldName),
                             std::vector<text::Text> sharedFolders = {}, text::Text mmdb = {},
                             text::Text asnMmdb = {}) {
  location::DiscoveryInputs inputs;
  inputs.registry = &registry;
  inputs.programDirectory = program.u16string();
  inputs.bundledPlaces = std::move(bundledPlaces);
  inputs.sharedFolders = std::move(sharedFolders);
  inputs.mmdb = std::move(mmdb);
  inputs.asnMmdb = std::move(asnMmdb);
  return location::DiscoverDatabases(inputs);
}

// Empty text stands both for no world store and for a store without a City file, so a row expects
// u"" in either case. The raw pointer is borrowed from the result passed in and is not kept after
// the call.
text::Text CityPath(const location::Discovery& found) {
  const location::WorldStore* world = found.databases.world.get();
  return world && world->City() ? world->City()->Path() : text::Text();
}

text::Text AsnPath(const location::Discovery& found) {
  const location::WorldStore* world = found.databases.world.get();
  return world && world->Asn() ? world->Asn()->Path() : text::Text();
}

// Runs the test in the directory given and back in its own at the end.
class StartingDirectory {
 public:
  // The old directory is saved in the initializer, before the body changes it. The current
  // directory belongs to the whole process, so tests using this cannot run side by side in
  // threads. Declare it after the TempDirectory it enters: it is then destroyed first, and the
  // process has left that directory before the TempDirectory object goes.
  explicit StartingDirectory(const fs::path& directory) : saved_(fs::current_path()) {
    fs::current_path(directory);
  }
  // Runs as well when a failed ASSERT returns early from the test, so the next test does not start
  // in a directory that belongs to this one.
  ~StartingDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// GoogleTest makes a new fixture object for each test, so files do not carry over from test to
// test, though the rows of one test do share the directory. Inside these tests the plain name
// Discovery means this class, which is why the result type is spelled location::Discovery.
class Discovery : public ::testing::Test {
 protected:
  TempDirectory programDirectory_;
};

// Writes the lowest byte first, as a REG_DWORD is stored: Dword(261, 2) gives the bytes 05 01,
// since 261 is 1 * 256 + 5. The width may be at most 4, because shifting a 32-bit value by 32 bits
// is undefined.
std::string Dword(std::uint32_t v, std::size_t width = 4) {
  std::string bytes;
  for (std::size_t k = 0; k < width; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  return bytes;
}

struct Row {
  const char* situation;
  std::function<void(FakeRegistry&)> script;
  // 0 is success, and a failed query's error is expected back unchanged. -1 is expected for the
  // two types that are neither REG_SZ nor REG_DWORD. Success does not promise a stored value: the
  // REG_SZ row with data size 0 has status 0 and still leaves the old value.
  std::int32_t status;          // of QueryRegistryValue on the opened key (or on 0)
  RegistryValue queryLeaves;    // what the query leaves in a variable that held "old"
  RegistryValue read;           // what ReadRegistryValue returns
  // The value's text with "qqwry.dat" put straight after it, so the number 5 gives "5qqwry.dat".
  // Where the read gives no value, the relative name alone is left.
  const char16_t* databasePath;
};

// A value no script stores, so a variable the query left alone can be told from one it cleared to
// unset.
const RegistryValue kOld = text::Text(u"old");

std::vector<Row> Rows() {
  // The NUL is added as a char, because a "\0" inside the literal would end the string when it is
  // converted. The scripts capture this string by value, since they run after Rows() has returned.
  const std::string sz = std::string("D:\\QQ\\") + '\0';
  return {
      {"key missing", [](FakeRegistry&) {}, platform::kErrorInvalidHandle, kOld, {}, u"qqwry.dat"},
      {"value missing", [](FakeRegistry& r) { r.AddKey(kKey); }, platform::kErrorFileNotFound,
       kOld, {}, u"qqwry.dat"},
      {"REG_SZ, read",
       [sz](FakeRegistry& r) { r.SetValue(kKey, "Install", {platform::kRegSz, sz}); }, 0,
       text::Text(u"D:\\QQ\\"), text::Text(u"D:\\QQ\\"), u"D:\\QQ\\qqwry.dat"},
      {"REG_SZ without the trailing separator",
       [](FakeRegistry& r) {
         // Directory and file name are joined as plain text and no separator is put between them,
         // so "D:\QQ" becomes "D:\QQqqwry.dat". The row above has the separator in the value
         // itself.
         r.SetValue(kKey, "Install", {platform::kRegSz, std::string("D:\\QQ") + '\0'});
       },
       0, text::Text(u"D:\\QQ"), text::Text(u"D:\\QQ"), u"D:\\QQqqwry.dat"},
      {"REG_SZ stored without its NUL",
       [](FakeRegistry& r) { r.SetValue(kKey, "Install", {platform::kRegSz, "/opt/qq/"}); }, 0,
       text::Text(u"/opt/qq/"), text::Text(u"/opt/qq/"), u"/opt/qq/qqwry.dat"},
      {"REG_SZ, second query fails",
       [sz](FakeRegistry& r) {
         // The first query asks only for type and size and the second fetches the data, so failing
         // number 2 hits the fetch. For a string the variable is expected to be unset by then, not
         // "old" as in the matching REG_DWORD row.
         r.SetValue(kKey, "Install", {platform::kRegSz, sz});
         r.FailQuery(2, kAccessDenied);
       },
       kAccessDenied, {}, {}, u"qqwry.dat"},
      {"REG_SZ grown between the queries",
       [sz](FakeRegistry& r) {
         // Stands for a value that became longer after its size was asked. The second query's
         // error is expected as the final status, and reading gives unset, not a shortened string.
         r.SetValue(kKey, "Install", {platform::kRegSz, sz});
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
         // 0xFFFFFFF9 is 4294967289, and less 4294967296 that is -7: the four bytes are read as a
         // signed number, and the minus sign goes into the path too.
         r.SetValue(kKey, "Install", {platform::kRegDword, Dword(0xFFFFFFF9u)});
       },
       0, std::int32_t{-7}, std::int32_t{-7}, u"-7qqwry.dat"},
      {"short REG_DWORD fills the low bytes",
       [](FakeRegistry& r) { r.SetValue(kKey, "Install", {platform::kRegDword, Dword(261, 2)}); },
       0, std::int32_t{261}, std::int32_t{261}, u"261qqwry.dat"},
      {"REG_DWORD, second query fails",
       [](FakeRegistry& r) {
         // Unlike the string row with the same failure, the variable must still hold "old" here: a
         // number is stored only once its bytes have been fetched.
         r.SetValue(kKey, "Install", {platform::kRegDword, Dword(5)});
         r.FailQuery(2, kAccessDenied);
       },
       kAccessDenied, kOld, {}, u"qqwry.dat"},
      {"REG_DWORD longer than 4 bytes is refused, not overrun",
       [](FakeRegistry& r) {
         // 4 + 2 = 6 bytes of data for a 4-byte number. The row expects the more-data error and an
         // untouched variable, not the first four bytes taken as 5.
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
    // The checks below are the same source lines for every row, so without this trace a failure
    // would not tell which situation it came from.
    SCOPED_TRACE(row.situation);
    {
      // Each of the three checks scripts a registry of its own. A planned failure is tied to the
      // number of the query, so on a shared registry the first check would use it up and the later
      // ones would see a healthy value.
      FakeRegistry registry;
      row.script(registry);
      // The result of OpenKey is left unread on purpose. For the missing key the handle is 0, and
      // the row then expects the query itself to report the invalid handle.
      platform::RegistryKey key = 0;
      registry.OpenKey(platform::kHkeyLocalMachine, kKey, &key);
      RegistryValue value = kOld;
      EXPECT_EQ(platform::QueryRegistryValue(registry, key, u"Install", value), row.status);
      EXPECT_EQ(value, row.queryLeaves);
    }
    {
      FakeRegistry registry;
      row.script(registry);
      EXPECT_EQ(platform::ReadRegistryValue(registry, platform::kHkeyLocalMachine,
                                            u"SOFTWARE\\TENCENT\\QQ", u"Install"),
                row.read);
    }
    {
      FakeRegistry registry;
      row.script(registry);
      // The program's directory is empty here, so the search gets as far as the registry. The
      // messenger's path is expected although the test puts no file there: it is the candidate to
      // use, not proof that a file exists.
      EXPECT_EQ(Discover(registry, programDirectory_.path()).databases.qqwry, row.databasePath);
    }
  }
}

TEST_F(Discovery, CallsTheRegistryAsTheWindowsFunctionsExpect) {
  FakeRegistry registry;
  // Five characters and the NUL make 6 bytes, the size the second query must pass in below.
  registry.SetValue(kKey, "Install", {platform::kRegSz, std::string("C:\\Q\\") + '\0'});
  platform::ReadRegistryValue(registry, platform::kHkeyLocalMachine, u"SOFTWARE\\TENCENT\\QQ",
                              u"Install");
  ASSERT_EQ(registry.opened, std::vector<std::string>{kKey});
  // Stops the test before the two entries are indexed. Two is also the exact number expected: one
  // query for the size and one for the data.
  ASSERT_EQ(registry.queries.size(), 2u);
  const auto& size = registry.queries[0];
  EXPECT_EQ(size.key, FakeRegistry::kOpenedKey);
  EXPECT_EQ(size.name, "Install");
  EXPECT_EQ(size.typeIn, 0u);
  // A null data pointer makes the Windows query function report type and size without copying
  // anything. Type and size are in-out arguments, so both are checked to be zero on the way in.
  EXPECT_TRUE(size.dataNull);
  EXPECT_EQ(size.sizeIn, 0u);
  EXPECT_FALSE(registry.queries[1].dataNull);
  EXPECT_EQ(registry.queries[1].sizeIn, 6u);  // the data size the first query reported
  // The handle that was opened is closed, once, after both queries.
  EXPECT_EQ(registry.closed, std::vector<platform::RegistryKey>{FakeRegistry::kOpenedKey});
}

TEST_F(Discovery, MissingKeyStillClosesHandleZero) {
  FakeRegistry registry;
  EXPECT_EQ(platform::ReadRegistryValue(registry, platform::kHkeyLocalMachine, u"SOFTWARE\\X",
                                        u"Install"),
            RegistryValue{});
  // The failed open does not end the read early: one query is still made, on handle 0, and no
  // second one follows its failure. Handle 0 is then closed like any other.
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
  const RegistryValue value = platform::ReadRegistryValue(
      registry, platform::kHkeyLocalMachine, u"SOFTWARE\\TENCENT\\QQ", u"Install");
  ASSERT_TRUE(std::holds_alternative<text::Text>(value));
  // The expected text is decoded from the same bytes by the platform's own function, so the check
  // holds whatever the system's code page makes of them. The NUL is not among those bytes, so a
  // reader that kept it would fail here.
  EXPECT_EQ(std::get<text::Text>(value), platform::AnsiToText(bytes));
  EXPECT_EQ(std::get<text::Text>(value).find(u'\0'), text::Text::npos);
}

TEST_F(Discovery, FileBesideTheProgramWinsAndTheRegistryIsNotRead) {
  // The file has to be a real database, if one without ranges, because discovery looks at the
  // contents: plain text under this name would be passed over and the search would go on.
  programDirectory_.Write("qqwry.dat", dbbuild::BuildDatabase({}));
  FakeRegistry registry;
  registry.SetValue(kKey, "Install", {platform::kRegSz, std::string("D:\\QQ\\") + '\0'});
  const text::Text directory = programDirectory_.path().u16string();
  EXPECT_EQ(Discover(registry, programDirectory_.path()).databases.qqwry,
            directory + text::Text(platform::DirectorySeparator()) + u"qqwry.dat");
  EXPECT_TRUE(registry.opened.empty());
  EXPECT_TRUE(registry.queries.empty());
}

TEST_F(Discovery, DirectoryBesideTheProgramCountsAsMissing) {
  // The name exists but is not an ordinary file. A search that asked only whether the path exists
  // would stop here and never open the registry.
  std::filesystem::create_directory(programDirectory_.path() / "qqwry.dat");
  FakeRegistry registry;
  registry.SetValue(kKey, "Install", {platform::kRegSz, std::string("D:\\QQ\\") + '\0'});
  EXPECT_EQ(Discover(registry, programDirectory_.path()).databases.qqwry, u"D:\\QQ\\qqwry.dat");
  EXPECT_EQ(registry.opened.size(), 1u);
}

TEST_F(Discovery, SystemRegistryHasNoMessengerKey) {
  // No registry here (POSIX), and no such key on a clean Windows: unset, and a query on the
  // handle 0 fails with the invalid-handle error.
  platform::RegistryFunctions& registry = platform::SystemRegistry();
  EXPECT_EQ(platform::ReadRegistryValue(registry, platform::kHkeyLocalMachine,
                                        u"SOFTWARE\\TENCENT\\QQ", u"Install"),
            RegistryValue{});
  RegistryValue value = kOld;
  EXPECT_EQ(platform::QueryRegistryValue(registry, 0, u"Install", value),
            platform::kErrorInvalidHandle);
  EXPECT_EQ(value, kOld);
}

// The whole order over directories the test makes: an installed layout (the program in
// lib/tracert-location, the bundled file under share/tracert-location), the messenger's directory,
// the starting directory and two shared folders. Each earlier step wins when its file is there;
// the bundled file only fills the gap; a file that is not of its kind is passed over and named.
TEST_F(Discovery, OneTableOfEveryPlace) {
  TempDirectory root;
  const fs::path program = root.path() / "lib" / "tracert-location";
  const fs::path share = root.path() / "share" / "tracert-location";
  const fs::path install = root.path() / "qq";
  const fs::path current = root.path() / "current";
  const fs::path sharedA = root.path() / "usr-share-GeoIP";
  const fs::path sharedB = root.path() / "var-lib-GeoIP";
  for (const fs::path& directory : {program, share, install, current, sharedA, sharedB}) {
    fs::create_directories(directory);
  }
  const std::string qqwry = dbbuild::BuildDatabase({{testing_support::Ip(8, 0, 0, 0),
                                                     testing_support::Ip(8, 255, 255, 255),
                                                     "Qqwry", ""}});
  const std::string city = Bytes(kFixtures / "city.mmdb");
  const std::string asn = Bytes(kFixtures / "asn.mmdb");
  const std::string world = Bytes(kFixtures / "world.mmdb");
  const std::string flat = Bytes(kFixtures / "flat.mmdb");
  // Some names share one path, such as "qqwry beside" and "damaged qqwry beside", or "City beside"
  // and "flat City beside". A row may list only one of such a pair, since the later one written
  // would replace the first.
  const std::map<std::string, std::pair<fs::path, std::string>> files = {
      {"qqwry beside", {program / "qqwry.dat", qqwry}},
      {"damaged qqwry beside", {program / "qqwry.dat", "not a database"}},
      {"qqwry in the messenger's directory", {install / "qqwry.dat", qqwry}},
      {"qqwry starting", {current / "qqwry.dat", qqwry}},
      {"City beside", {program / "GeoLite2-City.mmdb", city}},
      {"flat City beside", {program / "GeoLite2-City.mmdb", flat}},
      {"ASN beside", {program / "GeoLite2-ASN.mmdb", asn}},
      {"GeoIP2 City starting", {current / "GeoIP2-City.mmdb", city}},
      {"text City starting", {current / "GeoIP2-City.mmdb", "# not a database\n"}},
      {"City shared A", {sharedA / "GeoLite2-City.mmdb", city}},
      {"ASN shared A", {sharedA / "GeoLite2-ASN.mmdb", asn}},
      {"older DB-IP shared B", {sharedB / "dbip-city-lite-2026-05.mmdb", city}},
      {"newer DB-IP shared B", {sharedB / "dbip-city-lite-2026-06.mmdb", world}},
      {"bundled beside", {program / "tracert-location-world.mmdb", world}},
      {"bundled in share", {share / "tracert-location-world.mmdb", world}},
  };
  const text::Text bundledBeside = (program / "tracert-location-world.mmdb").u16string();
  struct Row {
    const char* situation;
    std::vector<const char*> present;
    bool registryNamesQq;
    text::Text qqwry;  // "qqwry.dat": the relative name, the starting directory's file
    text::Text city;
    text::Text asn;
    // Compared as a whole vector, so the order counts: files are named in the order they were met,
    // the one beside the program before the one in the starting directory.
    std::vector<text::Text> passedOver;
    text::Text mmdb = {};  // --mmdb, --asn-mmdb
    text::Text asnMmdb = {};
  };
  // In the last row --mmdb names an ASN file. It is passed over as a City file and named, the City
  // file beside the program takes its place, and the same ASN file is still accepted for the ASN
  // role.
  const Row rows[] = {
      {"nothing anywhere: the relative name", {}, false, u"qqwry.dat", u"", u"", {}},
      {"nothing, the registry set: the messenger's candidate", {}, true,
       (install / "qqwry.dat").u16string(), u"", u"", {}},
      {"qqwry beside wins; the bundled file places", {"qqwry beside", "qqwry in the messenger's directory", "bundled beside"},
       true, (program / "qqwry.dat").u16string(), bundledBeside, u"", {}},
      {"the messenger's qqwry; the user's City and ASN beside the program",
       {"qqwry in the messenger's directory", "City beside", "ASN beside", "bundled beside"}, true,
       (install / "qqwry.dat").u16string(), (program / "GeoLite2-City.mmdb").u16string(),
       (program / "GeoLite2-ASN.mmdb").u16string(), {}},
      {"the starting directory's qqwry by its relative name", {"qqwry starting", "bundled beside"},
       false, u"qqwry.dat", bundledBeside, u"", {}},
      {"City beside wins over the starting directory, the shared folders, the bundled file",
       {"City beside", "GeoIP2 City starting", "City shared A", "newer DB-IP shared B",
        "bundled beside"},
       false, u"qqwry.dat", (program / "GeoLite2-City.mmdb").u16string(), u"", {}},
      {"the starting directory's City by its relative name",
       {"GeoIP2 City starting", "City shared A", "bundled beside"}, false, u"qqwry.dat",
       u"GeoIP2-City.mmdb", u"", {}},
      {"the first shared folder, with its ASN file",
       {"City shared A", "ASN shared A", "newer DB-IP shared B", "bundled beside"}, false,
       u"qqwry.dat", (sharedA / "GeoLite2-City.mmdb").u16string(),
       (sharedA / "GeoLite2-ASN.mmdb").u16string(), {}},
      {"the newest DB-IP file by name",
       {"older DB-IP shared B", "newer DB-IP shared B", "bundled beside"}, false, u"qqwry.dat",
       (sharedB / "dbip-city-lite-2026-06.mmdb").u16string(), u"", {}},
      {"the bundled file alone, beside; an ASN file beside is for a user's City file only",
       {"bundled beside", "bundled in share", "ASN beside"}, false, u"qqwry.dat", bundledBeside,
       u"", {}},
      {"the bundled file in the installed layout", {"bundled in share"}, false, u"qqwry.dat",
       (root.path() / "share" / "tracert-location" / "tracert-location-world.mmdb").u16string(),
       u"", {}},
      {"foreign and damaged City files passed over and named",
       {"flat City beside", "text City starting", "bundled beside"}, false, u"qqwry.dat",
       bundledBeside, u"",
       {(program / "GeoLite2-City.mmdb").u16string(), u"GeoIP2-City.mmdb"}},
      {"a damaged qqwry passed over and named", {"damaged qqwry beside", "bundled beside"}, false,
       u"qqwry.dat", bundledBeside, u"", {(program / "qqwry.dat").u16string()}},
      {"--mmdb and --asn-mmdb come first",
       {"City beside", "ASN beside", "newer DB-IP shared B", "ASN shared A"}, false, u"qqwry.dat",
       (sharedB / "dbip-city-lite-2026-06.mmdb").u16string(),
       (sharedA / "GeoLite2-ASN.mmdb").u16string(), {},
       (sharedB / "dbip-city-lite-2026-06.mmdb").u16string(),
       (sharedA / "GeoLite2-ASN.mmdb").u16string()},
      {"--mmdb naming a foreign file: named, and the next place is taken",
       {"City beside", "ASN beside"}, false, u"qqwry.dat",
       (program / "GeoLite2-City.mmdb").u16string(), (program / "GeoLite2-ASN.mmdb").u16string(),
       {(program / "GeoLite2-ASN.mmdb").u16string()}, (program / "GeoLite2-ASN.mmdb").u16string()},
  };
  // Rows that expect a bare name such as "GeoIP2-City.mmdb" depend on this directory. It is
  // declared after root, so the process leaves the tree before root is destroyed.
  const StartingDirectory starting(current);
  // Given outright, so the rows do not depend on the places BundledPlaces returns. From
  // lib/tracert-location the second one climbs two levels to the root and goes down into
  // share/tracert-location.
  const std::vector<text::Text> places = {
      u"tracert-location-world.mmdb", u"../../share/tracert-location/tracert-location-world.mmdb"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    // The rows share one directory tree, so what the last row wrote must go first, or an earlier
    // place could win with a file this row does not list. Removing a file that is not there is no
    // error.
    for (const auto& [name, file] : files) fs::remove(file.first);
    for (const char* name : row.present) {
      // at() throws on a misspelled name, so a typing error in a row fails the test and does not
      // quietly leave the file out.
      const auto& [path, bytes] = files.at(name);
      // The stream is a temporary, closed at the end of the statement, so the bytes are in the
      // file before the search reads it.
      std::ofstream(path, std::ios::binary) << bytes;
    }
    FakeRegistry registry;
    if (row.registryNamesQq) {
      // Joining with an empty name leaves a separator at the end of the path, which the value
      // needs because "qqwry.dat" is added as plain text. The NUL is built as a one-character
      // string, since appending the literal "\0" would add nothing.
      registry.SetValue(kKey, "Install",
                        {platform::kRegSz, (install / "").string() + std::string(1, '\0')});
    }
    const location::Discovery found = Discover(registry, program, places,
                                               {sharedA.u16string(), sharedB.u16string()},
                                               row.mmdb, row.asnMmdb);
    EXPECT_EQ(found.databases.qqwry, row.qqwry);
    EXPECT_EQ(CityPath(found), row.city);
    EXPECT_EQ(AsnPath(found), row.asn);
    EXPECT_EQ(found.passedOver, row.passedOver);
  }
}

// Built with no data directory of its own, the program still looks beside itself first.
TEST_F(Discovery, BundledPlaceThatIsNoOrdinaryFileCountsAsMissing) {
  fs::create_directory(programDirectory_.path() / "tracert-location-world.mmdb");
  const fs::path share = programDirectory_.path() / "share.mmdb";
  fs::copy_file(kFixtures / "world.mmdb", share);
  FakeRegistry registry;
  const location::Discovery found =
      Discover(registry, programDirectory_.path(), {u"tracert-location-world.mmdb", u"share.mmdb"});
  EXPECT_EQ(CityPath(found), share.u16string());
  // The directory is skipped like a missing file and not named: only files whose contents were
  // refused are listed as passed over.
  EXPECT_TRUE(found.passedOver.empty());
}

// A program in bin/ with its data in ../data/: the bundled places resolve against the program's
// directory, their ".." taken off it; the registry is asked once, only after the file beside the
// program was missing.
TEST_F(Discovery, BundledPlacesResolveAgainstTheProgramsDirectory) {
  TempDirectory root;
  const fs::path program = root.path() / "tl" / "bin";
  const fs::path data = root.path() / "tl" / "data";
  fs::create_directories(program);
  fs::create_directories(data);
  fs::copy_file(kFixtures / "world.mmdb", data / "tracert-location-world.mmdb");
  FakeRegistry registry;
  const location::Discovery found = Discover(
      registry, program, {u"tracert-location-world.mmdb", u"../data/tracert-location-world.mmdb"});
  // Compared as text, so the path must come back with "bin/.." already taken out, not merely lead
  // to the same file.
  EXPECT_EQ(CityPath(found), (data / "tracert-location-world.mmdb").u16string());
  EXPECT_EQ(found.databases.qqwry, u"qqwry.dat");
  // The fake also records an attempt that fails: the key does not exist here, yet the one open is
  // listed.
  EXPECT_EQ(registry.opened, std::vector<std::string>{kKey});
}

// Files that are not databases of the format beside the program: each is passed over and named
// once; a valid file, even one without ranges, is used as before. Neither format passes for the
// other.
TEST_F(Discovery, DamagedOrForeignFilesArePassedOverAndNamed) {
  // Enough ranges that every cut below lies inside the file.
  std::vector<dbbuild::Range> ranges4;
  for (std::uint32_t k = 1; k <= 40; ++k) {
    const std::string name = "Land " + std::to_string(k);
    ranges4.push_back({testing_support::Ip(k, 0, 0, 0), testing_support::Ip(k, 0, 0, 255), name, ""});
  }
  const std::string ipv4 = dbbuild::BuildDatabase(ranges4);
  const std::string world = Bytes(kFixtures / "world.mmdb");
  // With more than 200 bytes the cut at 100 really shortens the file, and the cut in half keeps at
  // least 100 bytes, so the rows try different lengths.
  ASSERT_GT(ipv4.size(), 200u);
  std::string random(4096, '\0');
  std::uint32_t state = 12345;
  for (char& c : random) {
    // A fixed start and 32-bit unsigned wrap-around give the same bytes on every run and system.
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  const std::string readme = "# tracert-location\n\nA window that traces the route to a host.\n";
  struct Row {
    const char* situation;
    std::string qqwry;  // the bytes beside the program of each file
    std::string city;
    // One flag for both files, so a row has to pair two usable files or two unusable ones.
    bool usable;
  };
  const Row rows[] = {
      {"empty", "", "", false},
      {"cut at 7 bytes", ipv4.substr(0, 7), world.substr(0, 7), false},
      {"cut at 100 bytes", ipv4.substr(0, 100), world.substr(0, 100), false},
      {"cut in half", ipv4.substr(0, ipv4.size() / 2), world.substr(0, world.size() / 2), false},
      {"cut inside the index", ipv4.substr(0, ipv4.size() - 3), world.substr(0, world.size() - 3),
       false},
      {"a README", readme, readme, false},
      {"random bytes", random, random, false},
      {"each in the other's place", world, ipv4, false},
      {"valid", ipv4, world, true},
      {"valid without ranges", dbbuild::BuildDatabase({}), Bytes(kFixtures / "city.mmdb"), true},
  };
  const fs::path program = programDirectory_.path();
  const text::Text qqwry = (program / "qqwry.dat").u16string();
  const text::Text city = (program / "GeoLite2-City.mmdb").u16string();
  const text::Text bundled = (program / "tracert-location-world.mmdb").u16string();
  // Written once and left in place for all rows: it is the City file that rows with an unusable
  // GeoLite2-City.mmdb fall back to.
  programDirectory_.Write("tracert-location-world.mmdb", world);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    programDirectory_.Write("qqwry.dat", row.qqwry);
    programDirectory_.Write("GeoLite2-City.mmdb", row.city);
    FakeRegistry registry;
    const location::Discovery found = Discover(registry, program);
    EXPECT_EQ(found.databases.qqwry, row.usable ? qqwry : u"qqwry.dat");
    EXPECT_EQ(CityPath(found), row.usable ? city : bundled);
    // The qqwry.dat is listed before the City file. Both are expected by full path, although the
    // qqwry path in use then falls back to the relative name.
    const std::vector<text::Text> named =
        row.usable ? std::vector<text::Text>() : std::vector<text::Text>({qqwry, city});
    EXPECT_EQ(found.passedOver, named);
  }
  // The bundled file is sound, but in the other format, so the qqwry check must refuse it. The
  // Open call below tries the reverse, a sound qqwry.dat opened as a City file.
  EXPECT_FALSE(location::IsDatabaseFile(bundled));
  std::unique_ptr<location::MaxMindFile> file;
  programDirectory_.Write("qqwry.dat", ipv4);
  EXPECT_EQ(location::MaxMindFile::Open(qqwry, location::MaxMindFile::Kind::kCity, {"en"}, &file),
            location::MaxMindFile::Status::kForeign);
  const text::Text message = location::PassedOverMessage({qqwry, city});
  EXPECT_NE(message.find(qqwry), text::Text::npos);
  EXPECT_NE(message.find(city), text::Text::npos);
  EXPECT_EQ(location::PassedOverMessage({}), u"");
}

// Started in its own directory, the program meets its qqwry.dat beside itself and again as the
// starting directory's: a damaged file there, and a damaged City file, are each named once.
TEST_F(Discovery, AFileMetThroughTwoPathsIsNamedOnce) {
  const fs::path program = programDirectory_.path();
  programDirectory_.Write("qqwry.dat", "not a database");
  programDirectory_.Write("GeoLite2-City.mmdb", "not a database either");
  fs::copy_file(kFixtures / "world.mmdb", program / "tracert-location-world.mmdb");
  const StartingDirectory starting(program);
  FakeRegistry registry;
  const location::Discovery found = Discover(registry, program);
  // Both files can be reached beside the program and by relative name. The full path from the
  // first meeting is the one kept, and the second adds no entry.
  EXPECT_EQ(found.passedOver, (std::vector<text::Text>{(program / "qqwry.dat").u16string(),
                                                       (program / "GeoLite2-City.mmdb").u16string()}));
  EXPECT_EQ(CityPath(found), (program / "tracert-location-world.mmdb").u16string());
}

TEST(SameFile, OneFileWhateverItsPathsAndNoOtherOne) {
  TempDirectory directory;
  const fs::path a = directory.Write("a.dat", "same bytes");
  const fs::path b = directory.Write("b.dat", "same bytes");
  // The directory must exist, because a POSIX system looks up "sub" before it follows the "..".
  fs::create_directory(directory.path() / "sub");
  const text::Text sep(platform::DirectorySeparator());
  const text::Text roundabout = directory.path().u16string() + sep + u"sub" + sep + u".." + sep + u"a.dat";
  EXPECT_TRUE(platform::SameFile(a.u16string(), a.u16string()));
  EXPECT_TRUE(platform::SameFile(a.u16string(), roundabout));
  {
    const StartingDirectory starting(directory.path());
    EXPECT_TRUE(platform::SameFile(a.u16string(), u"a.dat"));
  }
  std::error_code linked;
  // Some file systems have no hard links. The overload with an error code does not throw, and the
  // check below is then skipped.
  fs::create_hard_link(a, directory.path() / "c.dat", linked);
  if (!linked) {
    EXPECT_TRUE(platform::SameFile(a.u16string(), (directory.path() / "c.dat").u16string()));
  }
  EXPECT_FALSE(platform::SameFile(a.u16string(), b.u16string()));  // equal bytes, two files
  EXPECT_FALSE(platform::SameFile(a.u16string(), (directory.path() / "none").u16string()));
  // Two equal texts are not enough: a path that leads to no file is not the same file as anything,
  // itself included.
  EXPECT_FALSE(platform::SameFile(u"", u""));
  // Rewritten in place the file is the same one, but its identity tells the change.
  const std::optional<platform::FileIdentity> before = platform::IdentifyFile(a.u16string());
  // The file goes from 10 bytes to 19, so its length changes along with its contents, while each
  // path to it stays as it was.
  directory.Write("a.dat", "other bytes, longer");
  EXPECT_TRUE(platform::SameFile(a.u16string(), roundabout));
  EXPECT_NE(platform::IdentifyFile(a.u16string()), before);
}

// A qqwry.dat put in the starting directory while the program runs places IPv4 hops' texts from
// the next lookup on; IPv6 texts and every structured place still come from the world store.
TEST_F(Discovery, QqwryCreatedInTheStartingDirectoryIsUsedFromTheNextLookup) {
  TempDirectory current;
  fs::copy_file(kFixtures / "world.mmdb", programDirectory_.path() / "tracert-location-world.mmdb");
  const StartingDirectory starting(current.path());
  FakeRegistry registry;
  // Discovery runs only this once. The lookups below all use this object, so the changes they see
  // come from looking for the file at lookup time, not from a new search.
  const location::Databases databases = Discover(registry, programDirectory_.path()).databases;
  // The relative name is what lets a file created later be found. With another path here the rest
  // of the test would prove nothing, so it stops.
  ASSERT_EQ(databases.qqwry, u"qqwry.dat");
  const text::Text view = u"Mountain View, California, United States AS15169 Google LLC";
  EXPECT_EQ(location::LookupLocation(databases, u"8.8.8.8"), view);

  current.Write("qqwry.dat", dbbuild::BuildDatabase({{testing_support::Ip(8, 8, 8, 0),
                                                      testing_support::Ip(8, 8, 8, 255),
                                                      "Qqwry land", " Qqwry town"}}));
  // The two parts are joined as they are: the space between them is the one at the start of "
  // Qqwry town".
  EXPECT_EQ(location::LookupLocation(databases, u"8.8.8.8"), u"Qqwry land Qqwry town");
  // An IPv4 address written in its IPv6-mapped form is looked up as IPv4, so it gets the qqwry.dat
  // text. The plain IPv6 address further down does not.
  EXPECT_EQ(location::LookupLocation(databases, u"::ffff:8.8.8.8"), u"Qqwry land Qqwry town");
  // Where it has no range, the qqwry.dat alone still answers: nothing.
  EXPECT_EQ(location::LookupLocation(databases, u"61.148.143.1"), u"");
  EXPECT_EQ(location::LookupLocation(databases, u"2001:4860::1"), view);
  ASSERT_TRUE(location::LookupPlace(databases, u"8.8.8.8"));
  EXPECT_EQ(location::LookupPlace(databases, u"8.8.8.8")->city, u"Mountain View");

  fs::remove(current.path() / "qqwry.dat");
  // With the file gone the first text comes back, so neither its contents nor the fact that it was
  // there may be remembered between lookups.
  EXPECT_EQ(location::LookupLocation(databases, u"8.8.8.8"), view);
}

TEST(RegistryValueText, JoinsAsText) {
  EXPECT_EQ(platform::RegistryValueText({}), u"");
  EXPECT_EQ(platform::RegistryValueText(text::Text(u"D:\\")), u"D:\\");
  // Zero is a value and gives "0", while an unset value gives empty text, so the two lead to
  // different paths.
  EXPECT_EQ(platform::RegistryValueText(std::int32_t{0}), u"0");
  // The smallest number is written as a subtraction because 2147483648 does not fit a 32-bit int
  // before the minus sign is applied.
  EXPECT_EQ(platform::RegistryValueText(std::int32_t{-2147483647 - 1}), u"-2147483648");
  EXPECT_EQ(platform::RegistryValueText(std::int32_t{2147483647}), u"2147483647");
}

}  // namespace
