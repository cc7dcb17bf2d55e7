// The world file: qqwry-build --world-mmdb on small City and AS files of both families, every
// kind of address looked up through libmaxminddb; the libloc fallback; sameness of the bytes.
#include <arpa/inet.h>
#include <sys/wait.h>

#include <maxminddb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/command_run.h"
#include "tests/support/database_image.h"
#include "tools/dbbuild/mmdb_conversion.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Contents;
using testing_support::TempDirectory;

constexpr const char* kAsIpv4 =
    "8.0.0.0,8.7.255.255,3356,\"Level 3 Parent, LLC\"\n"
    "8.8.4.0,8.8.4.255,15169,Google LLC\n"
    "8.8.8.0,8.8.8.255,15169,Google LLC\n"
    "9.9.9.0,9.9.9.255,19281,Quad9\n"
    "45.0.0.0,45.0.255.255,64500,Nowhere Networks\n"
    "192.168.0.0,192.168.255.255,64501,Private Squatters\n"
    "193.0.14.0,193.0.15.255,25152,RIPE NCC\n";
constexpr const char* kAsIpv6 =
    "2001:4860::,2001:4860:ffff:ffff:ffff:ffff:ffff:ffff,15169,Google LLC\n"
    "2400:cb00::,2400:cb00:ffff:ffff:ffff:ffff:ffff:ffff,13335,\"Cloudflare, Inc.\"\n";

// What a record of the world file says, in one line: city|state|code|German name|AS|organisation|
// coordinates; "none" where the address has no record.
std::string Describe(MMDB_s* db, const std::string& address) {
  int gai = 0, status = 0;
  MMDB_lookup_result_s result = MMDB_lookup_string(db, address.c_str(), &gai, &status);
  if (gai != 0 || status != MMDB_SUCCESS) return "lookup failed";
  if (!result.found_entry) return "none";
  const auto text = [&](std::vector<const char*> path) {
    path.push_back(nullptr);
    MMDB_entry_data_s data{};
    if (MMDB_aget_value(&result.entry, &data, path.data()) != MMDB_SUCCESS || !data.has_data) {
      return std::string();
    }
    switch (data.type) {
      case MMDB_DATA_TYPE_UTF8_STRING: return std::string(data.utf8_string, data.data_size);
      case MMDB_DATA_TYPE_UINT32: return std::to_string(data.uint32);
      case MMDB_DATA_TYPE_DOUBLE: {
        char number[32];
        std::snprintf(number, sizeof number, "%g", data.double_value);
        return std::string(number);
      }
      default: return std::string("type ") + std::to_string(data.type);
    }
  };
  std::string where = text({"location", "latitude"});
  if (!where.empty()) where += "," + text({"location", "longitude"});
  return text({"city", "names", "en"}) + "|" + text({"subdivisions", "0", "names", "en"}) + "|" +
         text({"country", "iso_code"}) + "|" + text({"country", "names", "de"}) + "|" +
         text({"autonomous_system_number"}) + "|" + text({"autonomous_system_organization"}) +
         "|" + where;
}

class WorldMmdb : public ::testing::Test {
 protected:
  std::string Fixture(const std::string& schema) {
    return testing_support::MmdbFixture(WRITE_MMDB, schema, directory_.path());
  }

