// The converter from MaxMind DB files: the reader, ranges and lookups, the budget, the command.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "location/location.h"
#include "tests/support/command_run.h"
#include "tests/support/database_image.h"
#include "tests/world/conversion_test_support.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/mmdb_conversion.h"
#include "tools/dbbuild/mmdb_reader.h"

namespace {

namespace fs = std::filesystem;
using dbbuild::Range;
using testing_support::Contents;
using testing_support::Ip;
using testing_support::TempDirectory;

// The AS data of the fixtures as the CSV of the open-data package has it.
constexpr const char* kAsCsv =
    "8.0.0.0,8.7.255.255,3356,\"Level 3 Parent, LLC\"\n"
    "8.8.4.0,8.8.4.255,15169,Google LLC\n"
    "8.8.8.0,8.8.8.255,15169,Google LLC\n"
    "9.9.9.0,9.9.9.255,19281,Quad9\n"
    "45.0.0.0,45.0.255.255,64500,Nowhere Networks\n"
    "193.0.14.0,193.0.15.255,25152,RIPE NCC\n"
    "202.12.27.0,202.12.27.255,7500,WIDE Project\n";

class MmdbConversion : public ::testing::Test {
 protected:
  // A fixture file of the schema (flat, nested, asn, budget), written once per test.
  std::string Fixture(const std::string& schema) {
    return testing_support::MmdbFixture(WRITE_MMDB, schema, directory_.path());
  }
  std::string AsCsv() { return directory_.Write("asn-ipv4.csv", kAsCsv).string(); }

  dbbuild::MmdbConversion Convert(const dbbuild::MmdbOptions& options) {
    dbbuild::MmdbConversion conversion;
    std::string error;
    EXPECT_TRUE(dbbuild::ConvertMmdb(options, &conversion, &error)) << error;
    return conversion;
  }

  // The location the program shows for each address, from the ranges written to a file.
  std::vector<std::string> Lookups(const std::vector<Range>& ranges,
                                   const std::vector<const char*>& addresses) {
    const fs::path output = directory_.path() / "qqwry-world.dat";
    std::string error;
    EXPECT_TRUE(dbbuild::WriteDatabase(output.string(), ranges, &error)) << error;
    const location::Databases paths{output.u16string(), {}};
    std::vector<std::string> found;
    for (const char* address : addresses) {
      found.push_back(text::ToUtf8(location::LookupLocation(paths, text::FromAscii(address))));
    }
    return found;
  }

