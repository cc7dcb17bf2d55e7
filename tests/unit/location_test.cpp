// The database reader: address texts, bisection, every redirect form, the marker, corrupt files.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "location/discovery.h"
#include "location/location.h"
#include "platform/ansi_code_page.h"
#include "tests/support/database_image.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"

namespace {

using testing_support::RawDatabase;
using testing_support::TempDirectory;
using text::FromAscii;
using testing_support::Ip;

// The constant is text while the builder takes bytes, so the marker goes through the ANSI code
// page before it can be stored in a database.
std::string Marker() { return platform::TextToAnsi(location::PublisherMarker); }

// Builds the database argument anew from the path on each call, so a test can replace or remove
// the file between two lookups. The path is passed as UTF-16 and the second member is left empty.
text::Text Lookup(const std::filesystem::path& database, const std::string& address) {
  return location::LookupLocation({database.u16string(), {}}, FromAscii(address));
}

// Each byte weighs 256 times the one before it: 34 12 00 gives 0x34 + 0x12 * 256 = 4660. The two
// rows with the top bit set would come out negative if the sum passed through a signed 32-bit
// integer. A double holds 32-bit integers exactly, so comparing with EXPECT_EQ is sound.
TEST(BytesToNumber, IsLittleEndianAndExactForEveryWidth) {
  struct Case {
    std::vector<unsigned char> bytes;
    double expected;
  };
  const Case cases[] = {
      {{}, 0},
      {{0x01}, 1},
      {{0x00, 0x01}, 256},
      {{0x34, 0x12, 0x00}, 0x1234},
      {{0xFF, 0xFF, 0xFF}, 16777215},
      {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {{0x00, 0x00, 0x00, 0x80}, 2147483648.0},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
  };
  for (const Case& c : cases) {
    // For the empty row data() may be null, so a width of 0 has to give 0 without reading through
    // the pointer.
    EXPECT_EQ(location::BytesToNumber(c.bytes.data(), c.bytes.size()), c.expected)
        << c.bytes.size() << " bytes";
  }
}

// PublisherMarkerRemoval depends on this length: it cuts the marker after 3 characters and uses
// its first 7 as a text that must survive. With a marker of 7 characters that last case would hold
// the whole marker.
TEST(PublisherMarker, IsEightCharacters) { EXPECT_EQ(location::PublisherMarker.size(), 8u); }

// Ranges that touch (A, B), a gap (B..C), a long range and a one-address range at the top.
class AddressTexts : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object and runs this before each TEST_F, so the database is
  // written again for each test.
  void SetUp() override {
    const std::vector<dbbuild::Range> ranges = {
        {Ip(1, 0, 0, 50), Ip(1, 0, 0, 60), "C", "c"},  // out of order: the builder sorts
        {Ip(1, 0, 0, 10), Ip(1, 0, 0, 20), "A", "a"},
        {Ip(1, 0, 0, 21), Ip(1, 0, 0, 40), "B", "b"},
        {Ip(10, 0, 0, 0), Ip(10, 255, 255, 255), "Private", " use"},
        {Ip(255, 255, 255, 255), Ip(255, 255, 255, 255), "Broadcast", ""},
    };
    path_ = directory_.Write("qqwry.dat", dbbuild::BuildDatabase(ranges));
  }
  // A member rather than a local of SetUp, so that it still exists while the test body reads the
  // file at path_.
  TempDirectory directory_;
  std::filesystem::path path_;
};

TEST_F(AddressTexts, TableOfAddresses) {
  const std::filesystem::path use(path_);
  struct Case {
    const char* address;
    const char* expected;
  };
  const Case cases[] = {
      {"1.0.0.9", ""},  // below the first range
      {"1.0.0.10", "Aa"},  // a range's first address
      {"1.0.0.15", "Aa"},
      {"1.0.0.20", "Aa"},  // its last address
      {"1.0.0.21", "Bb"},  // the next range touches
      {"1.0.0.40", "Bb"},
      {"1.0.0.41", ""},  // the gap between two ranges
      {"1.0.0.49", ""},
      {"1.0.0.50", "Cc"},
      {"1.0.0.60", "Cc"},
      {"1.0.0.61", ""},
      {"10.0.0.1", "Private use"},
      {"10.0.0.0", ""},  // fourth part 0 is refused although the range holds the address
      {"10.255.255.255", "Private use"},
      {"255.255.255.254", ""},
      {"255.255.255.255", "Broadcast"},  // the last range's only address
      {"0.0.0.16777226", "Aa"},  // a part above 255 adds its whole value: 1.0.0.10
      {"1.0.0.256", ""},  // 1.0.1.0: above every range below 10.0.0.0
      {"256.0.0.1", ""},  // beyond the last address number
      {"-1.0.0.15", ""},  // negative number, below every range
      {" 1. 0 .0\t.15 ", "Aa"},  // blanks around each part
      {"1.0.0.+15", "Aa"},
      {"1.0.0.0015", "Aa"},  // leading zeros are decimal, not octal
      {"1.0.0.0x10", ""},  // no hexadecimal
      {"1.0.0.1e1", ""},  // no exponent: 1e1 is not a number as a whole
      {"1.0.0.15x", ""},  // the fourth part passes the leading-value test but is no number
      {"1.0.0.1 5", ""},  // a blank inside a part
      {"1.0.x.15", ""},  // letters in another part
      {"1..0.15", ""},  // an empty part
      {"1.0.0.", ""},  // empty fourth part
      {"1.0.0.0.5", ""},  // five parts
      {"1.0.0", ""},  // three parts
      {"", ""},
      {"router.example.co.uk", ""},
      {"1.0.0.abc", ""},
  };
  for (const Case& c : cases) {
    // The quotes in the message keep the empty address and the ones with blanks readable when a
    // row fails.
    EXPECT_EQ(Lookup(use, c.address), FromAscii(c.expected)) << '"' << c.address << '"';
  }
}

// The two cases can fail at different steps: a missing file cannot be opened, while Linux lets a
// directory be opened for reading and refuses the read itself.
TEST_F(AddressTexts, NoFileOrADirectoryGivesNothing) {
  {
    const std::filesystem::path use(directory_.path() / "missing.dat");
    EXPECT_EQ(Lookup(use, "1.0.0.15"), u"");
  }
  {
    const std::filesystem::path use(directory_.path());
    EXPECT_EQ(Lookup(use, "1.0.0.15"), u"");
  }
}

// Neither the contents of the file nor its absence may be remembered between calls. The same path
// goes from missing to X1, to Y2 and back to missing, and each lookup must show the state at that
// moment.
TEST_F(AddressTexts, FileIsLookedForAtEveryCall) {
  const auto path = directory_.path() / "changing.dat";
  const std::filesystem::path use(path);
  EXPECT_EQ(Lookup(use, "1.0.0.15"), u"");
  directory_.Write("changing.dat", dbbuild::BuildDatabase({{Ip(1, 0, 0, 1), Ip(1, 0, 0, 99), "X", "1"}}));
  EXPECT_EQ(Lookup(use, "1.0.0.15"), u"X1");
  // Same range and same string lengths as before, so a stale result shows up as X1 instead of Y2.
  directory_.Write("changing.dat", dbbuild::BuildDatabase({{Ip(1, 0, 0, 1), Ip(1, 0, 0, 99), "Y", "2"}}));
  EXPECT_EQ(Lookup(use, "1.0.0.15"), u"Y2");
  std::filesystem::remove(path);
  EXPECT_EQ(Lookup(use, "1.0.0.15"), u"");
}

TEST(Bisection, FindsEveryRangeOfLargerIndexes) {
  // Every count from 1 to 40 exercises the rounding of the middle at both parities.
  TempDirectory directory;
  for (std::uint32_t count = 1; count <= 40; ++count) {
    std::vector<dbbuild::Range> ranges;
    for (std::uint32_t k = 0; k < count; ++k) {
      // Range k covers 2.0.k.10 to 2.0.k.20, so there is a gap on both sides of it and the starts
      // rise with k, as a bisection needs.
      ranges.push_back({Ip(2, 0, k, 10), Ip(2, 0, k, 20), "R" + std::to_string(k), ""});
    }
    const std::filesystem::path use(directory.Write("n.dat", dbbuild::BuildDatabase(ranges)));
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::string prefix = "2.0." + std::to_string(k) + ".";
      const text::Text expected = FromAscii("R" + std::to_string(k));
      EXPECT_EQ(Lookup(use, prefix + "10"), expected) << count << " ranges, range " << k;
      EXPECT_EQ(Lookup(use, prefix + "20"), expected) << count << " ranges, range " << k;
      // 2.0.k.5 lies above the end of range k - 1, or below the whole index when k is 0. A search
      // that stops one entry too high would wrongly give the text of range k.
      EXPECT_EQ(Lookup(use, prefix + "5"), u"") << count << " ranges, below range " << k;
      // Range k has the greatest start not above 2.0.k.25, so finding the right entry is not
      // enough: its end, 2.0.k.20, has to be compared too.
      EXPECT_EQ(Lookup(use, prefix + "25"), u"") << count << " ranges, above range " << k;
    }
  }
}

