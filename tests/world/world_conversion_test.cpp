// The converter from a libloc database: ranges, lookups at every boundary, languages, errors.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef HAVE_MAXMINDDB
#include <maxminddb.h>
#endif

#include "location/discovery.h"
#include "location/location.h"
#include "tests/support/command_run.h"
#include "tests/support/database_image.h"
#include "tests/world/libloc_fixture.h"
#include "tests/world/conversion_test_support.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/libloc_conversion.h"

namespace {

namespace fs = std::filesystem;
using dbbuild::Range;
using testing_support::Contents;
using testing_support::TempDirectory;
using testing_support::Ip;

// Each test gets its own object of this class and so its own directory and database file. Tests
// steer a conversion by changing options_ before they call Convert(), which reads options_ afresh
// each time, so one test can convert several times with different settings. ConverterCommand
// builds on the same database through source_.
class WorldConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = (directory_.path() / "location.db").string();
    testing_support::WriteLibloc(source_, testing_support::WorldFixture());
    options_.input = source_;
  }

  // Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one. After a failed conversion the test therefore goes on with whatever
  // the conversion holds.
  dbbuild::LiblocConversion Convert() {
    dbbuild::LiblocConversion conversion;
    std::string error;
    EXPECT_TRUE(dbbuild::ConvertLibloc(options_, &conversion, &error)) << error;
    return conversion;
  }

  // The range of the conversion that starts at the address; fails the test when there is none.
  static Range At(const dbbuild::LiblocConversion& conversion, std::uint32_t start) {
    for (const Range& range : conversion.ranges) {
      if (range.start == start) return range;
    }
    // The failure is not fatal: the caller gets an empty Range, and its own comparison then fails
    // as well.
    ADD_FAILURE() << "no range starts at " << text::DottedAddress(start);
    return {};
  }

  TempDirectory directory_;
  std::string source_;
  dbbuild::LiblocOptions options_;
};

// The whole result: nesting resolved, equal neighbours merged, the special-purpose ranges over it.
TEST_F(WorldConversion, EveryRangeOfTheFixture) {
  std::vector<Range> expected = {
      {Ip(8, 0, 0, 0), Ip(8, 0, 255, 255), "Canada", " AS577 BACOM"},
      {Ip(8, 1, 0, 0), Ip(8, 8, 3, 255), "United States", " AS3356 LEVEL3"},
      {Ip(8, 8, 4, 0), Ip(8, 8, 4, 255), "United States (anycast)", " AS15169 GOOGLE"},
      {Ip(8, 8, 5, 0), Ip(8, 8, 7, 255), "United States", " AS3356 LEVEL3"},
      {Ip(8, 8, 8, 0), Ip(8, 8, 8, 255), "United States (anycast)", " AS15169 GOOGLE"},
      {Ip(8, 8, 9, 0), Ip(8, 255, 255, 255), "United States", " AS3356 LEVEL3"},
      {Ip(9, 9, 9, 0), Ip(9, 9, 9, 255), "Switzerland (anycast)", " AS19281 QUAD9-AS-1"},
      {Ip(11, 0, 0, 0), Ip(11, 255, 255, 255), "United States", " AS64502 COVER"},
      {Ip(20, 0, 0, 0), Ip(20, 1, 255, 255), "Germany", " AS3320 DTAG"},
      {Ip(20, 2, 0, 0), Ip(20, 2, 255, 255), "Germany", " AS3209 VODANET"},
      {Ip(41, 0, 0, 0), Ip(41, 0, 255, 255), "Cote d'Ivoire", " AS29571"},
      {Ip(45, 0, 0, 0), Ip(45, 0, 255, 255), "Unknown country", " AS64500 NOCOUNTRY-AS"},
      {Ip(45, 1, 0, 0), Ip(45, 1, 255, 255), "Satellite provider", ""},
      {Ip(45, 2, 0, 0), Ip(45, 2, 255, 255), "Anonymous proxy", ""},
      {Ip(46, 0, 0, 0), Ip(46, 0, 255, 255), "European Union", " AS64501"},
      {Ip(61, 216, 0, 0), Ip(61, 216, 255, 255), "Taiwan", " AS3462 HINET"},
      {Ip(193, 0, 14, 0), Ip(193, 0, 15, 255), "Netherlands", " AS25152 RIPE NCC"},
      {Ip(202, 12, 27, 0), Ip(202, 12, 27, 255), "Japan", ""},
  };
  // The special-purpose ranges, as the source file of the demo database lists them.
  std::ifstream csv(SPECIAL_RANGES_CSV);
  std::vector<Range> special;
  std::string error;
  // Fatal, since a list without the special ranges would only produce misleading differences
  // further down.
  ASSERT_TRUE(dbbuild::ReadCsv(csv, &special, &error)) << error;
  // The line only tells where an entry stood in the CSV. It is cleared so that it cannot set these
  // entries apart from converted ranges.
  for (Range& range : special) range.line = 0;
  expected.insert(expected.end(), special.begin(), special.end());
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Range& a, const Range& b) { return a.start < b.start; });

  const dbbuild::LiblocConversion conversion = Convert();
  // Counts the networks read, not the ranges made of them. The two differ in principle, since
  // nesting splits one network into several ranges and merging joins several networks into one.
  EXPECT_EQ(conversion.networks, 18u);  // the IPv6 network is not read
  EXPECT_EQ(conversion.charset, "ASCII");
  EXPECT_EQ(conversion.source.path, source_);
  // Seconds since 1970 in UTC: 2022-10-29 05:59:54, which the command tests below expect to see
  // printed to the minute.
  EXPECT_EQ(conversion.source.createdAt, 1667023194);
  EXPECT_EQ(conversion.source.vendor, "tracert-location tests");
  // A fatal failure inside a helper ends only the helper; this macro makes it end the test too.
  ASSERT_NO_FATAL_FAILURE(ExpectRanges(conversion.ranges, expected));
}