  TempDirectory directory_;
};

// The reader: IPv4 from an IPv6 tree in address order, nested networks flattened, neighbours with
// one record joined; IPv6 without the IPv4 subtree and its aliases.
TEST_F(MmdbConversion, ReaderEnumeratesEachFamily) {
  for (const char* schema : {"flat", "nested"}) {
    SCOPED_TRACE(schema);
    dbbuild::mmdb::File file;
    std::string error;
    ASSERT_TRUE(file.Open(Fixture(schema), "", &error)) << error;
    EXPECT_EQ(file.Info().ipVersion, 6);
    EXPECT_EQ(file.Info().buildEpoch, 1780666922);
    EXPECT_EQ(file.Info().description, std::string("tracert-location tests, ") + schema);
    std::vector<std::string> seen;
    ASSERT_TRUE(file.Networks(
        dbbuild::mmdb::Family::kIPv4,
        [&](const dbbuild::mmdb::Network& network) {
          const dbbuild::mmdb::Record& record = file.Records()[network.record];
          seen.push_back(text::DottedAddress(network.first.V4()) + "-" +
                         text::DottedAddress(network.last.V4()) + " " + record.country + "|" +
                         record.state + "|" + record.city);
        },
        &error))
        << error;
    std::vector<std::string> expected = {
        "8.0.0.0-8.8.3.255 US|Virginia|Ashburn",
        "8.8.4.0-8.8.4.255 US|California|Mountain View",
        "8.8.5.0-8.8.7.255 US|Virginia|Ashburn",
        "8.8.8.0-8.8.8.255 US|California|Mountain View",
        "8.8.9.0-8.255.255.255 US|Virginia|Ashburn",
        "9.9.9.0-9.9.9.255 CH|Zurich|Z\xC3\xBCrich",
        "41.0.0.0-41.0.255.255 CI|Abidjan|",
        "41.1.0.0-41.1.255.255 CI||",
        "192.168.0.0-192.168.255.255 AU|Queensland|Brisbane",
        "193.0.14.0-193.0.15.255 NL|North Holland|Amsterdam",
        "200.0.0.0-200.0.255.255 BR|S\xC3\xA3o Paulo|S\xC3\xA3o Paulo",
        "202.12.27.0-202.12.27.255 JP|Kanagawa|Fujisawa",
    };
    // Placed in no country, the network keeps the country it is registered in.
    if (std::string(schema) == "nested") {
      expected.insert(expected.begin() + 8, "45.1.0.0-45.1.255.255 SC||");
    }
    EXPECT_EQ(seen, expected);

    std::vector<std::string> ipv6;
    ASSERT_TRUE(file.Networks(
        dbbuild::mmdb::Family::kIPv6,
        [&](const dbbuild::mmdb::Network& network) {
          char text[80];
          std::snprintf(text, sizeof text, "%016llx%016llx-%016llx%016llx",
                        static_cast<unsigned long long>(network.first.high),
                        static_cast<unsigned long long>(network.first.low),
                        static_cast<unsigned long long>(network.last.high),
                        static_cast<unsigned long long>(network.last.low));
          ipv6.push_back(text);
        },
        &error));
    EXPECT_EQ(ipv6, std::vector<std::string>{"20010db8000000000000000000000000-"
                                             "20010db8ffffffffffffffffffffffff"});
  }

  dbbuild::mmdb::File asn;
  std::string error;
  ASSERT_TRUE(asn.Open(Fixture("asn"), "", &error)) << error;
  EXPECT_EQ(asn.Info().ipVersion, 4);
  std::vector<std::string> systems;
  ASSERT_TRUE(asn.Networks(
      dbbuild::mmdb::Family::kIPv4,
      [&](const dbbuild::mmdb::Network& network) {
        const dbbuild::mmdb::Record& record = asn.Records()[network.record];
        systems.push_back(text::DottedAddress(network.first.V4()) + " " +
                          std::to_string(record.asn) + " " + record.organisation);
      },
      &error));
  EXPECT_EQ(systems, (std::vector<std::string>{
                         "8.0.0.0 3356 Level 3 Parent, LLC", "8.8.4.0 15169 Google LLC",
                         "8.8.8.0 15169 Google LLC", "9.9.9.0 19281 Quad9",
                         "45.0.0.0 64500 Nowhere Networks", "193.0.14.0 25152 RIPE NCC",
                         "202.12.27.0 7500 WIDE Project"}));
  int ipv6 = 0;
  ASSERT_TRUE(asn.Networks(dbbuild::mmdb::Family::kIPv6,
                           [&](const dbbuild::mmdb::Network&) { ++ipv6; }, &error));
  EXPECT_EQ(ipv6, 0);  // an IPv4 file has none
}

// Both city schemas with either kind of AS data give the same world; the special-purpose ranges
// lie over it; every boundary reads back as written.
TEST_F(MmdbConversion, EveryRangeAndEveryBoundary) {
  const char* level3 = " AS3356 Level 3 Parent, LLC";
  const char* google = " AS15169 Google LLC";
  const std::vector<Range> world = {
      {Ip(8, 0, 0, 0), Ip(8, 7, 255, 255), "Ashburn, Virginia, United States", level3},
      {Ip(8, 8, 0, 0), Ip(8, 8, 3, 255), "Ashburn, Virginia, United States", ""},
      {Ip(8, 8, 4, 0), Ip(8, 8, 4, 255), "Mountain View, California, United States", google},
      {Ip(8, 8, 5, 0), Ip(8, 8, 7, 255), "Ashburn, Virginia, United States", ""},
      {Ip(8, 8, 8, 0), Ip(8, 8, 8, 255), "Mountain View, California, United States", google},
      {Ip(8, 8, 9, 0), Ip(8, 255, 255, 255), "Ashburn, Virginia, United States", ""},
      {Ip(9, 9, 9, 0), Ip(9, 9, 9, 255), "Zurich, Switzerland", " AS19281 Quad9"},
      {Ip(41, 0, 0, 0), Ip(41, 0, 255, 255), "Abidjan, Cote d'Ivoire", ""},
      {Ip(41, 1, 0, 0), Ip(41, 1, 255, 255), "Cote d'Ivoire", ""},
      {Ip(45, 0, 0, 0), Ip(45, 0, 255, 255), "Unknown country", " AS64500 Nowhere Networks"},
      {Ip(193, 0, 14, 0), Ip(193, 0, 15, 255), "Amsterdam, North Holland, Netherlands",
       " AS25152 RIPE NCC"},
      {Ip(200, 0, 0, 0), Ip(200, 0, 255, 255), "Sao Paulo, Brazil", ""},
      {Ip(202, 12, 27, 0), Ip(202, 12, 27, 255), "Fujisawa, Kanagawa, Japan",
       " AS7500 WIDE Project"},
  };
  // The special-purpose ranges, as the source file of the demo database lists them.
  std::ifstream csv(SPECIAL_RANGES_CSV);
  std::vector<Range> special;
  std::string error;
  ASSERT_TRUE(dbbuild::ReadCsv(csv, &special, &error)) << error;

  for (const char* schema : {"flat", "nested"}) {
    for (const bool csvAs : {true, false}) {
      SCOPED_TRACE(std::string(schema) + (csvAs ? " with the CSV" : " with the ASN file"));
      dbbuild::MmdbOptions options;
      options.city = Fixture(schema);
      options.asn = csvAs ? AsCsv() : Fixture("asn");
      const dbbuild::MmdbConversion conversion = Convert(options);
      std::vector<Range> expected = world;
      if (std::string(schema) == "nested") {
        expected.insert(expected.begin() + 10,
                        {Ip(45, 1, 0, 0), Ip(45, 1, 255, 255), "Seychelles", ""});
      }
      if (!csvAs) expected[0].end = Ip(8, 7, 255, 255);  // the /13 of the ASN file: the same
      expected.insert(expected.end(), special.begin(), special.end());
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Range& a, const Range& b) { return a.start < b.start; });
      EXPECT_EQ(conversion.charset, "ASCII");
      EXPECT_EQ(conversion.cityBuilt, 1780666922);
      ASSERT_NO_FATAL_FAILURE(ExpectRanges(conversion.ranges, expected));
      // Every city, state, country and AS of the source is kept when all fits.
      const dbbuild::MmdbPrecision& p = conversion.precision;
      EXPECT_EQ(p.cityKept, p.withCity);
      EXPECT_EQ(p.stateKept, p.withState);
      EXPECT_GT(p.withCity, 0u);

      // Each range's last address and the one after its first (the lookup takes no address
      // whose last part is 0).
      const std::vector<const char*> addresses = {
          "7.255.255.255", "8.0.0.1",     "8.7.255.255", "8.8.0.1",       "8.8.3.255",
          "8.8.4.1",       "8.8.4.255",   "8.8.5.1",     "8.8.8.8",       "8.8.9.1",
          "8.255.255.255", "9.0.0.1",     "9.9.9.9",     "9.9.10.1",      "41.0.255.255",
          "41.1.0.1",      "45.0.0.1",    "192.168.1.1", "193.0.13.255",  "193.0.14.129",
          "193.0.15.255",  "193.0.16.1",  "200.0.0.1",   "202.12.27.33",  "202.12.28.1"};
      const std::string ashburn = "Ashburn, Virginia, United States";
      const std::string view = "Mountain View, California, United States AS15169 Google LLC";
      const std::string ripe = "Amsterdam, North Holland, Netherlands AS25152 RIPE NCC";
      EXPECT_EQ(Lookups(conversion.ranges, addresses),
                (std::vector<std::string>{
                    "", ashburn + std::string(level3), ashburn + std::string(level3), ashburn,
                    ashburn, view, view, ashburn, view, ashburn, ashburn, "",
                    "Zurich, Switzerland AS19281 Quad9", "", "Abidjan, Cote d'Ivoire",
                    "Cote d'Ivoire", "Unknown country AS64500 Nowhere Networks",
                    "Private use (RFC 1918, 192.168.0.0/16)", "", ripe, ripe, "",
                    "Sao Paulo, Brazil", "Fujisawa, Kanagawa, Japan AS7500 WIDE Project", ""}));
    }
  }
}

