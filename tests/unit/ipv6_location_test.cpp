// The IPv6 companion file: address texts, the writer, the reader at its boundaries and on damage.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "location/discovery.h"
#include "location/ipv6_address.h"
#include "location/ipv6_format.h"
#include "location/ipv6_lookup.h"
#include "location/location.h"
#include "tests/support/database_image.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/ipv6_database_builder.h"

namespace {

using location::Ipv6Address;
using testing_support::Ip;
using testing_support::TempDirectory;
namespace format = location::ipv6_format;

// A bad literal in a test is reported without stopping, because the fatal assertions need a
// function returning void. The value-initialised address that comes back lets the test run on,
// already marked as failed.
Ipv6Address Address(const std::string& value) {
  const auto parsed = location::ParseIpv6Address(text::FromAscii(value));
  if (!parsed) ADD_FAILURE() << "not an address: " << value;
  return parsed.value_or(Ipv6Address{});
}

// Both ends belong to the range. Their order is not checked here, which lets the builder tests
// pass a reversed range.
dbbuild::Ipv6Range Range(const std::string& first, const std::string& last, std::string country,
                         std::string area) {
  return {Address(first), Address(last), std::move(country), std::move(area)};
}

// The lookup of the address with the IPv4 database and the companion file at these paths.
std::string Lookup(const std::filesystem::path& ipv4, const std::filesystem::path& ipv6,
                   const std::string& address) {
  return text::ToUtf8(
      location::LookupLocation({ipv4.u16string(), ipv6.u16string()}, text::FromUtf8(address)));
}
// The IPv4 path is left empty, so a location found this way can only come from the companion file.
std::string Lookup(const std::filesystem::path& ipv6, const std::string& address) {
  return Lookup({}, ipv6, address);
}

TEST(Ipv6AddressText, TableOfTexts) {
  struct Case {
    const char* text;
    const char* expected;  // the 16 bytes in hex, or nullptr for a refused text
  };
  // Rules behind the table: "::" may stand for a single group, so seven groups plus "::" pass and
  // eight plus "::" do not. A dotted tail counts as two groups and must come last: six groups
  // before it make eight, seven make nine and are refused. A zone after "%" is dropped from the
  // bytes, but it may not be empty.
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
    // A fatal check, since the loop below dereferences the result.
    ASSERT_TRUE(parsed) << c.text;
    std::string hex;
    for (std::uint8_t byte : *parsed) {
      static const char digits[] = "0123456789abcdef";
      // The high half of the byte comes first, so 0xdb is written as "db" and the digits read in
      // the order of the address text.
      hex += digits[byte >> 4];
      hex += digits[byte & 15];
    }
    EXPECT_EQ(hex, c.expected) << c.text;
  }
  EXPECT_EQ(location::MappedIpv4Address(Address("::ffff:8.8.4.4")), Ip(8, 8, 4, 4));
  EXPECT_EQ(location::MappedIpv4Address(Address("::ffff:808:404")), Ip(8, 8, 4, 4));
  EXPECT_FALSE(location::MappedIpv4Address(Address("::8.8.4.4")));
  EXPECT_FALSE(location::MappedIpv4Address(Address("1::ffff:8.8.4.4")));
  EXPECT_FALSE(location::MappedIpv4Address(Address("::fffe:8.8.4.4")));
}

// Ranges with gaps between them, at both ends of the address space, and a shared location pair.
class Ipv6Lookup : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so every test gets its own file. If the fatal assertion
  // in it fails, GoogleTest does not run the test body.
  void SetUp() override {
    // The ranges are deliberately out of address order, with the lowest one second. The lookups
    // can find them all only if the builder accepts such input and puts it into a usable order.
    const std::vector<dbbuild::Ipv6Range> ranges = {
        Range("2001:4860::", "2001:4860:ffff:ffff:ffff:ffff:ffff:ffff", "US", " Google"),
        Range("::", "::ff", "Zero", ""),
        Range("2001:db8::", "2001:db8::ffff", "Doc", " one"),
        Range("2001:db8::1:0", "2001:db8::1:0", "Doc", " single"),
        Range("2a00:1450::", "2a00:1450:ffff:ffff:ffff:ffff:ffff:ffff", "US", " Google"),
        Range("ff00::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Multicast", ""),
    };
    std::string error;
    bytes_ = dbbuild::BuildIpv6Database(ranges, &error);
    ASSERT_FALSE(bytes_.empty()) << error;
    path_ = directory_.Write("qqwry6.dat", bytes_);
  }
  TempDirectory directory_;
  std::string bytes_;
  std::filesystem::path path_;
};