// The written file, read the way the program reads it, on both sides of every boundary.
TEST_F(WorldConversion, LookupsAtEveryBoundary) {
  const dbbuild::LiblocConversion conversion = Convert();
  const fs::path output = directory_.path() / "qqwry-world.dat";
  std::string error;
  // Every lookup below reads this file, so the test stops here if it could not be written.
  ASSERT_TRUE(dbbuild::WriteDatabase(output.string(), conversion.ranges, &error)) << error;
  const location::Databases use{output.u16string(), {}};

  // The texts are country and area joined, so the single space before "AS" is the one the area
  // brings along.
  const char* level3 = "United States AS3356 LEVEL3";
  const char* google = "United States (anycast) AS15169 GOOGLE";
  const char* dtag = "Germany AS3320 DTAG";
  const char* ripe = "Netherlands AS25152 RIPE NCC";
  const struct {
    const char* address;
    const char* location;
  } cases[] = {
      {"7.255.255.255", ""},
      {"8.0.0.1", "Canada AS577 BACOM"},  // the inner of two networks that start together
      {"8.0.255.255", "Canada AS577 BACOM"},
      {"8.1.0.1", level3},
      {"8.8.3.255", level3},
      {"8.8.4.1", google},  // a nested network inside the outer one
      {"8.8.4.255", google},
      {"8.8.5.1", level3},  // the outer network again between its two inner ones
      {"8.8.7.255", level3},
      {"8.8.8.8", google},
      {"8.8.8.255", google},
      {"8.8.9.1", level3},
      {"8.255.255.255", level3},
      {"9.0.0.1", ""},
      {"9.9.8.255", ""},
      {"9.9.9.9", "Switzerland (anycast) AS19281 QUAD9-AS-1"},
      {"9.9.10.1", ""},
      {"10.0.0.1", "Private use (RFC 1918, 10.0.0.0/8)"},  // special-purpose over the network
      {"10.255.255.255", "Private use (RFC 1918, 10.0.0.0/8)"},
      {"11.0.0.1", "United States AS64502 COVER"},
      {"11.255.255.255", "United States AS64502 COVER"},
      {"12.0.0.1", ""},
      {"20.0.0.1", dtag},
      {"20.0.255.255", dtag},
      {"20.1.0.1", dtag},
      {"20.1.255.255", dtag},
      {"20.2.0.1", "Germany AS3209 VODANET"},
      {"20.2.255.255", "Germany AS3209 VODANET"},
      {"20.3.0.1", ""},
      {"41.0.0.1", "Cote d'Ivoire AS29571"},
      {"45.0.0.1", "Unknown country AS64500 NOCOUNTRY-AS"},
      {"45.1.128.1", "Satellite provider"},
      {"45.2.255.255", "Anonymous proxy"},
      {"46.0.0.1", "European Union AS64501"},
      {"61.216.1.1", "Taiwan AS3462 HINET"},
      {"127.0.0.1", "Loopback (RFC 1122, 127.0.0.0/8)"},
      {"193.0.13.255", ""},
      {"193.0.14.1", ripe},
      {"193.0.14.129", ripe},
      {"193.0.15.255", ripe},
      {"193.0.16.1", ""},
      {"202.12.27.33", "Japan"},
  };
  for (const auto& c : cases) {
    // The lookup takes and returns the program's own text type, so the address is converted on the
    // way in and the result to UTF-8 for the comparison.
    EXPECT_EQ(text::ToUtf8(location::LookupLocation(use, text::FromAscii(c.address))), c.location)
        << c.address;
  }
}