// With a language, the nested schema's own names where it has them, iso-codes' country names,
// in the language's code page; what the code page cannot hold is spelled in ASCII.
TEST_F(MmdbConversion, NamesInTheLanguage) {
  dbbuild::MmdbOptions options;
  options.city = Fixture("nested");
  options.names.language = "de_DE";
  const dbbuild::MmdbConversion conversion = Convert(options);
  EXPECT_EQ(conversion.charset, "CP1252");
  const auto at = [&](std::uint32_t start) {
    for (const Range& range : conversion.ranges) {
      if (range.start == start) return range.country;
    }
    return std::string("(none)");
  };
  EXPECT_EQ(at(Ip(8, 8, 8, 0)), "Mountain View, Kalifornien, Vereinigte Staaten");
  EXPECT_EQ(at(Ip(9, 9, 9, 0)), "Z\xFCrich, Schweiz");  // ü in code page 1252
  EXPECT_EQ(at(Ip(193, 0, 14, 0)), "Amsterdam, Nordholland, Niederlande");
  EXPECT_EQ(at(Ip(202, 12, 27, 0)), "Fujisawa, Kanagawa, Japan");  // no German names: English

  options.names.language = "zh_CN";
  const dbbuild::MmdbConversion chinese = Convert(options);
  EXPECT_EQ(chinese.charset, "CP936");
  for (const Range& range : chinese.ranges) {
    if (range.start == Ip(200, 0, 0, 0)) {
      // São Paulo: ã is not in code page 936, so the name is spelled in ASCII; 巴西 is Brazil.
      EXPECT_EQ(range.country, "Sao Paulo, \xB0\xCD\xCE\xF7");
    }
  }
}