// With no ranges there is no entry to stop at, and the result has to be the same empty text as for
// an address in a gap.
TEST(Bisection, EmptyIndexFindsNothing) {
  TempDirectory directory;
  const std::filesystem::path use(directory.Write("empty.dat", dbbuild::BuildDatabase({})));
  EXPECT_EQ(Lookup(use, "1.2.3.4"), u"");
}

// One range, 1.0.0.1 to 1.0.0.255, whose data record the case lays out by hand.
struct LayoutCase {
  const char* name;
  std::function<std::uint32_t(RawDatabase&)> layout;  // writes data; returns the record's offset
  // Country and area joined without a separator. Bytes such as 0x01 may appear here and are
  // compared as characters of the same value.
  std::string expected;                                // location bytes (ASCII)
};

text::Text LookupInLayout(const LayoutCase& c) {
  RawDatabase db;
  // The layout has to run before Index, since the index entry stores the record offset that the
  // layout returns.
  const std::uint32_t record = c.layout(db);
  db.Index({{Ip(1, 0, 0, 1), record}});
  TempDirectory directory;
  const std::filesystem::path use(directory.Write("layout.dat", db.bytes()));
  return Lookup(use, "1.0.0.7");
}

// An index entry holds a start address and a record offset but no end. The end stands in the first
// four bytes of the record, so the layouts below open with this value.
constexpr std::uint32_t kEnd = Ip(1, 0, 0, 255);