// With a language, the names come from iso-codes' translations, in the language's code page;
// the common name is translated where the catalogue has it.
TEST_F(WorldConversion, NamesInTheLanguagesCodePage) {
  // Each start must be the exact start of a range, as At() demands. The expected names are raw
  // bytes in the code page, and the "(anycast)" mark stays English. In these literals a hex escape
  // runs on as long as hex digits follow, so a new name needs care where a letter from a to f
  // comes next.
  const struct {
    const char* language;
    const char* charset;
    std::uint32_t start;
    std::string country;
  } cases[] = {
      {"zh_CN", "CP936", Ip(8, 8, 8, 0), "\xC3\xC0\xB9\xFA (anycast)"},  // 美国
      {"zh_CN.UTF-8", "CP936", Ip(41, 0, 0, 0), "\xBF\xC6\xCC\xD8\xB5\xCF\xCD\xDF"},  // 科特迪瓦
      {"zh_CN", "CP936", Ip(61, 216, 0, 0), "\xCC\xA8\xCD\xE5"},  // 台湾, not 中国台湾省
      {"de_DE", "CP1252", Ip(8, 1, 0, 0), "Vereinigte Staaten"},
      {"de", "CP1252", Ip(41, 0, 0, 0), "C\xF4te d'Ivoire"},  // ô in code page 1252
      {"de", "CP1252", Ip(46, 0, 0, 0), "European Union"},  // libloc's name: not in ISO 3166-1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    options_.language = c.language;
    const dbbuild::LiblocConversion conversion = Convert();
    // The code page follows from the language alone: "zh_CN.UTF-8" names another encoding and
    // still gives CP936.
    EXPECT_EQ(conversion.charset, c.charset);
    EXPECT_EQ(At(conversion, c.start).country, c.country);
    // The names of the special-purpose ranges are not translated, so this one is the same in every
    // language.
    EXPECT_EQ(At(conversion, Ip(127, 0, 0, 0)).country, "Loopback");
  }
}

// Calls ConvertLibloc directly, because Convert() would count the refusal as a failure of the
// test. The message must quote the language just as it was given.
TEST_F(WorldConversion, ALanguageWithoutTranslationsIsRefused) {
  options_.language = "xx_YY";
  dbbuild::LiblocConversion conversion;
  std::string error;
  EXPECT_FALSE(dbbuild::ConvertLibloc(options_, &conversion, &error));
  EXPECT_EQ(error,
            "no translations of the country names into \"xx_YY\" (no iso_3166-1.mo for it under "
            "/usr/share/locale)");
}