// Where the cities do not all fit, the big ones keep theirs, the small ones share their state's
// text; the file fits, and no address loses its country or AS.
TEST_F(MmdbConversion, TheBudgetCoarsensTheSmallestPlacesFirst) {
  dbbuild::MmdbOptions options;
  options.city = Fixture("budget");
  options.asn = directory_.Write("budget.csv",
                                 "60.0.0.0,60.0.63.255,2497,IIJ\n"
                                 "61.0.0.0,61.3.255.255,2497,IIJ\n")
                    .string();
  const dbbuild::MmdbConversion all = Convert(options);
  std::ifstream csv(SPECIAL_RANGES_CSV);
  std::vector<Range> special;
  std::string error;
  ASSERT_TRUE(dbbuild::ReadCsv(csv, &special, &error)) << error;
  ASSERT_EQ(all.ranges.size(), 64u + 4u + special.size());  // every town and city

  // The bytes of the file at state level and at country level, as the builder writes them.
  const auto bytes = [&](const char* tokyo, const char* osaka) {
    std::vector<Range> ranges = special;
    ranges.push_back({Ip(60, 0, 0, 0), Ip(60, 0, 63, 255), tokyo, " AS2497 IIJ"});
    ranges.push_back({Ip(61, 0, 0, 0), Ip(61, 3, 255, 255), osaka, " AS2497 IIJ"});
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const Range& a, const Range& b) { return a.start < b.start; });
    return static_cast<std::uint32_t>(dbbuild::DataBytes(ranges));
  };
  const std::uint32_t states = bytes("Tokyo, Japan", "Osaka, Japan");
  const std::uint32_t countries = bytes("Japan", "Japan");

  const struct {
    const char* situation;
    std::uint32_t limit;
    std::size_t towns;  // at most this many towns keep theirs
    std::vector<std::string> rest;  // the texts of the other ranges, in order
  } cases[] = {
      {"no room for many towns", static_cast<std::uint32_t>(dbbuild::DataBytes(all.ranges)) - 40 * 8,
       63, {"Tokyo, Japan", "City 0, Osaka, Japan", "City 1, Osaka, Japan",
            "City 2, Osaka, Japan", "City 3, Osaka, Japan"}},
      // A little more than the states need, far from the cities' ranges and names: Osaka's
      // state is worth more per byte than Tokyo's (16 times the addresses), and a price that
      // leaves Osaka's cities out leaves Tokyo's state out too.
      {"room for the states", states + 64, 0, {"Japan", "Osaka, Japan"}},
      {"room for the country", countries, 0, {"Japan"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    options.limit = c.limit;
    const dbbuild::MmdbConversion conversion = Convert(options);
    EXPECT_LE(conversion.dataBytes, c.limit);
    EXPECT_EQ(dbbuild::DataBytes(conversion.ranges), conversion.dataBytes);
    std::vector<std::string> rest;
    std::size_t towns = 0;
    std::uint64_t covered = 0;
    for (const Range& range : conversion.ranges) {
      if (range.start < Ip(60, 0, 0, 0) || range.end > Ip(61, 255, 255, 255)) continue;
      if (range.country.rfind("Small town ", 0) == 0) {
        ++towns;
      } else if (rest.empty() || rest.back() != range.country) {
        rest.push_back(range.country);
      }
      EXPECT_EQ(range.area, " AS2497 IIJ");  // every address keeps its AS
      covered += std::uint64_t{range.end} - range.start + 1;
    }
    EXPECT_LE(towns, c.towns);
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(covered, 64u * 256 + 4u * 65536);  // every address keeps its country
    // The same data, the same file.
    const dbbuild::MmdbConversion again = Convert(options);
    EXPECT_TRUE(std::equal(again.ranges.begin(), again.ranges.end(), conversion.ranges.begin(),
                           conversion.ranges.end(), [](const Range& a, const Range& b) {
                             return a.start == b.start && a.end == b.end &&
                                    a.country == b.country && a.area == b.area;
                           }));
  }

  options.limit = 200;
  dbbuild::MmdbConversion conversion;
  EXPECT_FALSE(dbbuild::ConvertMmdb(options, &conversion, &error));
  EXPECT_EQ(error,
            "the data do not fit the format's 200 bytes of records even with countries alone");
}

// The command: conversion, the note that --info reads, and failures that leave files alone.
using MmdbCommand = QqwryBuildCommand<MmdbConversion>;

TEST_F(MmdbCommand, ConvertsAndTheFileTellsItsSource) {
  const std::string city = Fixture("flat");
  const std::string asn = AsCsv();
  const fs::path output = directory_.path() / "world.dat";
  const Run run = Command("--from-mmdb '" + city + "' --asn '" + asn +
                          "' --source 'the tests, CC BY 4.0' '" + output.string() + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "qqwry-build: " + city + ": 12 IPv4 ranges, built 2026-06-05 13:42 UTC; AS data: 7 ranges");
  EXPECT_NE(run.out.find("ranges (ASCII, "), std::string::npos) << run.out;
  dbbuild::MmdbOptions options;
  options.city = city;
  options.asn = asn;
  const std::string bytes = Contents(output);
  EXPECT_EQ(text::ToUtf8(location::LookupLocation({output.u16string(), {}}, u"8.8.8.8")),
            "Mountain View, California, United States AS15169 Google LLC");

  const Run info = Command("--info '" + output.string() + "'");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "file:   " + output.string() + " (" + std::to_string(bytes.size()) +
                          " bytes, 28 ranges)\n"
                          "source: the tests, CC BY 4.0\n"
                          "city:   DBIP-City-Lite, built 2026-06-05 13:42 UTC\n"
                          "AS:     asn-ipv4.csv (CSV)\n"
                          "texts:  city, state, country and AS, ASCII\n"
                          "cities: 100.0% of the addresses placed in a city name it, states "
                          "100.0%\n");

  // A file of another maker says it has no note.
  const fs::path plain = directory_.path() / "plain.dat";
  ASSERT_TRUE(dbbuild::WriteDatabase(plain.string(), {{1, 2, "A", "B"}}));
  EXPECT_EQ(Command("--info '" + plain.string() + "'").out,
            "file:   " + plain.string() + " (" + std::to_string(fs::file_size(plain)) +
                " bytes, 1 ranges)\n"
                "note:   none (not written by this qqwry-build's conversions)\n");
  const fs::path text = directory_.Write("text.dat", "hello");
  EXPECT_EQ(Command("--info '" + text.string() + "'").err,
            "qqwry-build: " + text.string() + " is no location database: too short\n");
}

