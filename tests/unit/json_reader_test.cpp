// The JSON reader's values (numbers and literals now kept, not only strings and containers) and
// the text it refuses, with where.
#include "text/json_reader.h"

#include <gtest/gtest.h>

namespace {

using text::Json;

TEST(ParseJson, ReadsNumbersAndLiteralsInTheCLocale) {
  Json value;
  std::string error;
  ASSERT_TRUE(text::ParseJson(
      R"({"n": -12.5e1, "z": 0, "t": true, "f": false, "x": null, "s": "a\u00e9\n", "a": [1,2]})",
      &value, &error))
      << error;
  ASSERT_EQ(value.kind, Json::Kind::kObject);
  EXPECT_EQ(value.Member("n")->kind, Json::Kind::kNumber);
  EXPECT_EQ(value.Member("n")->number, -125);
  EXPECT_EQ(value.Member("z")->number, 0);
  EXPECT_EQ(value.Member("t")->kind, Json::Kind::kBool);
  EXPECT_TRUE(value.Member("t")->boolean);
  EXPECT_FALSE(value.Member("f")->boolean);
  EXPECT_EQ(value.Member("x")->kind, Json::Kind::kNull);
  EXPECT_EQ(value.Member("s")->string, "a\xC3\xA9\n");
  ASSERT_EQ(value.Member("a")->items.size(), 2u);
  EXPECT_EQ(value.Member("a")->items[1].number, 2);
  // An absent member gives a null pointer, so the dereferences above hold only for keys present in
  // the text.
  EXPECT_EQ(value.Member("missing"), nullptr);
}

TEST(ParseJson, RefusesWhatSpellsNoValue) {
  // Positions count bytes from 0. A malformed number is reported where it starts, so "[1.2.3]"
  // gives 1, not the second dot. For a missing separator, blanks are skipped first: in {"a" 1} the
  // colon is missed at byte 5, the digit. 1e400 is well spelled but exceeds the largest double,
  // about 1.8e308.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[tru]", "at byte 1: unexpected character"}, {"[1.2.3]", "at byte 1: unexpected character"},
      {"[+1]", "at byte 1: unexpected character"},
      {"[nan]", "at byte 1: unexpected character"},
      {"[-inf]", "at byte 1: unexpected character"},  {"[1e400]", "at byte 1: a number out of range"},
      {"{\"a\" 1}", "at byte 5: ':' expected"},     {"[1 2]", "at byte 3: ',' or ']' expected"},
  };
  for (const auto& c : cases) {
    Json value;
    std::string error;
    EXPECT_FALSE(text::ParseJson(c.json, &value, &error)) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
  }
}

}  // namespace
