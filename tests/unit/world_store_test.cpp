// The world store: address texts, the lookups over MaxMind DB files of the GeoIP2 schemas, languages.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "location/ipv6_address.h"
#include "location/location.h"
#include "location/world_store.h"
#include "tests/support/database_image.h"

namespace {

using location::Ipv6Address;
using location::MaxMindFile;
using testing_support::Ip;
using testing_support::TempDirectory;

// The tests read these files in place. Those that need a damaged or replaced file build it in a
// TempDirectory, so the fixtures stay the same for every test.
const std::filesystem::path kFixtures = WORLD_FIXTURES;

// For texts the test expects to be valid. A bad one is recorded as a failure and yields the
// all-zero address, so the caller goes on without reading an empty optional.
Ipv6Address Address(const std::string& value) {
  const auto parsed = location::ParseIpv6Address(text::FromAscii(value));
  if (!parsed) ADD_FAILURE() << "not an address: " << value;
  return parsed.value_or(Ipv6Address{});
}

// The store over the fixture City file (and ASN file), names in the languages given.
location::Databases Open(const std::string& city, const std::string& asn = "",
                         const std::vector<std::string>& languages = {"en"}) {
  std::unique_ptr<MaxMindFile> cityFile;
  std::unique_ptr<MaxMindFile> asnFile;
  // EXPECT and not ASSERT, because the fatal macros return without a value and so cannot be used
  // in a function that returns one.
  EXPECT_EQ(MaxMindFile::Open((kFixtures / city).u16string(), MaxMindFile::Kind::kCity, languages,
                              &cityFile),
            MaxMindFile::Status::kOpened)
      << city;
  // An empty name means no ASN file: asnFile stays null and the store is built on the City file
  // alone.
  if (!asn.empty()) {
    EXPECT_EQ(MaxMindFile::Open((kFixtures / asn).u16string(), MaxMindFile::Kind::kAsn, languages,
                                &asnFile),
              MaxMindFile::Status::kOpened)
        << asn;
  }
  // Both files are moved into the store, which owns them from here on.
  return {{}, std::make_shared<location::WorldStore>(std::move(cityFile), std::move(asnFile))};
}

// Goes through UTF-8 both ways, so the tables can use plain string literals and a failure prints
// readable text. An empty result means that nothing is known or that the text is no address.
std::string Text(const location::Databases& databases, const std::string& address) {
  return text::ToUtf8(location::LookupLocation(databases, text::FromUtf8(address)));
}

TEST(Ipv6AddressText, TableOfTexts) {
  struct Case {
    const char* text;
    const char* expected;  // the 16 bytes in hex, or nullptr for a refused text
  };
  // The rules at the edges: "::" stands for at least one group, so it may follow seven groups but
  // not eight, and may appear once. A dotted IPv4 tail takes the place of the last two groups and
  // must end the address. A zone after "%" is dropped from the bytes but may not be empty. A bare
  // IPv4 address is refused.
  const Case cases[] = {
      {"2001:db8::1", "20010db8000000000000000000000001"},
      {"2001:DB8::1", "20010db8000000000000000000000001"},
      {"::", "00000000000000000000000000000000"},
      {"::1", "00000000000000000000000000000001"},
      {"1::", "00010000000000000000000000000000"},
      {"1:2:3:4:5:6:7:8", "00010002000300040005000600070008"},
      {"1:2:3:4:5:6:7::", "00010002000300040005000600070000"},
      {"::2:3:4:5:6:7:8", "00000002000300040005000600070008"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffffffffffffffffffffffffffffffff"},
      {"::ffff:8.8.4.4", "00000000000000000000ffff08080404"},
      {"1:2:3:4:5:6:1.2.3.4", "00010002000300040005000601020304"},
      {"fe80::1%12", "fe800000000000000000000000000001"},
      {"fe80::1%eth0", "fe800000000000000000000000000001"},
      {"", nullptr},
      {":", nullptr},
      {":::", nullptr},
      {"1:", nullptr},
      {":1", nullptr},
      {"1::2::3", nullptr},
      {"1:2:3:4:5:6:7", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"1:2:3:4:5:6:7:8::", nullptr},
      {"::1:2:3:4:5:6:7:8", nullptr},
      {"12345::", nullptr},
      {"g::1", nullptr},
      {" ::1", nullptr},
      {"::1 ", nullptr},
      {"::256.1.1.1", nullptr},
      {"::1.2.3", nullptr},
      {"::1.2.3.4.5", nullptr},
      {"1:2:3:4:5:6:7:1.2.3.4", nullptr},
      {"::1.2.3.4:5", nullptr},
      {"fe80::1%", nullptr},
      {"[::1]", nullptr},
      {"1.2.3.4", nullptr},
  };
  for (const Case& c : cases) {
    const auto parsed = location::ParseIpv6Address(text::FromAscii(c.text));
    if (c.expected == nullptr) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    // Fatal, since the loop below dereferences the parsed value.
    ASSERT_TRUE(parsed) << c.text;
    std::string hex;
    for (std::uint8_t byte : *parsed) {
      static const char digits[] = "0123456789abcdef";
      // High half first, then the low one: the byte 0xb8 gives "b" and then "8".
      hex += digits[byte >> 4];
      hex += digits[byte & 15];
    }
    EXPECT_EQ(hex, c.expected) << c.text;
  }
  EXPECT_EQ(location::MappedIpv4Address(Address("::ffff:8.8.4.4")), Ip(8, 8, 4, 4));
  // The mapped address is recognised by its bytes, not its spelling: the groups 808 and 404 are
  // the bytes 8, 8 and 4, 4.
  EXPECT_EQ(location::MappedIpv4Address(Address("::ffff:808:404")), Ip(8, 8, 4, 4));
  // An address counts as mapped only with 80 zero bits followed by ffff. These three miss in turn:
  // no ffff at all, a first group that is not zero, and fffe in place of ffff.
  EXPECT_FALSE(location::MappedIpv4Address(Address("::8.8.4.4")));
  EXPECT_FALSE(location::MappedIpv4Address(Address("1::ffff:8.8.4.4")));
  EXPECT_FALSE(location::MappedIpv4Address(Address("::fffe:8.8.4.4")));
}

TEST(Ipv4AddressText, OnlyFourDottedParts) {
  EXPECT_EQ(location::ParseIpv4Address(u"8.8.4.4"), Ip(8, 8, 4, 4));
  // Zero is a valid result and must differ from a refusal: an empty optional would not compare
  // equal to 0u.
  EXPECT_EQ(location::ParseIpv4Address(u"0.0.0.0"), 0u);
  EXPECT_EQ(location::ParseIpv4Address(u"255.255.255.255"), 0xFFFFFFFFu);
  // Refused in turn: empty text, too few parts, too many, a part above 255, a blank before or
  // after, a letter, an empty part, four digits in a part, and a sign.
  for (const char16_t* refused : {u"", u"8.8.4", u"8.8.4.4.4", u"256.1.1.1", u" 8.8.4.4",
                                  u"8.8.4.4 ", u"8.8.4.x", u"8..4.4", u"1234.1.1.1", u"-1.1.1.1"}) {
    EXPECT_FALSE(location::ParseIpv4Address(refused)) << text::ToUtf8(refused);
  }
  // The opposite direction of MappedIpv4Address, giving the same 16 bytes as the parsed text.
  EXPECT_EQ(location::MappedAddress(Ip(8, 8, 4, 4)), Address("::ffff:8.8.4.4"));
}

// The same places through the bundled file's schema (the AS in the record) and through a GeoLite2
// City file with its ASN file beside it.
TEST(WorldStore, LocationTextsOfBothSchemas) {
  // Has to stay alive as long as the table below, which keeps pointers into it.
  const std::string view = "Mountain View, California, United States AS15169 Google LLC";
  const struct {
    const char* address;
    const char* world;  // from the bundled schema
    const char* city;   // from the City file and the ASN file (IPv4 AS data only)
  } cases[] = {
      {"8.8.8.8", view.c_str(), view.c_str()},
      {"8.8.8.0", view.c_str(), view.c_str()},
      {"8.8.8.255", view.c_str(), view.c_str()},
      {"8.7.255.255", "", "Unknown country AS3356 Level 3 Parent, LLC"},  // the ASN file's /13
      {"::ffff:8.8.8.8", view.c_str(), view.c_str()},
      {"::FFFF:808:808", view.c_str(), view.c_str()},
      // A city named as its state is left out, as the state is where it names the country.
      {"61.148.143.1", "Beijing, China AS4808 China Unicom", "Beijing, China"},
      {"193.0.14.129", "Amsterdam, North Holland, Netherlands AS25152 RIPE NCC",
       "Amsterdam, North Holland, Netherlands AS25152 RIPE NCC"},
      {"41.1.2.3", "C\u00f4te d'Ivoire", "C\u00f4te d'Ivoire"},  // a country alone
      {"45.0.0.1", "Unknown country AS64500 Nowhere Networks",
       "Unknown country AS64500 Nowhere Networks"},  // an AS alone
      // Special-purpose ranges keep their names, whatever the file says of them.
      {"192.168.1.1", "Private use (RFC 1918, 192.168.0.0/16)",
       "Private use (RFC 1918, 192.168.0.0/16)"},
      {"127.0.0.1", "Loopback (RFC 1122, 127.0.0.0/8)", "Loopback (RFC 1122, 127.0.0.0/8)"},
      {"100.64.0.1", "Shared address space (RFC 6598, carrier-grade NAT, 100.64.0.0/10)",
       "Shared address space (RFC 6598, carrier-grade NAT, 100.64.0.0/10)"},
      {"203.0.113.7", "Documentation (TEST-NET-3, RFC 5737, 203.0.113.0/24)",
       "Documentation (TEST-NET-3, RFC 5737, 203.0.113.0/24)"},
      {"255.255.255.255", "Limited broadcast (RFC 919, 255.255.255.255/32)",
       "Limited broadcast (RFC 919, 255.255.255.255/32)"},
      {"2001:4860::8888", view.c_str(), "Mountain View, California, United States"},
      {"2001:db8::1", "Documentation (RFC 3849, 2001:db8::/32)",
       "Documentation (RFC 3849, 2001:db8::/32)"},
      {"2a00:1450:4001::1", "Z\u00fcrich, Zurich, Switzerland", "Z\u00fcrich, Zurich, Switzerland"},
      {"::1", "Loopback (RFC 4291, ::1/128)", "Loopback (RFC 4291, ::1/128)"},
      {"fe80::1%eth0", "Link local (RFC 4291, fe80::/10)", "Link local (RFC 4291, fe80::/10)"},
      // Nothing known, or no address at all.
      {"9.9.9.9", "Z\u00fcrich, Zurich, Switzerland AS19281 Quad9",
       "Z\u00fcrich, Zurich, Switzerland AS19281 Quad9"},
      {"1.1.1.1", "", ""},
      {"2c0f::1", "", ""},
      {"8.8.8", "", ""},
      {" 8.8.8.8", "", ""},
      {"example.com", "", ""},
      {"", "", ""},
  };
  // No ASN file is needed here, as this schema's records hold the AS themselves.
  const location::Databases world = Open("world.mmdb");
  const location::Databases city = Open("city.mmdb", "asn.mmdb");
  for (const auto& c : cases) {
    EXPECT_EQ(Text(world, c.address), c.world) << c.address;
    EXPECT_EQ(Text(city, c.address), c.city) << c.address;
  }
}

TEST(WorldStore, Places) {
  const location::Databases world = Open("world.mmdb");
  model::Place view;
  view.city = u"Mountain View";
  view.state = u"California";
  view.countryCode = u"US";
  view.country = u"United States";
  view.coordinates = model::Coordinates{37.4225, -122.085};
  view.asNumber = 15169;
  view.asOrganisation = u"Google LLC";
  // Plain IPv4, the same address mapped into IPv6, and an IPv6 address of its own must all give
  // the same place, compared field by field with the coordinates and the AS.
  EXPECT_EQ(location::LookupPlace(world, u"8.8.8.8"), view);
  EXPECT_EQ(location::LookupPlace(world, u"::ffff:8.8.8.8"), view);
  EXPECT_EQ(location::LookupPlace(world, u"2001:4860::1"), view);

  // City and state are separate names and may be spelled differently, here with and without the
  // umlaut. The AS fields stay unset, and the comparison fails if the lookup fills them.
  model::Place zurich;
  zurich.city = u"Z\u00fcrich";
  zurich.state = u"Zurich";
  zurich.countryCode = u"CH";
  zurich.country = u"Switzerland";
  zurich.coordinates = model::Coordinates{47.3769, 8.5417};
  EXPECT_EQ(location::LookupPlace(world, u"2a00:1450::1"), zurich);  // no AS

  model::Place system;
  system.asNumber = 64500;
  system.asOrganisation = u"Nowhere Networks";
  EXPECT_EQ(location::LookupPlace(world, u"45.0.0.1"), system);  // no place, no coordinates

  // The AS from the ASN file beside a City file of no AS.
  const location::Databases city = Open("city.mmdb", "asn.mmdb");
  // Place and AS come from two files here, yet the result must equal the one read from a single
  // record.
  EXPECT_EQ(location::LookupPlace(city, u"8.8.8.8"), view);

  for (const char16_t* none : {u"192.168.1.1", u"127.0.0.1", u"2001:db8::1", u"1.1.1.1", u"host",
                               u"", u"8.8.8"}) {
    EXPECT_FALSE(location::LookupPlace(world, none)) << text::ToUtf8(none);
  }
  // A null store has to be accepted: a place is looked up in the world store alone, so the other
  // database's path does not help.
  EXPECT_FALSE(location::LookupPlace({u"qqwry.dat", nullptr}, u"8.8.8.8"));  // no world store
}

// The language falls back name by name, not record by record: in Chinese, "Mountain View" stays
// English beside a translated state and country. Leaving out a state named as its city depends on
// the language too: in English both are "Beijing" and one is dropped, in Chinese the two names
// differ and both are shown.
TEST(WorldStore, NamesInTheUsersLanguageWhereTheFileHasThem) {
  // The list runs from the most specific language to the least. "zh_CN.UTF-8" loses its encoding,
  // gets a hyphen and becomes zh-CN, then zh, then en. English closes every list but appears once,
  // so "en_US.UTF-8" gives en-US and en, and an empty setting gives en alone.
  const struct {
    const char* language;
    std::vector<std::string> languages;
    const char* view;     // 8.8.8.8
    const char* beijing;  // 61.148.143.1
  } cases[] = {
      {"zh_CN.UTF-8", {"zh-CN", "zh", "en"},
       "Mountain View, \u52a0\u5229\u798f\u5c3c\u4e9a\u5dde, \u7f8e\u56fd AS15169 Google LLC",
       "\u5317\u4eac, \u5317\u4eac\u5e02, \u4e2d\u56fd AS4808 China Unicom"},
      {"de_DE.UTF-8", {"de-DE", "de", "en"},
       "Mountain View, Kalifornien, Vereinigte Staaten AS15169 Google LLC",
       "Beijing, China AS4808 China Unicom"},  // no German names there: English, level by level
      {"de", {"de", "en"}, "Mountain View, Kalifornien, Vereinigte Staaten AS15169 Google LLC",
       "Beijing, China AS4808 China Unicom"},
      {"fr-FR", {"fr-FR", "fr", "en"}, "Mountain View, California, United States AS15169 Google LLC",
       "Beijing, China AS4808 China Unicom"},
      {"en_US.UTF-8", {"en-US", "en"},
       "Mountain View, California, United States AS15169 Google LLC",
       "Beijing, China AS4808 China Unicom"},
      {"", {"en"}, "Mountain View, California, United States AS15169 Google LLC",
       "Beijing, China AS4808 China Unicom"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> languages = location::NameLanguages(text::FromAscii(c.language));
    EXPECT_EQ(languages, c.languages) << c.language;
    // Languages are given when a file is opened, so each case opens it again, with the list just
    // derived and not the expected one. That ties the two steps together.
    const location::Databases world = Open("world.mmdb", "", languages);
    EXPECT_EQ(Text(world, "8.8.8.8"), c.view) << c.language;
    EXPECT_EQ(Text(world, "61.148.143.1"), c.beijing) << c.language;
  }
}

TEST(WorldStore, FilesOfAnotherKindOrDamagedAreForeign) {
  TempDirectory directory;
  // Read in binary mode so the bytes stay exact. A MaxMind DB file keeps its metadata at its end,
  // so the first half used below is a database without any.
  const std::string world = [] {
    std::ifstream in(kFixtures / "world.mmdb", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // The bundled file opens as either kind, since its records hold both place and AS. A file that
  // can be read but does not fit the kind is foreign; a path with no file, or one naming a
  // directory, is missing.
  const struct {
    const char* name;
    std::filesystem::path path;
    MaxMindFile::Kind kind;
    MaxMindFile::Status status;
  } cases[] = {
      {"bundled schema as City", kFixtures / "world.mmdb", MaxMindFile::Kind::kCity, MaxMindFile::Status::kOpened},
      {"bundled schema as ASN", kFixtures / "world.mmdb", MaxMindFile::Kind::kAsn, MaxMindFile::Status::kOpened},
      {"City file as ASN", kFixtures / "city.mmdb", MaxMindFile::Kind::kAsn, MaxMindFile::Status::kForeign},
      {"ASN file as City", kFixtures / "asn.mmdb", MaxMindFile::Kind::kCity, MaxMindFile::Status::kForeign},
      {"flat schema", kFixtures / "flat.mmdb", MaxMindFile::Kind::kCity, MaxMindFile::Status::kForeign},
      {"empty", directory.Write("empty.mmdb", ""), MaxMindFile::Kind::kCity, MaxMindFile::Status::kForeign},
      {"no metadata", directory.Write("cut.mmdb", world.substr(0, world.size() / 2)),
       MaxMindFile::Kind::kCity, MaxMindFile::Status::kForeign},
      {"text", directory.Write("text.mmdb", "not a database\n"), MaxMindFile::Kind::kCity,
       MaxMindFile::Status::kForeign},
      {"missing", directory.path() / "none.mmdb", MaxMindFile::Kind::kCity, MaxMindFile::Status::kMissing},
      {"a directory", directory.path(), MaxMindFile::Kind::kCity, MaxMindFile::Status::kMissing},
  };
  for (const auto& c : cases) {
    // A fresh pointer for each case, so a file opened by an earlier one cannot satisfy the check
    // below.
    std::unique_ptr<MaxMindFile> file;
    EXPECT_EQ(MaxMindFile::Open(c.path.u16string(), c.kind, {"en"}, &file), c.status) << c.name;
    // The pointer is set exactly when the status is kOpened, so callers may rely on either.
    EXPECT_EQ(file != nullptr, c.status == MaxMindFile::Status::kOpened) << c.name;
  }
}

// As an updater replaces its files: the new file renamed over the old one. The open store keeps
// reading the old file until it is asked to take up replaced files, as a trace starts.
TEST(WorldStore, TakesUpAFileRenamedOverItsOwn) {
  TempDirectory directory;
  const std::filesystem::path path = directory.path() / "GeoLite2-City.mmdb";
  // Works on a copy, because the test later renames other files over this path.
  std::filesystem::copy_file(kFixtures / "city.mmdb", path);
  std::unique_ptr<MaxMindFile> file;
  ASSERT_EQ(MaxMindFile::Open(path.u16string(), MaxMindFile::Kind::kCity, {"en"}, &file),
            MaxMindFile::Status::kOpened);
  // The handle is const but the store behind it is shared, so taking up a new file shows through
  // this same object.
  const location::Databases databases{{}, std::make_shared<location::WorldStore>(std::move(file), nullptr)};
  EXPECT_EQ(Text(databases, "8.8.8.8"), "Mountain View, California, United States");

  location::TakeUpReplacedFiles(databases);  // nothing replaced: the same file stays
  EXPECT_EQ(Text(databases, "8.8.8.8"), "Mountain View, California, United States");

  // In the same directory as the file it will replace, so the rename stays within one file system.
  const std::filesystem::path next = directory.path() / "GeoLite2-City.mmdb.new";
  // The bundled schema serves as the newer file because its records carry the AS: the text ends in
  // "AS15169 Google LLC" once the new file is read and at the country before that.
  std::filesystem::copy_file(kFixtures / "world.mmdb", next);
  std::filesystem::rename(next, path);
  // The path already names the new file, but the lookup still answers from the old one, without
  // the AS.
  EXPECT_EQ(Text(databases, "8.8.8.8"), "Mountain View, California, United States");
  location::TakeUpReplacedFiles(databases);
  EXPECT_EQ(Text(databases, "8.8.8.8"),
            "Mountain View, California, United States AS15169 Google LLC");

  // A damaged replacement leaves the file that was read.
  std::filesystem::copy_file(kFixtures / "flat.mmdb", next);
  // The earlier rename freed the name in next, which let the copy above succeed; copy_file fails
  // by default if its target exists.
  std::filesystem::rename(next, path);
  // flat.mmdb is refused as a City file in the test above, so the store must go on with the file
  // it has, and the AS stays in the text.
  location::TakeUpReplacedFiles(databases);
  EXPECT_EQ(Text(databases, "8.8.8.8"),
            "Mountain View, California, United States AS15169 Google LLC");
}

}  // namespace