TEST_F(Ipv6Lookup, EveryBoundary) {
  const std::filesystem::path use(path_);
  // Ranges are probed at their first and last address and in the gaps beside them, where an error
  // of one in the search would show. Upper case digits and a zone suffix are covered as well, and
  // two texts that are no addresses give the empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"::", "Zero"},
      {"::ff", "Zero"},
      {"::100", ""},  // just after the first range
      {"2001:485f:ffff:ffff:ffff:ffff:ffff:ffff", ""},  // just before a range
      {"2001:4860::", "US Google"},
      {"2001:4860:4860::8888", "US Google"},
      {"2001:4860:ffff:ffff:ffff:ffff:ffff:ffff", "US Google"},
      {"2001:4861::", ""},  // just after it
      {"2001:db8::", "Doc one"},
      {"2001:db8::ffff", "Doc one"},
      {"2001:db8::1:0", "Doc single"},  // a range of one address, touching no neighbour
      {"2001:db8::1:1", ""},
      {"2001:db8::fffe:ffff", ""},
      {"2a00:1450:4001:80b::200e", "US Google"},
      {"2A00:1450:4001:80B::200E", "US Google"},
      {"fe80::1%12", ""},
      {"feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", ""},
      {"ff00::", "Multicast"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Multicast"},
      {"2001:db8::g", ""},
      {"Tracing:", ""},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(Lookup(use, address), expected) << address;
  // Equal pairs are written once: the second Google range points at the first one's entry.
  static constexpr char kEntries[] = "Zero\0\0Doc\0 one\0Doc\0 single\0US\0 Google\0Multicast\0";
  // Six records but five string pairs. The pairs take 6 + 9 + 12 + 11 + 11 = 49 bytes, and sizeof
  // counts the literal's implicit final NUL, which ends the empty area of Multicast. Writing the
  // Google pair twice would add 11 bytes and fail here.
  EXPECT_EQ(bytes_.size(), format::kHeaderSize + 6 * format::kRangeRecordSize + sizeof kEntries);
}

TEST_F(Ipv6Lookup, MappedAddressesAreIpv4Lookups) {
  TempDirectory directory;
  const std::filesystem::path ipv4(directory.Write(
      "qqwry.dat", dbbuild::BuildDatabase({{Ip(8, 8, 8, 0), Ip(8, 8, 8, 255), "V4", " land"}})));
  // The companion file would say otherwise for the same 16 bytes: it is never asked.
  const std::filesystem::path ipv6(directory.Write(
      "qqwry6.dat", dbbuild::BuildIpv6Database({Range("::ffff:0.0.0.0", "::ffff:255.255.255.255",
                                                      "V6", " file")})));
  EXPECT_EQ(Lookup(ipv4, ipv6, "::ffff:8.8.8.8"), "V4 land");
  EXPECT_EQ(Lookup(ipv4, ipv6, "::FFFF:808:808"), "V4 land");
  EXPECT_EQ(Lookup(ipv4, ipv6, "::ffff:8.8.9.8"), "");
  // The IPv4 rules hold: a last part of 0 is not looked up.
  EXPECT_EQ(Lookup(ipv4, ipv6, "::ffff:8.8.8.0"), "");
  EXPECT_EQ(Lookup(ipv4, ipv6, "8.8.8.8"), "V4 land");
  EXPECT_EQ(Lookup(ipv4, ipv6, "::8.8.8.8"), "");  // IPv4-compatible, not mapped: the companion's business
}

TEST_F(Ipv6Lookup, MissingCompanionLeavesIpv6WithoutLocationAndIpv4AsItWas) {
  TempDirectory directory;
  const std::filesystem::path ipv4(directory.Write(
      "qqwry.dat", dbbuild::BuildDatabase({{Ip(8, 8, 8, 0), Ip(8, 8, 8, 255), "V4", ""}})));
  // Only the path is formed and no file is written there. IPv4 and mapped lookups must still work,
  // because they depend on the other database alone.
  const std::filesystem::path ipv6(directory.path() / "qqwry6.dat");
  EXPECT_EQ(Lookup(ipv4, ipv6, "2001:4860:4860::8888"), "");
  EXPECT_EQ(Lookup(ipv4, ipv6, "::ffff:8.8.8.8"), "V4");
  EXPECT_EQ(Lookup(ipv4, ipv6, "8.8.8.8"), "V4");
  // A directory of that name is no file either.
  const std::filesystem::path directoryPath(directory.path());
  EXPECT_EQ(Lookup(ipv4, directoryPath, "2001:4860:4860::8888"), "");
}

TEST_F(Ipv6Lookup, ATruncatedFileGivesTheEmptyTextAtEveryLength) {
  // One range: its location entry is the file's last byte, so every cut loses something.
  const std::string whole = dbbuild::BuildIpv6Database({Range("2001:db8::", "2001:db8::ff", "A", "b")});
  TempDirectory directory;
  // Runs from the empty file to the whole one. The strings "A", "b" and their NULs are the last 4
  // bytes, so there are four sizes at which the header check passes while the lookup still has to
  // give the empty text.
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const std::filesystem::path use(directory.Write("cut.dat", whole.substr(0, size)));
    EXPECT_EQ(Lookup(use, "2001:db8::7"), size == whole.size() ? "Ab" : "") << size;
    // The header is whole and the records lie inside the file from this size on.
    EXPECT_EQ(location::IsIpv6DatabaseFile((directory.path() / "cut.dat").u16string()),
              size >= format::kHeaderSize + format::kRangeRecordSize)
        << size;
  }
}

