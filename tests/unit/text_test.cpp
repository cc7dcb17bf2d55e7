// The shared text helpers: leading numeric value, split, replace-all, UTF-8 both ways.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/text.h"

namespace {

using text::Text;

TEST(LeadingNumericValue, Table) {
  struct Case {
    const char16_t* value;
    double expected;
  };
  const Case cases[] = {
      {u"", 0},
      {u"abc", 0},
      {u"42", 42},
      {u"  42", 42},
      {u"4 2", 42},          // blanks are ignored anywhere, not only in front
      {u"1\t2\n3", 123},     // tabs and line feeds too
      {u"\r5", 0},           // a carriage return is not a blank: no digit is read
      {u"-17", -17},
      {u"+17", 17},
      {u"- 1 7", -17},
      {u"+-5", 0},
      {u"-", 0},
      {u"3.25", 3.25},
      {u".5", 0.5},
      {u"-.5", -0.5},
      {u"5.", 5},
      {u"1.2.3", 1.2},
      {u"12ms", 12},
      {u"1e5", 1},           // no exponent
      {u"0x1F", 0},          // no hexadecimal prefix
      {u"010", 10},          // no octal either
      {u"255x", 255},
      {u"*", 0},
      {u"\uFF11", 0},        // only ASCII digits
      {u"4294967295", 4294967295.0},
      {u"123456789012345678901234567890", 123456789012345678901234567890.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::LeadingNumericValue(c.value), c.expected) << text::ToUtf8(c.value);
  }
}

TEST(LeadingNumericValue, ExtremesDoNotFail) {
  const Text huge = u"1" + Text(400, u'0');
  EXPECT_TRUE(std::isinf(text::LeadingNumericValue(huge)));
  EXPECT_TRUE(std::isinf(-text::LeadingNumericValue(u"-" + huge)));
  EXPECT_EQ(text::LeadingNumericValue(u"0." + Text(400, u'0') + u"1"), 0.0);
  // Correctly rounded, not accumulated digit by digit.
  EXPECT_EQ(text::LeadingNumericValue(u"0.1"), 0.1);
  EXPECT_EQ(text::LeadingNumericValue(u"9007199254740993"), 9007199254740992.0);
}

TEST(Split, Table) {
  struct Case {
    const char16_t* value;
    const char16_t* separator;
    std::vector<Text> fields;
  };
  const Case cases[] = {
      {u"", u".", {}},
      {u"a", u".", {u"a"}},
      {u".", u".", {u"", u""}},
      {u"1.2.3.4", u".", {u"1", u"2", u"3", u"4"}},
      {u"1..2.3", u".", {u"1", u"", u"2", u"3"}},
      {u".a.", u".", {u"", u"a", u""}},
      {u"a\r\nb\r\n", u"\r\n", {u"a", u"b", u""}},
      {u"a\r\r\nb", u"\r\n", {u"a\r", u"b"}},
      {u"aaa", u"aa", {u"", u"a"}},   // left to right, separators do not overlap
      {u"abc", u"", {u"abc"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::Split(c.value, c.separator), c.fields)
        << text::ToUtf8(c.value) << " / " << text::ToUtf8(c.separator);
  }
}

TEST(ReplaceAll, Table) {
  struct Case {
    const char16_t* value;
    const char16_t* from;
    const char16_t* to;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"", u"x", u"y", u""},
      {u"abc", u"", u"y", u"abc"},
      {u"a\r\r\nb\r\r\n", u"\r\r\n", u"\r\n", u"a\r\nb\r\n"},
      {u"aaa", u"aa", u"b", u"ba"},         // non-overlapping, from the left
      {u"xx", u"x", u"xx", u"xxxx"},        // the inserted text is not scanned again
      {u"ABCabcABC", u"ABC", u"", u"abc"},  // exact case
      {u"a b", u"a b ", u"", u"a b"},
      {u"\r\r\r\n", u"\r\r\n", u"\r\n", u"\r\r\n"},  // one pass only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::ReplaceAll(c.value, c.from, c.to), c.expected) << text::ToUtf8(c.value);
  }
}

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  const struct {
    double value;
    double expected;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {2.4, 2}, {2.6, 3}, {-0.5, 0},
               {-1.5, -2}, {-2.5, -2}, {7, 7}, {4294967295.5, 4294967296}};
  for (const auto& c : cases) EXPECT_EQ(text::RoundHalfEven(c.value), c.expected) << c.value;
}