// Country data starts 4 bytes into a record, after the end address. A redirect is a form byte and
// a 3-byte offset, 4 bytes in all. The offsets in the notes below count from 8, the first byte
// after the file header.
TEST(RedirectForms, EachFormDecodes) {
  // 1024 is the longest string that is read whole; the last cases sit exactly on this limit and
  // beyond it.
  const std::string k1024(1024, 'K');
  const std::string k2000(2000, 'L');
  const LayoutCase cases[] = {
      {"inline country, inline area",
       [](RawDatabase& db) {
         const auto record = db.Here();
         db.Number(kEnd, 4).String("Country").String("Area");
         return record;
       },
       "CountryArea"},
      {"inline empty strings",
       [](RawDatabase& db) {
         const auto record = db.Here();
         db.Number(kEnd, 4).String("").String("");
         return record;
       },
       ""},
      {"string redirect for the country, area at record + 8",
       [](RawDatabase& db) {
         // "Shared" and its NUL fill 8 to 14, so the record is at 15, the redirect at 19 and the
         // area at 15 + 8 = 23. The area follows the redirect, not the shared string.
         const auto country = db.Here();
         db.String("Shared");
         const auto record = db.Here();
         db.Number(kEnd, 4).Byte(0x02).Number(country, 3).String("Area");
         return record;
       },
       "SharedArea"},
      {"full redirect to a string redirect: area at X + 4",
       [](RawDatabase& db) {
         // "Far" is at 8, X at 12 and its area at 12 + 4 = 16. The word "ignored" stands at record
         // + 8, where the area would be if the record itself held the string redirect, so reading
         // the wrong place shows in the result.
         const auto country = db.Here();
         db.String("Far");
         const auto x = db.Here();
         db.Byte(0x02).Number(country, 3).String("Away");
         const auto record = db.Here();
         db.Number(kEnd, 4).Byte(0x01).Number(x, 3).String("ignored");
         return record;
       },
       "FarAway"},
      {"full redirect to an inline country",
       [](RawDatabase& db) {
         // Here the area follows the NUL of the country at X: "Cty" takes 8 to 11 and "Ar" starts
         // at 12. Nothing after the redirect in the record is needed.
         const auto x = db.Here();
         db.String("Cty").String("Ar");
         const auto record = db.Here();
         db.Number(kEnd, 4).Byte(0x01).Number(x, 3);
         return record;
       },
       "CtyAr"},
      {"full redirect to 0x01: followed once, the byte is text",
       [](RawDatabase& db) {
         // After one full redirect a further 0x01 no longer has a special meaning, which bounds
         // the chain. It becomes the first character of the country.
         const auto x = db.Here();
         db.Byte(0x01).String("Cty").String("Ar");
         const auto record = db.Here();
         db.Number(kEnd, 4).Byte(0x01).Number(x, 3);
         return record;
       },
       "\x01" "CtyAr"},
      {"full redirect to itself does not loop",
       [](RawDatabase& db) {
         // The record is at 8 and its redirect at 12 points to 12. Read as text, the bytes there
         // are 01 0C and a zero at 14. The area then starts at 15, the last zero of the offset,
         // and is empty, so the "Z" further on is not reached.
         const auto record = db.Here();
         db.Number(kEnd, 4).Byte(0x01).Number(record + 4, 3).String("").String("Z");
         return record;
       },
       "\x01\x0c"},  // 0x01 and the offset 12, 0, 0: the string ends at its first zero byte
      {"area redirect",
       [](RawDatabase& db) {
         const auto area = db.Here();
         db.String("Region");
         const auto record = db.Here();
         db.Number(kEnd, 4).String("C").Byte(0x02).Number(area, 3);
         return record;
       },
       "CRegion"},
      {"full redirect, then an area redirect",
       [](RawDatabase& db) {
         // The area position is worked out at X, after the NUL of "Cty", and the redirect byte
         // found there is still followed although a full redirect came first.
         const auto area = db.Here();
         db.String("Region");
         const auto x = db.Here();
         db.String("Cty").Byte(0x02).Number(area, 3);
         const auto record = db.Here();
         db.Number(kEnd, 4).Byte(0x01).Number(x, 3);
         return record;
       },
       "CtyRegion"},
      {"area starting with 0x01 is text",
       [](RawDatabase& db) {
         // In the area position 0x02 is a redirect but 0x01 is not, so this byte has to be kept as
         // the first character.
         const auto record = db.Here();
         db.Number(kEnd, 4).String("C").Byte(0x01).String("rea");
         return record;
       },
       "C\x01rea"},
      {"strings reached through an offset are text even when they start with 0x01 or 0x02",
       [](RawDatabase& db) {
         // Following the 0x02 of the country a second time would take 'x', the NUL and the next
         // 0x01 as an offset, 0x010078 = 65656, far past the end of this small file.
         const auto country = db.Here();
         db.Byte(0x02).String("x");
         const auto area = db.Here();
         db.Byte(0x01).String("y");
         const auto record = db.Here();
         db.Number(kEnd, 4).Byte(0x02).Number(country, 3).Byte(0x02).Number(area, 3);
         return record;
       },
       "\x02x\x01y"},
      {"a 1024-byte country is read whole",
       [k1024](RawDatabase& db) {
         // 1024 characters and the NUL make 1025 bytes, so the terminator is the last byte looked
         // at. A limit one byte smaller would cut the string or misplace the area.
         const auto record = db.Here();
         db.Number(kEnd, 4).String(k1024).String("a");
         return record;
       },
       k1024 + "a"},
      {"a 1024-byte area is read whole",
       [k1024](RawDatabase& db) {
         const auto record = db.Here();
         db.Number(kEnd, 4).String("c").String(k1024);
         return record;
       },
       "c" + k1024},
      {"a string with no NUL within 1025 bytes is cut at 1024",
       [k2000](RawDatabase& db) {
         // The cut does not move the area here: after a string redirect it is read at record + 8,
         // whatever the length of the country.
         const auto country = db.Here();
         db.String(k2000);
         const auto record = db.Here();
         db.Number(kEnd, 4).Byte(0x02).Number(country, 3).String("a");
         return record;
       },
       k2000.substr(0, 1024) + "a"},
      {"an inline country that is cut: the area starts 1025 bytes on",
       [k1024](RawDatabase& db) {
         // Bytes writes no terminator, so the 1025th byte is the X. It is consumed but belongs to
         // neither string: the country keeps 1024 characters and the area begins right after the
         // X.
         const auto record = db.Here();
         db.Number(kEnd, 4).Bytes(k1024).Bytes("X").String("area");
         return record;
       },
       k1024 + "area"},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(LookupInLayout(c), FromAscii(c.expected)) << c.name;
  }
}