TEST_F(Ipv6Lookup, DamagedFilesGiveTheEmptyText) {
  const std::string good = dbbuild::BuildIpv6Database(
      {Range("2001:db8::", "2001:db8::ff", "A", "b"), Range("2001:db8::100", "2001:db8::1ff", "C", "d")});
  // Returns a copy of the good file with one number overwritten, lowest byte first: the value 3
  // becomes a byte 03 followed by zero bytes. The good file itself stays unchanged for the next
  // case.
  const auto patched = [&good](std::size_t at, std::uint64_t value) {
    std::string bytes = good;
    for (std::size_t k = 0; k < format::kNumberSize; ++k) {
      bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    }
    return bytes;
  };
  // The location field of the second record, found by skipping the header and one record. The
  // lookup below asks for ::180, which lies in the second range, so it has to follow this field.
  const std::size_t secondLocation =
      format::kHeaderSize + format::kRangeRecordSize + format::kLocationAt;
  std::string noNul = good;
  noNul.back() = 'x';  // the last area runs into the end of the file
  // The second pair ends the file, so replacing it keeps the offset in the record correct and only
  // the country's length is wrong, by one character. The tail is built with an explicit length
  // because a plain literal would end at its first NUL.
  std::string longCountry = good.substr(0, good.size() - 4);  // "C\0d\0" goes
  longCountry += std::string(format::kMaxStringLength + 1, 'L') + std::string("\0d\0", 3);
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;  // what the discovery's header check says
  };
  // The header check looks at the magic, version, count and records offset, so damage to a
  // location or a string leaves it true and the lookup has to cope. A count of 3 cannot fit, as
  // only 8 bytes of strings follow the two records. The huge values sit near the 64-bit limit,
  // where a sum or product can wrap to a small number: 2^64 - 8 plus 8 is 0.
  const Case cases[] = {
      {"wrong magic", "X" + good.substr(1), false},
      {"older version", good.substr(0, 7) + '\x00' + good.substr(8), false},
      {"count beyond the file", patched(format::kCountAt, 3), false},
      {"huge count", patched(format::kCountAt, ~std::uint64_t{0} / 3), false},
      {"records inside the header", patched(format::kFirstRangeAt, 8), false},
      {"records beyond the file", patched(format::kFirstRangeAt, good.size() + 1), false},
      {"huge records offset", patched(format::kFirstRangeAt, ~std::uint64_t{0} - 7), false},
      {"location beyond the file", patched(secondLocation, good.size() + 5), true},
      {"location at a huge offset", patched(secondLocation, ~std::uint64_t{0}), true},
      {"string without NUL before the end", noNul, true},
      {"country longer than a reader takes", longCountry, true},
  };
  TempDirectory directory;
  for (const Case& c : cases) {
    const auto path = directory.Write("damaged.dat", c.bytes);
    const std::filesystem::path use(path);
    EXPECT_EQ(Lookup(use, "2001:db8::180"), "") << c.name;
    EXPECT_EQ(location::IsIpv6DatabaseFile(path.u16string()), c.valid) << c.name;
  }
  // The undamaged file, for contrast.
  const std::filesystem::path use(directory.Write("good.dat", good));
  // The same addresses give their locations in the intact file, so the empty texts above come from
  // the damage and not from a range that was never there.
  EXPECT_EQ(Lookup(use, "2001:db8::180"), "Cd");
  EXPECT_EQ(Lookup(use, "2001:db8::80"), "Ab");
}