// Without a named source, the newer of the default places by the database's own date.
TEST_F(WorldConversion, TheNewestDefaultSourceIsRead) {
  // A copy of the fixture with an earlier date and a single network. It is written after source_,
  // so a choice by the time of the file, not by the date within the database, would not favour
  // source_.
  testing_support::LiblocDatabase older = testing_support::WorldFixture();
  older.createdAt = 1600000000;
  older.networks = {{"1.2.3.0/24", "JP", 0, 0}};
  const std::string old = (directory_.path() / "old.db").string();
  testing_support::WriteLibloc(old, older);
  const std::string missing = (directory_.path() / "missing.db").string();
  // SetUp() named a source, and the default places count only when none is named.
  options_.input.clear();

  // Two orders, with the newer database last and then first: taking simply the first or the last
  // file that exists would fail one of them. The missing file in front must be passed over without
  // an error.
  for (const auto& places : {std::vector<std::string>{missing, old, source_},
                             std::vector<std::string>{source_, old}}) {
    options_.defaultInputs = places;
    dbbuild::LiblocSource source;
    std::string error;
    ASSERT_TRUE(dbbuild::DescribeLibloc(options_, &source, &error)) << error;
    EXPECT_EQ(source.path, source_);
    // The description and the conversion have to settle on the same file, or --info would describe
    // another database than the one converted.
    EXPECT_EQ(Convert().source.path, source_);
  }

  // With the newer database gone from the list, the older one is good enough, and its date shows
  // that it was the one read.
  options_.defaultInputs = {missing, old};
  EXPECT_EQ(Convert().source.createdAt, 1600000000);

  // Only when none of the places has a database is it an error, and the message then names the
  // place that was tried.
  options_.defaultInputs = {missing};
  dbbuild::LiblocSource source;
  std::string error;
  EXPECT_FALSE(dbbuild::DescribeLibloc(options_, &source, &error));
  EXPECT_EQ(error, "no libloc database at " + missing +
                       " (install the libloc-database package, or run \"location update\")");
}