  // qqwry-build with the arguments; its exit status, the output in *out.
  int Build(const std::string& arguments, std::string* out = nullptr) {
    const fs::path log = directory_.path() / "log";
    const std::string line =
        std::string("'") + QQWRY_BUILD + "' " + arguments + " >'" + log.string() + "' 2>&1";
    const int raw = std::system(line.c_str());
    if (out) *out = Contents(log);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string OpenData(const std::string& name) {
    const std::string as4 = directory_.Write("asn-ipv4.csv", kAsIpv4).string();
    const std::string as6 = directory_.Write("asn-ipv6.csv", kAsIpv6).string();
    const std::string output = (directory_.path() / name).string();
    std::string log;
    EXPECT_EQ(Build("--world-mmdb --city '" + Fixture("flat") + "' --city '" + Fixture("ipv6") +
                        "' --asn '" + as4 + "' --asn '" + as6 + "' --source 'the tests' '" +
                        output + "'",
                    &log),
              0)
        << log;
    return output;
  }

  TempDirectory directory_;
};

TEST_F(WorldMmdb, EveryKindOfAddressReadsWhatItsSourcesSay) {
  const std::string file = OpenData("world.mmdb");
  MMDB_s db{};
  ASSERT_EQ(MMDB_open(file.c_str(), MMDB_MODE_MMAP, &db), MMDB_SUCCESS);
  struct Case {
    const char* address;
    const char* expected;
  };
  const Case cases[] = {
      // City, state, country in both languages, AS of the CSV, the city file's coordinates.
      {"8.8.8.8", "Mountain View|California|US|Vereinigte Staaten|15169|Google LLC|1.5,2.5"},
      {"8.8.4.0", "Mountain View|California|US|Vereinigte Staaten|15169|Google LLC|1.5,2.5"},
      {"8.1.2.3", "Ashburn|Virginia|US|Vereinigte Staaten|3356|Level 3 Parent, LLC|1.5,2.5"},
      // A city without an AS keeps its city; an AS without a city keeps its AS.
      {"8.9.0.1", "Ashburn|Virginia|US|Vereinigte Staaten|||1.5,2.5"},
      {"45.0.0.1", "||||64500|Nowhere Networks|"},
      // A translation that reads as the English name is left out: readers fall back to "en".
      {"41.0.0.1", "|Abidjan|CI||||1.5,2.5"},
      {"9.9.9.9", "Zürich|Zurich|CH|Schweiz|19281|Quad9|1.5,2.5"},
      // The special-purpose ranges have no record, whatever the sources say of them.
      {"192.168.1.1", "none"},
      {"10.0.0.1", "none"},
      {"127.0.0.1", "none"},
      // IPv4 through its IPv6 places.
      {"::ffff:8.8.8.8", "Mountain View|California|US|Vereinigte Staaten|15169|Google LLC|1.5,2.5"},
      {"2002:808:808::1", "Mountain View|California|US|Vereinigte Staaten|15169|Google LLC|1.5,2.5"},
      // IPv6, from the second city file where the first has none: nested networks, a state without a city, an AS alone, special ranges left out.
      {"2001:4860:4860::8888", "Ashburn|Virginia|US|Vereinigte Staaten|15169|Google LLC|"},
      {"2001:4860:1::1", "Mountain View|California|US|Vereinigte Staaten|15169|Google LLC|"},
      {"2a00:1450::1", "Zürich|Zurich|CH|Schweiz|||"},
      {"2c0f:f000::1", "|Abidjan|CI||||"},
      {"2400:cb00::1", "||||13335|Cloudflare, Inc.|"},
      {"2001:db8:1::1", "none"},
      {"fd00::1", "none"},
      {"ffff::1", "none"},
      {"2001:4861::1", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(&db, c.address), c.expected) << c.address;

  // The metadata: the type, the languages of the country names, the sources, the data's date.
  const MMDB_metadata_s& m = db.metadata;
  EXPECT_EQ(std::string(m.database_type), "tracert-location-World");
  EXPECT_EQ(m.ip_version, 6);
  EXPECT_EQ(m.build_epoch, 1780666922u);
  std::vector<std::string> languages(m.languages.names, m.languages.names + m.languages.count);
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(languages[0], "en");
  for (const char* language : {"de", "zh-CN", "pt-BR"}) {
    EXPECT_NE(std::find(languages.begin(), languages.end(), language), languages.end()) << language;
  }
  ASSERT_EQ(m.description.count, 1u);
  const std::string description = m.description.descriptions[0]->description;
  EXPECT_NE(description.find("IP Geolocation by DB-IP (https://db-ip.com), CC BY 4.0"),
            std::string::npos) << description;
  EXPECT_NE(description.find("built 2026-06-05"), std::string::npos) << description;
  EXPECT_NE(description.find("the tests"), std::string::npos) << description;
  // The Chinese name of a country, as a reader under zh_CN asks for it.
  int gai = 0, status = 0;
  MMDB_lookup_result_s result = MMDB_lookup_string(&db, "9.9.9.9", &gai, &status);
  MMDB_entry_data_s data{};
  ASSERT_EQ(MMDB_get_value(&result.entry, &data, "country", "names", "zh-CN", nullptr),
            MMDB_SUCCESS);
  EXPECT_EQ(std::string(data.utf8_string, data.data_size), "瑞士");
  MMDB_close(&db);

  // The same inputs give the same bytes.
  EXPECT_EQ(Contents(OpenData("again.mmdb")), Contents(file));
}

TEST_F(WorldMmdb, GeoIp2CityAndAsnFilesAndInfo) {
  const std::string output = (directory_.path() / "geoip2.mmdb").string();
  std::string log;
  ASSERT_EQ(Build("--world-mmdb --city '" + Fixture("nested") + "' --asn '" + Fixture("asn") +
                      "' --no-6to4 '" + output + "'",
                  &log),
            0)
      << log;
  MMDB_s db{};
  ASSERT_EQ(MMDB_open(output.c_str(), MMDB_MODE_MMAP, &db), MMDB_SUCCESS);
  EXPECT_EQ(Describe(&db, "8.8.8.8"), "Mountain View|California|US|Vereinigte Staaten|15169|Google LLC|");
  // Placed in no country, registered in one.
  EXPECT_EQ(Describe(&db, "45.1.0.1"), "||SC|Seychellen|||");
  EXPECT_EQ(Describe(&db, "::ffff:9.9.9.9"), "Zürich|Zurich|CH|Schweiz|19281|Quad9|");
  EXPECT_EQ(Describe(&db, "2002:909:909::1"), "none") << "--no-6to4 leaves 2002::/16 alone";
  MMDB_close(&db);

  ASSERT_EQ(Build("--info '" + output + "'", &log), 0) << log;
  EXPECT_NE(log.find("type:        tracert-location-World"), std::string::npos) << log;
  EXPECT_NE(log.find("MaxMind DB, IPv6 and IPv4"), std::string::npos) << log;
  EXPECT_NE(log.find("built:       2026-06-05 13:42 UTC"), std::string::npos) << log;
  EXPECT_NE(log.find("languages:   en "), std::string::npos) << log;
}

// The world file is a City file like any other: --from-mmdb makes a qqwry.dat of it, the AS
// from its own records, the special ranges laid over it again.
TEST_F(WorldMmdb, ConvertsBackIntoADatabaseForOtherTools) {
  dbbuild::MmdbOptions options;
  options.city = OpenData("world.mmdb");
  dbbuild::MmdbConversion conversion;
  std::string error;
  ASSERT_TRUE(dbbuild::ConvertMmdb(options, &conversion, &error)) << error;
  EXPECT_EQ(conversion.cityType, "tracert-location-World");
  EXPECT_EQ(conversion.asnSource, "the city file's own");
  const auto at = [&](const char* dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    const std::uint32_t value = ntohl(address.s_addr);
    for (const dbbuild::Range& range : conversion.ranges) {
      if (range.start <= value && value <= range.end) return range.country + "|" + range.area;
    }
    return std::string("none");
  };
  EXPECT_EQ(at("8.8.8.8"), "Mountain View, California, United States| AS15169 Google LLC");
  EXPECT_EQ(at("8.9.0.1"), "Ashburn, Virginia, United States|");
  EXPECT_EQ(at("45.0.0.1"), "Unknown country| AS64500 Nowhere Networks");
  EXPECT_EQ(at("192.168.1.1"), "Private use| (RFC 1918, 192.168.0.0/16)");
  EXPECT_EQ(at("9.9.9.9"), "Zurich, Switzerland| AS19281 Quad9");
}

TEST_F(WorldMmdb, CommandRefusals) {
  const std::string city = Fixture("flat");
  struct Case {
    const char* name;
    std::string arguments;
  };
  const Case cases[] = {
      {"no output", "--world-mmdb --city '" + city + "'"},
      {"no city", "--world-mmdb out.mmdb"},
      {"with --lang", "--world-mmdb --city '" + city + "' --lang de out.mmdb"},
      {"--city without --world-mmdb", "--from-mmdb '" + city + "' --city '" + city + "' out.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(c.arguments), 2) << c.name;
  // The output is one of the inputs: refused before anything is written.
  const std::string before = Contents(city);
  EXPECT_EQ(Build("--world-mmdb --city '" + city + "' '" + city + "'"), 1);
  EXPECT_EQ(Contents(city), before);
  std::string log;
  EXPECT_EQ(Build("--world-mmdb --city '" + (directory_.path() / "missing.mmdb").string() +
                      "' '" + (directory_.path() / "out.mmdb").string() + "'",
                  &log),
            1);
  EXPECT_NE(log.find("missing.mmdb"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(directory_.path() / "out.mmdb"));
}

}  // namespace