// Removal has to come after country and area are joined, because a marker may begin in one string
// and end in the other.
TEST(PublisherMarkerRemoval, WorksOnTheJoinedText) {
  const std::string marker = Marker();
  std::string lower = marker;
  // tolower is undefined for negative values other than EOF, and char may be signed, hence the
  // cast to unsigned char. The lower-case row needs a marker with at least one letter, or lower
  // would equal it.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The halves have 3 and 5 characters, so neither string holds the whole marker and a removal
  // from each string by itself would leave both halves standing.
  const std::string head = marker.substr(0, 3);
  const std::string tail = marker.substr(3);
  struct Case {
    std::string country;
    std::string area;
    std::string expected;
  };
  // In the fifth row three markers go, one inside the country and two side by side in the area.
  // The blank before and the blank after the first one remain, which gives the two blanks in "A
  // B".
  const Case cases[] = {
      {"Country", marker, "Country"},  // the area is only the marker
      {marker, "", ""},  // the whole location is the marker
      {"Country", lower, "Country" + lower},  // lower case is not the marker
      {"Net" + head, tail + " area", "Net area"},  // across the join
      {"A " + marker + " B", marker + marker, "A  B"},  // blanks beside it stay; every one goes
      {marker.substr(0, 7), "", marker.substr(0, 7)},  // a part of it is not it
  };
  TempDirectory directory;
  for (const Case& c : cases) {
    const std::filesystem::path use(directory.Write(
        "marker.dat", dbbuild::BuildDatabase({{Ip(1, 0, 0, 1), kEnd, c.country, c.area}})));
    EXPECT_EQ(Lookup(use, "1.0.0.9"), FromAscii(c.expected)) << c.country << "|" << c.area;
  }
}