TEST(DottedAddress, FromHostOrder) {
  EXPECT_EQ(text::DottedAddress(0xCB007107u), "203.0.113.7");
  EXPECT_EQ(text::DottedAddress(0), "0.0.0.0");
  EXPECT_EQ(text::DottedAddress(0xFFFFFFFFu), "255.255.255.255");
  EXPECT_EQ(text::DottedAddress(0x0A00FF01u), "10.0.255.1");
}

TEST(FromAscii, EachByteOneCodeUnit) {
  EXPECT_EQ(text::FromAscii("qqwry.dat"), u"qqwry.dat");
  EXPECT_EQ(text::FromAscii(std::string("a\0b", 3)), Text(u"a\0b", 3));
  EXPECT_EQ(text::FromAscii("\xE9"), u"\u00E9");
}

TEST(Utf8, RoundTripsEveryPlane) {
  const Text value = u"A\u00E9\u4E2D\u56FD\U0001F600\uFFFD";
  EXPECT_EQ(text::ToUtf8(value), "A\xC3\xA9\xE4\xB8\xAD\xE5\x9B\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(text::FromUtf8(text::ToUtf8(value)), value);
}

TEST(Utf8, BadInputBecomesReplacementCharactersNoneDropped) {
  struct Case {
    std::string bytes;
    Text expected;
  };
  const Case cases[] = {
      {"\xFF" "A", u"\uFFFD" "A"},
      {"\xC3", u"\uFFFD"},                     // cut short at the end
      {"\xE4\xB8" "A", u"\uFFFD\uFFFD" "A"},   // cut short before an ASCII byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {std::string("a\0b", 3), Text(u"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(text::FromUtf8(c.bytes), c.expected);
  // Unpaired surrogates in the text become U+FFFD in UTF-8.
  EXPECT_EQ(text::ToUtf8(Text(1, char16_t{0xD800}) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(text::ToUtf8(Text(1, char16_t{0xDC00})), "\xEF\xBF\xBD");
}

TEST(CharacterAt, PairsAreOneCharacterUnpairedSurrogatesStandAlone) {
  const Text high(1, char16_t{0xD83D}), low(1, char16_t{0xDE00});
  struct Case {
    Text value;
    std::size_t at;
    char32_t character;
    std::size_t units;
  };
  const Case cases[] = {
      {u"A", 0, U'A', 1},
      {u"\u4E2D", 0, U'\u4E2D', 1},
      {u"x\U0001F600", 1, U'\U0001F600', 2},
      {u"\U0010FFFF", 0, U'\U0010FFFF', 2},
      {high + u"x", 0, 0xD83D, 1},  // a high surrogate before a non-surrogate
      {u"x" + high, 1, 0xD83D, 1},  // a high surrogate at the end
      {low + high, 0, 0xDE00, 1},   // the wrong order is no pair
      {high + high + low, 0, 0xD83D, 1},
      {high + high + low, 1, U'\U0001F600', 2},
  };
  for (const Case& c : cases) {
    const text::Character got = text::CharacterAt(c.value, c.at);
    EXPECT_EQ(got.value, c.character) << text::ToUtf8(c.value) << " at " << c.at;
    EXPECT_EQ(got.units, c.units) << text::ToUtf8(c.value) << " at " << c.at;
  }
}

}  // namespace