// The command: every failure a clear message and a non-zero status, and the output file as it
// was, with nothing left beside it.
class ConverterCommand : public QqwryBuildCommand<WorldConversion> {
 protected:
  // The names of the entries directly in the directory, subdirectories included but not entered.
  // They are sorted because a directory iterator promises no order.
  std::vector<std::string> Files(const fs::path& where) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(where)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ConverterCommand, FailuresSayWhyAndLeaveTheOutputAlone) {
  // The output has a directory of its own, so that a temporary file left beside it would show up
  // in the listing.
  const fs::path outputs = directory_.path() / "outputs";
  fs::create_directory(outputs);
  const std::string output = (outputs / "world.dat").string();
  const std::string text = directory_.Write("text.db", "not a database\n").string();
  const std::string whole = Contents(source_);
  // The first half of a real database, so the file begins as it should and breaks off later,
  // unlike text.db, which is wrong from its first byte.
  const std::string cut = directory_.Write("cut.db", whole.substr(0, whole.size() / 2)).string();
  // A path that treats the regular file text.db as a directory, so opening it for writing fails
  // with "Not a directory" whatever the user's rights; a directory without write permission would
  // not stop root.
  const std::string blocked = (directory_.path() / "text.db" / "world.dat").string();

  // Status 1 stands for a run that failed at its work; wrong use of the options gives 2, as
  // OptionsThatDoNotGoTogether checks. The paths are in single quotes because the arguments are
  // shell words.
  const struct {
    const char* situation;
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"missing input", "--from-libloc /nonexistent/location.db '" + output + "'", 1,
       "qqwry-build: cannot open the libloc database /nonexistent/location.db: No such file or "
       "directory\n"},
      {"not a database", "--from-libloc '" + text + "' '" + output + "'", 1,
       "qqwry-build: " + text + " is no libloc database, or a damaged one\n"},
      {"a database cut short", "--from-libloc '" + cut + "' '" + output + "'", 1,
       "qqwry-build: " + cut + " is no libloc database, or a damaged one\n"},
      {"unwritable output", "--from-libloc '" + source_ + "' '" + blocked + "'", 1,
       "qqwry-build: cannot write " + blocked + ": Not a directory\n"},
      {"language without translations",
       "--from-libloc '" + source_ + "' --lang xx_YY '" + output + "'", 1,
       "qqwry-build: no translations of the country names into \"xx_YY\" (no iso_3166-1.mo for "
       "it under /usr/share/locale)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    // Put back before each run, so that one case cannot hide the damage of another. The stream is
    // a temporary that closes at the end of the statement, so the text is on disk before the
    // command starts.
    std::ofstream(output) << "old";
    const Run run = Command(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(Contents(output), "old");
    EXPECT_EQ(Files(outputs), std::vector<std::string>{"world.dat"});
  }
  // The command runs in this directory, so a file dropped into its working directory would be
  // found here.
  EXPECT_EQ(Files(directory_.path()),
            (std::vector<std::string>{"cut.db", "location.db", "outputs", "text.db"}));
}

TEST_F(ConverterCommand, ConvertsAndTellsTheSourcesDate) {
  const fs::path output = directory_.path() / "world.dat";
  // An existing file stands at the output path, so a successful run must replace it, not merely
  // create it.
  std::ofstream(output) << "old";
  const Run run = Command("--from-libloc '" + source_ + "' '" + output.string() + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  // The 18 networks yield 18 ranges in this fixture; the special-purpose ranges laid over them
  // bring the total to 33.
  EXPECT_EQ(run.out, "qqwry-build: " + source_ +
                         ": 18 IPv4 networks, created 2022-10-29 05:59 UTC\n"
                         "qqwry-build: 33 ranges (ASCII) written to " +
                         output.string() + "\n");
  const dbbuild::LiblocConversion conversion = Convert();
  // The file keeps a note of its source, which --info prints.
  const std::string note = "source: libloc database " + source_ +
                           "\n"
                           "data:   tracert-location tests, created 2022-10-29 05:59 UTC\n"
                           "texts:  country and AS, ASCII\n";
  // The file must equal, byte for byte, what the library builds from the same ranges and note.
  // Anything that changes from run to run, such as the time of the build, would break this.
  EXPECT_EQ(Contents(output), dbbuild::BuildDatabase(conversion.ranges, nullptr, note));
  const Run described = Command("--info '" + output.string() + "'");
  EXPECT_EQ(described.out, "file:   " + output.string() + " (" +
                               std::to_string(fs::file_size(output)) + " bytes, 33 ranges)\n" +
                               note);

  // With --from-libloc, --info describes the source database itself and needs no output file.
  const Run info = Command("--from-libloc '" + source_ + "' --info");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "source:      " + source_ +
                          "\n"
                          "created:     2022-10-29 05:59 UTC\n"
                          "vendor:      tracert-location tests\n"
                          "description: A world in a few networks\n"
                          "license:     CC0\n");
}

#ifdef HAVE_MAXMINDDB
// The fallback world file: libloc's IPv4 networks, each with its country and AS in the GeoIP2
// schema, the special ranges and the networks of neither left out, the source's date as its own.
TEST_F(ConverterCommand, WritesTheWorldFileFromLibloc) {
  const fs::path output = directory_.path() / "world.mmdb";
  const Run run =
      Command("--world-mmdb --from-libloc '" + source_ + "' '" + output.string() + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  MMDB_s db{};
  ASSERT_EQ(MMDB_open(output.c_str(), MMDB_MODE_MMAP, &db), MMDB_SUCCESS);
  const auto read = [&](const char* address) {
    int gai = 0, status = 0;
    MMDB_lookup_result_s result = MMDB_lookup_string(&db, address, &gai, &status);
    if (!result.found_entry) return std::string("none");
    std::string text;
    MMDB_entry_data_s data{};
    // The path into the record is a list of keys that must end with nullptr. A key that is not
    // there gives another status than MMDB_SUCCESS, and the part is then left out.
    if (MMDB_get_value(&result.entry, &data, "country", "iso_code", nullptr) == MMDB_SUCCESS &&
        data.has_data) {
      // Strings in the database are not terminated by a zero byte, so the length has to come from
      // data_size.
      text += std::string(data.utf8_string, data.data_size);
    }
    if (MMDB_get_value(&result.entry, &data, "country", "names", "en", nullptr) == MMDB_SUCCESS &&
        data.has_data) {
      text += " " + std::string(data.utf8_string, data.data_size);
    }
    if (MMDB_get_value(&result.entry, &data, "autonomous_system_number", nullptr) ==
            MMDB_SUCCESS && data.has_data) {
      text += " AS" + std::to_string(data.uint32);
    }
    if (MMDB_get_value(&result.entry, &data, "autonomous_system_organization", nullptr) ==
            MMDB_SUCCESS && data.has_data) {
      text += " " + std::string(data.utf8_string, data.data_size);
    }
    // libloc knows no cities, so a city entry would be wrong; the mark makes every comparison
    // below fail if one appears.
    if (MMDB_get_value(&result.entry, &data, "city", nullptr) == MMDB_SUCCESS && data.has_data) {
      text += " (a city)";
    }
    return text;
  };
  EXPECT_EQ(read("8.8.8.8"), "US United States AS15169 GOOGLE");
  EXPECT_EQ(read("8.0.1.1"), "CA Canada AS577 BACOM");
  EXPECT_EQ(read("8.1.0.1"), "US United States AS3356 LEVEL3");
  EXPECT_EQ(read("10.0.0.1"), "none");  // private use
  EXPECT_EQ(read("11.0.0.1"), "US United States AS64502 COVER");
  EXPECT_EQ(read("45.0.0.1"), " AS64500 NOCOUNTRY-AS");
  EXPECT_EQ(read("45.1.0.1"), "none");  // neither a country nor an AS
  EXPECT_EQ(read("61.216.0.1"), "TW Taiwan AS3462 HINET");
  EXPECT_EQ(read("202.12.27.1"), "JP Japan");
  // The IPv4-mapped IPv6 form of an address must lead to the same record as the plain one.
  EXPECT_EQ(read("::ffff:8.8.8.8"), "US United States AS15169 GOOGLE");
  EXPECT_EQ(read("2001:db8::1"), "none");
  // The date of the libloc database, not the time of the run.
  EXPECT_EQ(db.metadata.build_epoch, 1667023194u);
  EXPECT_EQ(std::string(db.metadata.database_type), "tracert-location-World");
  // Fatal, because the next check reads the first description.
  ASSERT_EQ(db.metadata.description.count, 1u);
  EXPECT_NE(std::string(db.metadata.description.descriptions[0]->description)
                .find("from the libloc database " + source_),
            std::string::npos);
  // Closing unmaps the file and frees the metadata, so it comes after the last check that reads
  // them.
  MMDB_close(&db);
}
#endif

// Options are judged before any file is opened: a.db and the others do not exist, yet the message
// is about the options and the status is 2, not 1. Too few names and too many get the same answer,
// as "--from-libloc" alone and with three files show.
TEST_F(ConverterCommand, OptionsThatDoNotGoTogether) {
  const struct {
    std::string arguments;
    std::string firstLine;
  } cases[] = {
      {"--lang de in.csv out.dat", "qqwry-build: --lang goes with --from-libloc or --from-mmdb"},
      {"--info", "qqwry-build: --info needs DATABASE.dat alone, or --from-libloc"},
      {"--from-libloc --utf8 out.dat",
       "qqwry-build: --from-libloc writes ASCII, or with --lang the language's code page"},
      {"--from-libloc", "qqwry-build: --from-libloc needs OUTPUT.dat"},
      {"--from-libloc a.db b.db c.dat", "qqwry-build: --from-libloc needs OUTPUT.dat"},
      {"--from-libloc a.db b.db --info", "qqwry-build: --info takes the libloc database alone"},
      {"--from-libloc --lang", "qqwry-build: --lang needs a language"},
      {"--form-libloc out.dat", "qqwry-build: unknown option --form-libloc"},
  };
  for (const auto& c : cases) {
    const Run run = Command(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    // Only the first line is compared, so what follows it may change freely. If there is no line
    // break, find() gives npos and substr() takes the whole text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine) << c.arguments;
  }
}

// Installed, the program lives in lib/tracert-location and the world database under
// share/tracert-location; the build tree and the Windows zip keep it beside the program.
TEST(BundledDatabasePlaces, BesideTheProgramThenTheInstalledDataDirectory) {
  // The order is the order of preference. Both places are relative to the program's directory:
  // from lib/tracert-location, two steps up lead to the installation prefix and from there into
  // share/tracert-location.
  EXPECT_EQ(location::BundledPlaces(location::kBundledWorldName),
            (std::vector<text::Text>{u"tracert-location-world.mmdb",
                                     u"../../share/tracert-location/tracert-location-world.mmdb"}));
}

}  // namespace
