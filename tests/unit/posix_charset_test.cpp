// The ANSI code page on POSIX: the environment's charset, and conversions with UTF-8 and GB18030.
#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/ansi_code_page.h"
#include "platform/posix/charset.h"

namespace {

using platform::posix::DecodeCharset;
using platform::posix::EncodeCharset;

// Sets one environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(Charset, ComesFromTheEnvironmentWhateverSetlocaleDid) {
  std::setlocale(LC_ALL, "C");
  {
    ScopedEnv all("LC_ALL", "C.UTF-8");
    EXPECT_EQ(platform::posix::CharsetFromEnvironment(), "UTF-8");
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  {
    ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(platform::posix::CharsetFromEnvironment(), "ANSI_X3.4-1968");
  }
  {
    ScopedEnv all("LC_ALL", "xx_NOWHERE.bogus");
    EXPECT_EQ(platform::posix::CharsetFromEnvironment(), "ANSI_X3.4-1968");
  }
  std::setlocale(LC_ALL, "C");
}

TEST(Charset, AnsiCodePageIsFixedAtFirstUse) {
  const std::string first = platform::posix::AnsiCharset();
  ScopedEnv all("LC_ALL", first == "UTF-8" ? "C" : "C.UTF-8");
  EXPECT_EQ(platform::posix::AnsiCharset(), first);
  EXPECT_EQ(platform::AnsiToText("qqwry.dat"), u"qqwry.dat");
  EXPECT_EQ(platform::TextToAnsi(u"qqwry.dat"), "qqwry.dat");
}

TEST(Charset, DecodesEachCharsetAndReplacesEveryBadByte) {
  struct Case {
    const char* charset;
    std::string bytes;
    text::Text expected;
  };
  const Case cases[] = {
      {"UTF-8", "\xE4\xB8\xAD\xE5\x9B\xBD", u"\u4E2D\u56FD"},
      {"UTF-8", "a\xFF" "b", u"a\uFFFD" "b"},
      {"GB18030", "\xD6\xD0\xB9\xFA", u"\u4E2D\u56FD"},
      {"GB18030", "IP \xB5\xD8\xD6\xB7", u"IP \u5730\u5740"},
      {"GB18030", "\x81\x30\x81\x30", u"\u0080"},              // a four-byte sequence
      {"GB18030", "\xD6", u"\uFFFD"},                          // a lead byte cut off at the end
      {"GB18030", "A\xD6 B", u"A\uFFFD B"},                   // a lead byte with no trail
      {"GB18030", "\x80\xFF" "c", u"\uFFFD\uFFFD" "c"},        // never valid
      {"GBK", "\xD6\xD0\xB9\xFA", u"\u4E2D\u56FD"},
      {"GBK", "\xFF\xD6\xD0", u"\uFFFD\u4E2D"},
      {"ANSI_X3.4-1968", "ok\xC3\xA9", u"ok\uFFFD\uFFFD"},
      {"NO-SUCH-CHARSET", "ok\xC3", u"ok\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeCharset(c.bytes, c.charset), c.expected) << c.charset << ": " << c.bytes;
  }
}

TEST(Charset, EncodesAndMarksWhatTheCharsetCannotHold) {
  struct Case {
    const char* charset;
    text::Text value;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF-8", u"\u4E2D\u56FD", "\xE4\xB8\xAD\xE5\x9B\xBD"},
      {"GB18030", u"\u4E2D\u56FD", "\xD6\xD0\xB9\xFA"},
      {"GB18030", u"\U0001F600", "\x94\x39\xFC\x36"},      // all of Unicode fits
      {"GBK", u"a\U0001F600b", "a?b"},                       // a surrogate pair is one '?'
      {"GBK", u"\u4E2D" + text::Text(1, char16_t{0xD800}) + u"x", "\xD6\xD0?x"},
      {"ANSI_X3.4-1968", u"caf\u00E9", "caf?"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeCharset(c.value, c.charset), c.expected) << c.charset;
}

TEST(Charset, LongTextsConvertWhole) {
  std::string bytes;
  text::Text expected;
  for (int k = 0; k < 3000; ++k) {
    bytes += "\xD6\xD0" "x";
    expected += u"\u4E2Dx";
  }
  EXPECT_EQ(DecodeCharset(bytes, "GB18030"), expected);
  EXPECT_EQ(EncodeCharset(expected, "GB18030"), bytes);
}

}  // namespace
