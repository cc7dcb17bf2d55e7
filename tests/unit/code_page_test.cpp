// Text written in a code page other than the system's, as the database builder asks for it, and
// read from one, as a trace saved on a system of another language is.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ansi_code_page.h"

namespace {

TEST(TextToCodePage, WritesAnyCodePageTheSystemKnows) {
  struct Case {
    const char16_t* value;
    int codePage;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {u"\u672C\u673A", 936, "\xB1\xBE\xBB\xFA"},
      {u"\u041C\u0438\u0440", 1251, "\xCC\xE8\xF0"},
      {u"\u041C\u00E9", 1252, "?\xE9"},  // what it cannot hold is '?'
      {u"\u00E9", 65001, "\xC3\xA9"},
      {u"", 936, ""},
      {u"x", 12345, std::nullopt},
      {u"x", 0, std::nullopt},
      {u"x", -936, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::TextToCodePage(c.value, c.codePage), c.expected) << c.codePage;
  }
}

TEST(CodePageToText, ReadsAnyCodePageTheSystemKnows) {
  struct Case {
    std::string bytes;
    int codePage;
    std::optional<text::Text> expected;
  };
  const Case cases[] = {
      {"Zeit\x81" "berschreitung", 850, u"Zeit\u00FCberschreitung"},
      {"\x92\xE0\xA0\xE1\xE1", 866, u"\u0422\u0440\u0430\u0441\u0441"},
      {"\xB8\xFA\xD7\xD9", 936, u"\u8DDF\u8E2A"},
      {"\x83\x67", 932, u"\u30C8"},
      {"\xC3\xA9", 65001, u"\u00E9"},
      {"", 850, u""},
      {"x", 12345, std::nullopt},
      {"x", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::CodePageToText(c.bytes, c.codePage), c.expected) << c.codePage;
  }
}

}  // namespace