// Two properties are checked together: repeated strings are stored once, and the reader still gets
// the right text for each range through the redirects.
TEST(Builder, SharesRepeatedStringsThroughBothRedirectForms) {
  const std::vector<dbbuild::Range> ranges = {
      {Ip(1, 0, 0, 1), Ip(1, 0, 0, 9), "Land", "Town"},
      {Ip(1, 0, 0, 10), Ip(1, 0, 0, 19), "Land", "Town"},     // the same pair: full redirect
      {Ip(1, 0, 0, 20), Ip(1, 0, 0, 29), "Land", "Village"},  // the same country: string redirect
      {Ip(1, 0, 0, 30), Ip(1, 0, 0, 39), "Sea", "Village"},   // the same area: area redirect
      {Ip(1, 0, 0, 40), Ip(1, 0, 0, 49), "\x01odd", "\x02odd"},  // would read as redirects inline
      {Ip(1, 0, 0, 50), Ip(1, 0, 0, 59), "\x01odd", "\x02odd"},
  };
  const std::string bytes = dbbuild::BuildDatabase(ranges);
  const auto count = [&](const std::string& s) {
    std::size_t n = 0;
    // Moves on by one byte after each hit, so overlapping occurrences would be counted as well.
    for (std::size_t at = bytes.find(s); at != std::string::npos; at = bytes.find(s, at + 1)) ++n;
    return n;
  };
  // The NUL is part of the pattern, so this counts complete stored strings ending in "Land".
  EXPECT_EQ(count(std::string("Land") + '\0'), 1u);
  EXPECT_EQ(count(std::string("Town") + '\0'), 1u);
  EXPECT_EQ(count(std::string("Village") + '\0'), 1u);
  // Two, because "\x01odd" and "\x02odd" are different strings with the same ending. Both ranges
  // that use them share the one copy of each.
  EXPECT_EQ(count(std::string("odd") + '\0'), 2u);

  TempDirectory directory;
  const std::filesystem::path use(directory.Write("shared.dat", bytes));
  EXPECT_EQ(Lookup(use, "1.0.0.5"), u"LandTown");
  EXPECT_EQ(Lookup(use, "1.0.0.15"), u"LandTown");
  EXPECT_EQ(Lookup(use, "1.0.0.25"), u"LandVillage");
  EXPECT_EQ(Lookup(use, "1.0.0.35"), u"SeaVillage");
  EXPECT_EQ(Lookup(use, "1.0.0.45"), u"\x01odd\x02odd");
  EXPECT_EQ(Lookup(use, "1.0.0.55"), u"\x01odd\x02odd");
}

