// The world database's ranges: nesting flattened, location texts, the overlay and the merging.
#include <algorithm>
#include <string_view>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/text.h"
#include "tools/dbbuild/world_ranges.h"

namespace {

using dbbuild::Range;
using dbbuild::SourceNetwork;

// "first-last country asn" per piece, for readable comparisons.
std::vector<std::string> Describe(const std::vector<SourceNetwork>& pieces) {
  std::vector<std::string> out;
  for (const SourceNetwork& p : pieces) {
    // Addresses are printed in decimal, so 0xFF000000 reads 4278190080. The flags are left out of
    // the text, which is why the case about flags looks at the pieces directly.
    out.push_back(std::to_string(p.first) + "-" + std::to_string(p.last) + " " + p.country + " " +
                  std::to_string(p.asn));
  }
  return out;
}

// The bar marks where the country ends and the area begins. A range without an area still ends in
// a bar, so an empty area and a missing one cannot be confused with part of the country.
std::vector<std::string> Describe(const std::vector<Range>& ranges) {
  std::vector<std::string> out;
  for (const Range& r : ranges) {
    out.push_back(text::DottedAddress(r.start) + "-" + text::DottedAddress(r.end) + " " +
                  r.country + "|" + r.area);
  }
  return out;
}

// Both ends of a network are inclusive, and the expected pieces are sorted and do not overlap. An
// outer network continues after each inner one: A over 0-99 with B on 10-19 and C on 60-69 leaves
// A the pieces 0-9, 20-59 and 70-99.
TEST(Flatten, TheMostSpecificNetworkWins) {
  // The last IPv4 address. One step beyond it wraps to 0 in 32 bits, so the cases that end here
  // fail if the address after a network's end is computed without regard to that.
  const std::uint32_t kTop = 0xFFFFFFFF;
  const struct {
    const char* situation;
    std::vector<SourceNetwork> networks;
    std::vector<std::string> pieces;
  } cases[] = {
      {"apart, in any order, gaps left out",
       {{50, 59, "B", 2}, {10, 19, "A", 1}},
       {"10-19 A 1", "50-59 B 2"}},
      {"three levels",
       {{20, 29, "C", 3}, {0, 99, "A", 1}, {10, 49, "B", 2}},
       {"0-9 A 1", "10-19 B 2", "20-29 C 3", "30-49 B 2", "50-99 A 1"}},
      {"two inner networks with the outer between them",
       {{0, 99, "A", 1}, {60, 69, "C", 3}, {10, 19, "B", 2}},
       {"0-9 A 1", "10-19 B 2", "20-59 A 1", "60-69 C 3", "70-99 A 1"}},
      {"inner from the same first address",
       {{0, 9, "B", 2}, {0, 99, "A", 1}},
       {"0-9 B 2", "10-99 A 1"}},
      {"inner to the same last address",
       {{0, 99, "A", 1}, {90, 99, "B", 2}},
       {"0-89 A 1", "90-99 B 2"}},
      {"inner networks that touch",
       {{0, 99, "A", 1}, {10, 19, "B", 2}, {20, 29, "C", 3}},
       {"0-9 A 1", "10-19 B 2", "20-29 C 3", "30-99 A 1"}},
      {"neighbours with the same data are one piece",
       {{10, 19, "A", 1}, {20, 29, "A", 1}, {30, 39, "A", 2}},
       {"10-29 A 1", "30-39 A 2"}},
      {"an inner network with the outer's data disappears",
       {{0, 99, "A", 1}, {10, 19, "A", 1}},
       {"0-99 A 1"}},
      {"the top of the address space",
       {{0xFF000000, kTop, "A", 1}, {0xFFFFFF00, kTop, "B", 2}},
       {"4278190080-4294967039 A 1", "4294967040-4294967295 B 2"}},
      {"the whole address space around one address",
       {{0, kTop, "A", 1}, {7, 7, "B", 2}},
       {"0-6 A 1", "7-7 B 2", "8-4294967295 A 1"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(dbbuild::Flatten(c.networks)), c.pieces) << c.situation;
  }
}

// The two networks differ in nothing but the flag. If the comparison of neighbours ignored it,
// 10-19 would melt into its surroundings and a single piece 0-99 would come back instead of 0-9,
// 10-19 and 20-99.
TEST(Flatten, FlagsAreDataToo) {
  SourceNetwork plain{0, 99, "US", 15169};
  SourceNetwork anycast = plain;
  anycast.first = 10;
  anycast.last = 19;
  anycast.anycast = true;
  const std::vector<SourceNetwork> pieces = dbbuild::Flatten({plain, anycast});
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_FALSE(pieces[0].anycast);
  EXPECT_TRUE(pieces[1].anycast);
  EXPECT_FALSE(pieces[2].anycast);
}

TEST(LocationTexts, CountryAndAutonomousSystem) {
  // The tables provide the three situations for a number: 15169 has a name, 7500 is listed with an
  // empty one, and 64512, used below, is not listed. For countries, ZZ is the code that is not
  // listed.
  const dbbuild::WorldNames names{{{"US", "United States"}, {"CI", "Cote d'Ivoire"}},
                                  {{15169, "GOOGLE"}, {7500, ""}}};
  const auto network = [](const char* country, bool anycast, bool satellite, bool proxy) {
    SourceNetwork n{0, 0};
    // At most two characters are copied and no terminator is written, so the end of the code comes
    // from how the braces above initialized the field. With "" nothing is copied and the network
    // has no country.
    std::string_view(country).copy(n.country, 2);
    n.anycast = anycast;
    n.satellite = satellite;
    n.anonymousProxy = proxy;
    return n;
  };
  // With a country the flags follow its name in parentheses, anycast before anonymous proxy.
  // Without one the flag itself becomes the text, and only a network with neither is an unknown
  // country.
  const struct {
    SourceNetwork network;
    const char* text;
  } countries[] = {
      {network("US", false, false, false), "United States"},
      {network("CI", false, false, false), "Cote d'Ivoire"},
      {network("ZZ", false, false, false), "ZZ"},  // a code without a name
      {network("US", true, false, false), "United States (anycast)"},
      {network("US", false, true, false), "United States (satellite)"},
      {network("US", false, false, true), "United States (anonymous proxy)"},
      {network("US", true, false, true), "United States (anycast) (anonymous proxy)"},
      {network("", true, false, false), "Anycast"},
      {network("", false, true, false), "Satellite provider"},
      {network("", false, false, true), "Anonymous proxy"},
      {network("", false, false, false), "Unknown country"},
  };
  for (const auto& c : countries) {
    EXPECT_EQ(dbbuild::CountryText(c.network, names), c.text) << c.text;
  }
  // The leading blank belongs to the text, and number 0 stands for no autonomous system, giving an
  // empty text and not " AS0".
  EXPECT_EQ(dbbuild::AreaText(15169, names), " AS15169 GOOGLE");
  EXPECT_EQ(dbbuild::AreaText(7500, names), " AS7500");  // known, without a name
  EXPECT_EQ(dbbuild::AreaText(64512, names), " AS64512");  // not known at all
  EXPECT_EQ(dbbuild::AreaText(0, names), "");
}

TEST(LocatedRanges, EachDistinctTextIsEncodedOnceAndEqualNeighboursJoin) {
  const dbbuild::WorldNames names{{{"DE", "Germany"}, {"XG", "GERMANY"}}, {{3320, "DTAG"}}};
  std::vector<std::string> encoded;
  // This encoder records every call and raises ASCII letters to capitals. "Germany" and "GERMANY"
  // therefore stay two texts before encoding and become the same bytes after it, which is what
  // lets DE and XG join.
  const dbbuild::Encoder upper = [&](std::string_view utf8) {
    encoded.emplace_back(utf8);
    std::string out(utf8);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
      return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return out;
  };
  // Two codes whose names encode alike join where they touch, and only there.
  const std::vector<Range> ranges = dbbuild::LocatedRanges({{1, 1, "DE", 3320},
                                                            {3, 3, "DE", 3320},
                                                            {5, 5, "DE", 0},
                                                            {7, 7, "DE", 3320},
                                                            {8, 9, "XG", 3320},
                                                            {11, 11, "XG", 3320}},
                                                           names, upper);
  // Of the six networks only 7-7 and 8-9 touch and encode alike, giving 7-9. Addresses 1 and 3
  // have equal texts but 2 lies between them, and 11 stays apart because 10 is in no network.
  EXPECT_EQ(Describe(ranges),
            (std::vector<std::string>{"0.0.0.1-0.0.0.1 GERMANY| AS3320 DTAG",
                                      "0.0.0.3-0.0.0.3 GERMANY| AS3320 DTAG",
                                      "0.0.0.5-0.0.0.5 GERMANY|",
                                      "0.0.0.7-0.0.0.9 GERMANY| AS3320 DTAG",
                                      "0.0.0.11-0.0.0.11 GERMANY| AS3320 DTAG"}));
  // The order of the encoder's calls is not part of the contract, so the list is sorted before
  // comparing. Four entries for six networks show that repeated texts were not encoded again; the
  // empty one is the area of number 0.
  std::sort(encoded.begin(), encoded.end());
  EXPECT_EQ(encoded, (std::vector<std::string>{"", " AS3320 DTAG", "GERMANY", "Germany"}));
}

TEST(Overlay, TopRangesReplaceWhatTheyCover) {
  // The area stays empty here, so the letter of the country alone tells which list a piece came
  // from.
  const auto r = [](std::uint32_t start, std::uint32_t end, const char* country) {
    return Range{start, end, country, ""};
  };
  const struct {
    const char* situation;
    std::vector<Range> base;
    std::vector<Range> top;
    std::vector<std::string> result;
  } cases[] = {
      {"in the middle", {r(10, 99, "B")}, {r(20, 29, "T")},
       {"0.0.0.10-0.0.0.19 B|", "0.0.0.20-0.0.0.29 T|", "0.0.0.30-0.0.0.99 B|"}},
      {"at the start and the end", {r(10, 99, "B")}, {r(10, 19, "T"), r(90, 99, "U")},
       {"0.0.0.10-0.0.0.19 T|", "0.0.0.20-0.0.0.89 B|", "0.0.0.90-0.0.0.99 U|"}},
      {"the whole range and beyond", {r(10, 19, "B"), r(30, 39, "C")}, {r(5, 34, "T")},
       {"0.0.0.5-0.0.0.34 T|", "0.0.0.35-0.0.0.39 C|"}},
      {"in a gap", {r(10, 19, "B"), r(30, 39, "C")}, {r(22, 25, "T")},
       {"0.0.0.10-0.0.0.19 B|", "0.0.0.22-0.0.0.25 T|", "0.0.0.30-0.0.0.39 C|"}},
      {"the last address", {r(0xFFFFFF00, 0xFFFFFFFF, "B")}, {r(0xFFFFFFFF, 0xFFFFFFFF, "T")},
       {"255.255.255.0-255.255.255.254 B|", "255.255.255.255-255.255.255.255 T|"}},
      {"no base", {}, {r(1, 2, "T")}, {"0.0.0.1-0.0.0.2 T|"}},
      {"no top", {r(1, 2, "B")}, {}, {"0.0.0.1-0.0.0.2 B|"}},
  };
  for (const auto& c : cases) {
    // What remains of a base range keeps its text and is cut to the addresses next to the top
    // range. With T on 5-34, the base 10-19 vanishes and 30-39 shrinks to 35-39. A top range flush
    // with an end of the base must leave no empty piece there.
    EXPECT_EQ(Describe(dbbuild::Overlay(c.base, c.top)), c.result) << c.situation;
  }
}

TEST(MergeAdjacent, OnlyTouchingRangesWithEqualTexts) {
  // The last two ranges meet at 0xFFFFFFFE and 0xFFFFFFFF, so joining has to work up to the very
  // top of the address space.
  std::vector<Range> ranges = {
      {0, 9, "A", " x"},   {10, 19, "A", " x"},  // touch, equal: one
      {20, 29, "A", " y"},                       // another area
      {31, 39, "A", " y"},                       // a gap before it
      {40, 49, "B", " y"},                       // another country
      {50, 0xFFFFFFFE, "B", " y"}, {0xFFFFFFFF, 0xFFFFFFFF, "B", " y"},
  };
  // The list is changed in place. A join extends the earlier range to the later one's end, and
  // this can chain: 40-49, 50 to 0xFFFFFFFE and the last address end up as one range.
  dbbuild::MergeAdjacent(&ranges);
  EXPECT_EQ(Describe(ranges),
            (std::vector<std::string>{"0.0.0.0-0.0.0.19 A| x", "0.0.0.20-0.0.0.29 A| y",
                                      "0.0.0.31-0.0.0.39 A| y",
                                      "0.0.0.40-255.255.255.255 B| y"}));
  // An empty list has no first range to compare with and must come back empty.
  std::vector<Range> none;
  dbbuild::MergeAdjacent(&none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