TEST_F(MmdbCommand, FailuresSayWhyAndLeaveTheFilesAlone) {
  const std::string city = Fixture("flat");
  const std::string asn = AsCsv();
  const fs::path outputs = directory_.path() / "outputs";
  fs::create_directory(outputs);
  const std::string output = (outputs / "world.dat").string();
  const std::string text = directory_.Write("text.mmdb", "not a database\n").string();
  const fs::path link = directory_.path() / "link.mmdb";
  fs::create_symlink(city, link);
  const struct {
    const char* situation;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"missing city file", "--from-mmdb /nonexistent/city.mmdb '" + output + "'",
       "qqwry-build: cannot open /nonexistent/city.mmdb: No such file or directory\n"},
      {"not a database", "--from-mmdb '" + text + "' '" + output + "'",
       "qqwry-build: cannot read " + text +
           ": The MaxMind DB file contains invalid metadata\n"},
      {"missing AS file", "--from-mmdb '" + city + "' --asn /nonexistent/asn.csv '" + output + "'",
       "qqwry-build: cannot open /nonexistent/asn.csv: No such file or directory\n"},
      {"output is the city file", "--from-mmdb '" + city + "' '" + link.string() + "'",
       "qqwry-build: the output " + link.string() +
           " is one of the inputs; writing it would destroy that input\n"},
      {"output is the AS file", "--from-mmdb '" + city + "' --asn '" + asn + "' '" + asn + "'",
       "qqwry-build: the output " + asn +
           " is one of the inputs; writing it would destroy that input\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    std::ofstream(output) << "old";
    const std::string cityBefore = Contents(city);
    const Run run = Command(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(Contents(output), "old");
    EXPECT_EQ(Contents(city), cityBefore);
    EXPECT_EQ(Contents(asn), kAsCsv);
  }
  EXPECT_EQ(Command("--from-mmdb '" + city + "' --utf8 out.dat").err.substr(0, 78),
            "qqwry-build: --from-mmdb writes ASCII, or with --lang the language's code page");
  EXPECT_EQ(Command("--asn a.csv in.csv out.dat").status, 2);
}

}  // namespace