// A good three-range file, then damaged in one way per case; every lookup must end with the
// empty text or, where the damage does not touch the range, the right one.
TEST(CorruptFiles, GiveTheEmptyText) {
  const std::string good = dbbuild::BuildDatabase({
      {Ip(1, 0, 0, 1), Ip(1, 0, 0, 9), "One", "1"},
      {Ip(1, 0, 0, 10), Ip(1, 0, 0, 19), "Two", "2"},
      {Ip(1, 0, 0, 20), Ip(1, 0, 0, 29), "Three", "3"},
  });
  // Least significant byte first, the byte order of the numbers in the file.
  const auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                       static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  };
  // Replaces the 8 header bytes, the offsets of the first and the last index entry, and keeps the
  // rest of the good file.
  const auto header = [&](std::uint32_t first, std::uint32_t last) {
    return u32(first) + u32(last) + good.substr(8);
  };
  // Two of the four bytes are enough, as this small file has its index below offset 65536.
  const std::uint32_t first = static_cast<unsigned char>(good[0]) |
                              static_cast<unsigned char>(good[1]) << 8;
  struct Case {
    const char* name;
    std::string bytes;
    // One address in each of the three ranges and one above them. A case whose damage spares some
    // ranges has to give its own list, or the intact ranges would fail the check for empty text.
    std::vector<const char*> addresses = {"1.0.0.1", "1.0.0.15", "1.0.0.25", "1.0.0.99"};
  };
  std::string recordPastEnd = good;
  // Index entries are 7 bytes, 4 of start and 3 of offset. first + 7 is the second entry and + 4
  // skips its start, so its range is still found and the failure comes when the record is read.
  recordPastEnd[first + 7 + 4] = '\xFF';  // the middle record's offset: 0xFF....
  recordPastEnd[first + 7 + 5] = '\xFF';
  recordPastEnd[first + 7 + 6] = '\xFF';
  RawDatabase countryPastEnd;
  countryPastEnd.Number(kEnd, 4).Byte(0x02).Number(0xFFFFF0, 3).String("a");
  // The record was written first, directly behind the header, hence offset 8.
  countryPastEnd.Index({{Ip(1, 0, 0, 1), 8}});
  RawDatabase fullPastEnd;
  fullPastEnd.Number(kEnd, 4).Byte(0x01).Number(0xFFFFF0, 3);
  fullPastEnd.Index({{Ip(1, 0, 0, 1), 8}});
  RawDatabase areaPastEnd;
  // The country "c" is readable, yet the expected result is empty: a failed area must not leave
  // half a location.
  areaPastEnd.Number(kEnd, 4).String("c").Byte(0x02).Number(0xFFFFF0, 3);
  areaPastEnd.Index({{Ip(1, 0, 0, 1), 8}});
  RawDatabase redirectCutShort;  // a redirect byte with its offset missing at the end of the file
  // Here the index comes first so that the record can be the end of the file. The header has 8
  // bytes and the one entry 7, which puts the record at 15.
  redirectCutShort.Index({{Ip(1, 0, 0, 1), 15}});
  // The redirect byte is at 19 and one offset byte at 20, where the file ends; the other two would
  // be at 21 and 22.
  redirectCutShort.Number(kEnd, 4).Byte(0x02).Byte(0x08);
  RawDatabase noNul;  // the area runs into the end of the file
  noNul.Index({{Ip(1, 0, 0, 1), 15}});
  // Reaching the end of the file without a NUL is a failure, unlike a string cut at 1024 with more
  // data behind it.
  noNul.Number(kEnd, 4).String("c").Bytes("area without end");

  // The entry count follows from (last - first) / 7 + 1. A distance of 14 means three entries;
  // first + 14 and first swapped give a negative distance; 7017 / 7 leaves a remainder of 3; and 8
  // to 0xFFFFFFFF claims over 613 million entries, so positions have to be worked out without
  // overflow and tested against the file.
  const Case cases[] = {
      {"empty file", ""},
      {"header cut short", good.substr(0, 6)},
      {"index cut off", good.substr(0, first + 3)},
      {"index beyond the end", header(0x7FFFFFF0, 0x7FFFFFF0 + 14)},
      {"last before first", header(first + 14, first)},
      {"count not whole, beyond the end", header(first, first + 14 + 3 + 7000)},
      {"huge count", header(8, 0xFFFFFFFF)},
      {"record offset past the end", recordPastEnd, {"1.0.0.15"}},  // only the middle one
      {"country redirect past the end", countryPastEnd.bytes()},
      {"full redirect past the end", fullPastEnd.bytes()},
      {"area redirect past the end", areaPastEnd.bytes()},
      {"redirect cut short", redirectCutShort.bytes()},
      {"string without NUL before the end", noNul.bytes()},
  };
  TempDirectory directory;
  for (const Case& c : cases) {
    const std::filesystem::path use(directory.Write("corrupt.dat", c.bytes));
    for (const char* address : c.addresses) {
      EXPECT_EQ(Lookup(use, address), u"") << c.name << ", " << address;
    }
  }
}