TEST(Ipv6Builder, RefusesWhatNoReaderCouldUse) {
  struct Case {
    const char* name;
    std::vector<dbbuild::Ipv6Range> ranges;
    const char* error;
  };
  // Ranges include both ends, so sharing only ::5 is already an overlap. Strings end at a NUL in
  // the file, so one inside a country would cut it short and shift what is read as the area. The
  // area of 1025 characters is one over the limit.
  const Case cases[] = {
      {"ends before it starts", {Range("::2", "::1", "A", "")}, "ends before it starts"},
      {"overlap", {Range("::1", "::5", "A", ""), Range("::5", "::9", "B", "")}, "overlaps"},
      {"NUL", {Range("::1", "::5", std::string("A\0B", 3), "")}, "NUL"},
      {"long area", {Range("::1", "::5", "A", std::string(1025, 'a'))}, "longer than 1024"},
  };
  for (const Case& c : cases) {
    std::string error;
    // A refusal is an empty result plus a message. Only a fragment of the message is compared, so
    // the wording around it may change.
    EXPECT_EQ(dbbuild::BuildIpv6Database(c.ranges, &error), "") << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  // The longest strings a reader takes whole are written and read back whole.
  const std::string longest(format::kMaxStringLength, 'x');
  TempDirectory directory;
  const std::filesystem::path use(
      directory.Write("long.dat", dbbuild::BuildIpv6Database({Range("::1", "::1", longest, longest)})));
  EXPECT_EQ(Lookup(use, "::1"), longest + longest);
  // No range at all: a valid file in which nothing is found.
  const auto empty = directory.Write("empty.dat", dbbuild::BuildIpv6Database({}));
  // An empty range list is no refusal: the result is a file that passes the header check, unlike
  // the empty string returned on an error.
  EXPECT_TRUE(location::IsIpv6DatabaseFile(empty.u16string()));
}

TEST(Ipv6Builder, ReadsCsvRows) {
  // Covers a comment row, a quoted field containing a comma, a blank row and an empty last field,
  // which still needs its comma to make four fields.
  std::istringstream good(
      "# first,last,country,area\n"
      "2001:db8::,2001:db8::ffff,\"Land, far\",\" Town\"\n"
      "\n"
      "::ffff:0.0.0.0,::ffff:255.255.255.255,Mapped,\n");
  std::vector<dbbuild::Ipv6Range> ranges;
  std::string error;
  ASSERT_TRUE(dbbuild::ReadIpv6Csv(good, &ranges, &error)) << error;
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].first, Address("2001:db8::"));
  EXPECT_EQ(ranges[0].country, "Land, far");
  // The leading blank has to survive, because a lookup joins country and area without adding one.
  EXPECT_EQ(ranges[0].area, " Town");
  EXPECT_EQ(ranges[0].line, 2u);
  EXPECT_EQ(ranges[1].last, Address("::ffff:255.255.255.255"));

  // A zone is refused here although the address parser accepts one. The third row has only three
  // fields because its last comma is missing, and the byte FF can never occur in UTF-8.
  const std::pair<const char*, const char*> bad[] = {
      {"1.0.0.0,1.0.0.255,A,\n", "line 1: \"1.0.0.0\" is not an IPv6 address"},
      {"fe80::1%1,fe80::2,A,\n", "line 1: \"fe80::1%1\" is not an IPv6 address"},
      {"::1,::2,A\n", "line 1: expected 4 fields"},
      {"::1,::2,\xff,\n", "line 1: the country is not UTF-8 text"},
  };
  for (const auto& [input, expected] : bad) {
    std::istringstream in(input);
    std::vector<dbbuild::Ipv6Range> none;
    EXPECT_FALSE(dbbuild::ReadIpv6Csv(in, &none, &error)) << input;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and the message may go on after it.
    EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
  }
}

}  // namespace