TEST(CorruptFiles, UnsortedOrOddIndexEndsAndNeverInvents) {
  // Starts in descending order, all equal, and a count with a fraction: the search must end
  // and may only ever give the text of the range it stopped at.
  std::vector<std::vector<std::uint32_t>> starts = {
      {Ip(9, 0, 0, 0), Ip(5, 0, 0, 0), Ip(3, 0, 0, 0), Ip(1, 0, 0, 0), Ip(0, 0, 0, 1)},
      {Ip(1, 0, 0, 0), Ip(1, 0, 0, 0), Ip(1, 0, 0, 0), Ip(1, 0, 0, 0)},
      {Ip(0, 0, 0, 1), Ip(200, 0, 0, 0), Ip(0, 0, 0, 2), Ip(100, 0, 0, 0), Ip(0, 0, 0, 3)},
  };
  TempDirectory directory;
  for (std::size_t s = 0; s < starts.size(); ++s) {
    RawDatabase db;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> index;
    for (std::size_t k = 0; k < starts[s].size(); ++k) {
      // Here() is taken before the record is written, so it is the offset of that record.
      index.emplace_back(starts[s][k], db.Here());
      db.Number(starts[s][k] + 0x00FFFFFF, 4).String("R" + std::to_string(k)).String("");
    }
    db.Index(index);
    // The index has just been written at the end, so its last entry starts 7 bytes before the
    // current position.
    const std::uint32_t last = db.Here() - 7;
    for (std::uint32_t extra : {0u, 3u}) {  // 3 more bytes make the count fractional
      // A copy, so that the second round starts from the unpatched file.
      RawDatabase odd = db;
      // Offset 4 in the header holds the position of the last entry. The zero bytes added next
      // lengthen the file by the same amount, so an entry read at the shifted position still fits.
      odd.Patch(4, last + extra, 4);
      odd.Bytes(std::string(extra, '\0'));
      const std::filesystem::path use(directory.Write("unsorted.dat", odd.bytes()));
      for (std::uint32_t a = 0; a < 256; a += 5) {
        const text::Text found = Lookup(use, "1." + std::to_string(a) + ".0.1");
        // The stored texts are R0 to R4, two characters each. Which one comes back is left open,
        // because bisection promises nothing on unsorted starts; a text of another shape would
        // mean that bytes were read from a wrong place.
        const bool plausible = found.empty() || (found.size() == 2 && found[0] == u'R');
        EXPECT_TRUE(plausible) << "set " << s << " +" << extra;
      }
    }
  }
}

// Covers the paths of a found range, an address outside the range and a damaged file, since a
// descriptor could leak on any of them.
TEST(Lookup, ClosesTheFileEveryTime) {
  const std::filesystem::path fds("/proc/self/fd");
  if (!std::filesystem::exists(fds)) GTEST_SKIP() << "no /proc/self/fd here";
  // Listing the directory itself takes a descriptor, which is counted both before and after and so
  // cancels out.
  const auto open = [&] {
    return std::distance(std::filesystem::directory_iterator(fds),
                         std::filesystem::directory_iterator());
  };
  TempDirectory directory;
  const auto good = directory.Write(
      "good.dat", dbbuild::BuildDatabase({{Ip(1, 0, 0, 1), Ip(1, 0, 0, 9), "A", "B"}}));
  // The explicit length is needed because the constructor from a plain literal would stop at the
  // first NUL. Four bytes are half a header.
  const auto bad = directory.Write("bad.dat", std::string("\x08\0\0\0", 4));
  const auto before = open();
  // 200 rounds with two lookups each. Odd rounds use the good file and even ones the bad file, so
  // even a rare leak has many chances to show.
  for (int k = 0; k < 200; ++k) {
    const std::filesystem::path use(k % 2 ? good : bad);
    Lookup(use, "1.0.0.5");
    Lookup(use, "1.0.0.50");
  }
  EXPECT_EQ(open(), before);
}

}  // namespace
