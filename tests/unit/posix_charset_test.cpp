// The ANSI code page on POSIX: the code page a locale implies, the environment's charset, and
// conversions with UTF-8, GBK and GB18030.
#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/ansi_code_page.h"
#include "platform/posix/charset.h"

namespace {

using platform::posix::AnsiCharsetForLocale;
using platform::posix::CharsetForCodePage;
using platform::posix::CodePageForLocale;
using platform::posix::DecodeCharset;
using platform::posix::EncodeCharset;

// Sets one environment variable for the scope of a test; a null value unsets it.
class ScopedEnv {
 public:
  // Remembers the old state first and then changes the variable. The old value is copied into a
  // string because the pointer from getenv may become invalid at the next setenv or unsetenv.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was unset is removed again rather than set to an empty string.
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not copied, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::string old_;
  // Tells an unset variable from one set to the empty string, as old_ is empty in both cases.
  bool had_ = false;
};

// Language, territory and modifier decide, and a charset after the dot usually does not:
// ru_RU.KOI8-R is still 1251. The exception is UTF-8 with C, POSIX or no language, which gives
// 65001. Case is ignored in ZH_tw, sr_RS changes from 1251 to 1250 with @latin, and unknown names
// fall back to 1252.
TEST(CodePage, ComesFromTheLocalesLanguageAndTerritory) {
  struct Case {
    const char* locale;
    int codePage;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", 936},       {"zh_SG.UTF-8", 936},       {"zh_CN", 936},
      {"zh_CN.GB18030", 936},     {"zh_CN.UTF-8@mod", 936},   {"zh", 936},
      {"zh_TW.UTF-8", 950},       {"zh_HK.UTF-8", 950},       {"zh_MO", 950},
      {"ZH_tw.utf8", 950},        {"ja_JP.UTF-8", 932},       {"ja_JP.EUC-JP", 932},
      {"ko_KR.UTF-8", 949},       {"th_TH.UTF-8", 874},       {"ru_RU.UTF-8", 1251},
      {"ru_RU.KOI8-R", 1251},     {"uk_UA.UTF-8", 1251},      {"bg_BG", 1251},
      {"sr_RS", 1251},            {"sr_RS@latin", 1250},      {"uz_UZ", 1254},
      {"uz_UZ@cyrillic", 1251},   {"pl_PL.UTF-8", 1250},      {"cs_CZ", 1250},
      {"hu_HU.ISO-8859-2", 1250}, {"el_GR.UTF-8", 1253},      {"tr_TR.UTF-8", 1254},
      {"az_AZ", 1254},            {"he_IL.UTF-8", 1255},      {"ar_EG.UTF-8", 1256},
      {"fa_IR", 1256},            {"ur_PK", 1256},            {"et_EE.UTF-8", 1257},
      {"lt_LT", 1257},            {"lv_LV", 1257},            {"vi_VN.UTF-8", 1258},
      {"de_DE.UTF-8", 1252},      {"de_DE@euro", 1252},       {"en_US.UTF-8", 1252},
      {"fr_FR.ISO-8859-1", 1252}, {"xx_YY.UTF-8", 1252},      {"klingon", 1252},
      {"C", 1252},                {"POSIX", 1252},            {"", 1252},
      {"C.UTF-8", 65001},         {"C.utf8", 65001},          {"POSIX.UTF-8", 65001},
      {".UTF-8", 65001},          {"C.ISO-8859-1", 1252},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePageForLocale(c.locale), c.codePage) << c.locale;
}

TEST(CodePage, NamesACharsetThatDecodesAsWindowsDoes) {
  struct Case {
    int codePage;
    std::string bytes;
    text::Text expected;
  };
  // Each row holds a character only that code page (or Windows' own variant of it) maps so.
  const Case cases[] = {
      {936, "\xB1\xBE\x80", u"\u672C\u20AC"},   // GBK, with the euro sign in 0x80
      {950, "\xA4\xA4", u"\u4E2D"},
      {932, "\x93\xFA\x87\x40", u"\u65E5\u2460"},  // the NEC row: not in plain Shift_JIS
      {949, "\xC7\xD1\x81\x41", u"\uD55C\uAC02"},  // UHC beyond EUC-KR
      {874, "\xA1\x80", u"\u0E01\u20AC"},       {1250, "\xA5", u"\u0104"},
      {1251, "\xC0", u"\u0410"},                {1252, "\x80", u"\u20AC"},
      {1253, "\xC1", u"\u0391"},                {1254, "\xDE", u"\u015E"},
      {1255, "\xE0", u"\u05D0"},                {1256, "\xC7", u"\u0627"},
      {1257, "\xC0", u"\u0104"},                {1258, "\xD2", u"\u0309"},
      {65001, "\xE6\x9C\xAC", u"\u672C"},
  };
  for (const Case& c : cases) {
    // Compares decoded text and not charset names, so a name is accepted if it maps these bytes as
    // expected.
    EXPECT_EQ(DecodeCharset(c.bytes, CharsetForCodePage(c.codePage)), c.expected) << c.codePage;
  }
  // The decoding row alone would also pass with another name for the same encoding; here the exact
  // spelling is fixed.
  EXPECT_EQ(CharsetForCodePage(65001), "UTF-8");
}

// The first variable that is not empty wins, in the order LC_ALL, LC_CTYPE, LANG, and "C" stands
// in when none is left. In the third row the empty LC_ALL is skipped and LC_CTYPE gives
// ja_JP.UTF-8, hence 932.
TEST(CodePage, FollowsTheLocaleThatRulesCharactersInTheEnvironment) {
  struct Case {
    const char* lcAll;  // nullptr: unset
    const char* lcCtype;
    const char* lang;
    const char* locale;
    int codePage;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", nullptr, "", "zh_CN.UTF-8", 936},  // an empty LANG with LC_ALL set
      {"ru_RU.UTF-8", "ja_JP.UTF-8", "zh_TW.UTF-8", "ru_RU.UTF-8", 1251},
      {"", "ja_JP.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8", 932},  // empty counts as unset
      {nullptr, "", "zh_TW.UTF-8", "zh_TW.UTF-8", 950},
      {nullptr, nullptr, "de_DE.UTF-8", "de_DE.UTF-8", 1252},
      {nullptr, nullptr, "C.UTF-8", "C.UTF-8", 65001},
      {nullptr, nullptr, "", "C", 1252},
      {nullptr, nullptr, nullptr, "C", 1252},
  };
  // LANGUAGE orders message catalogues only; it never picks the charset.
  ScopedEnv language("LANGUAGE", "zh_CN:ja");
  for (const Case& c : cases) {
    // A null entry unsets the variable, so settings of the shell that runs the tests cannot leak
    // into a row. The old values return at the end of each round.
    ScopedEnv all("LC_ALL", c.lcAll), ctype("LC_CTYPE", c.lcCtype), lang("LANG", c.lang);
    const std::string locale = platform::posix::LocaleFromEnvironment();
    EXPECT_EQ(locale, c.locale);
    EXPECT_EQ(CodePageForLocale(locale), c.codePage) << locale;
  }
}

// Differs from CodePageForLocale when the locale names a legacy charset: ru_RU.KOI8-R gives KOI8-R
// here, not code page 1251. A UTF-8 suffix does not count as such a name, so zh_CN.UTF-8 still
// gives CP936, while C.UTF-8 gives UTF-8. A modifier such as @euro is not part of the charset
// name.
TEST(CodePage, ALegacyCharsetTheLocaleNamesIsTheProgramsCharset) {
  struct Case {
    const char* locale;
    const char* charset;
  };
  // Not installed here, so the charsets come from the names; the locale tests add an installed one.
  const Case cases[] = {
      {"zh_CN.UTF-8", "CP936"},         {"zh_CN.utf8", "CP936"},
      {"zh_CN", "CP936"},               {"zh_TW.UTF-8@radical", "CP950"},
      {"en_US.UTF-8", "CP1252"},        {"C", "CP1252"},
      {"C.UTF-8", "UTF-8"},             {"zh_CN.GB18030", "GB18030"},
      {"ru_RU.KOI8-R", "KOI8-R"},       {"xx_NOWHERE.ISO-8859-15@euro", "ISO-8859-15"},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiCharsetForLocale(c.locale), c.charset) << c.locale;
}

// The process locale and the environment are set to disagree, so an answer taken from the process
// locale would be the wrong one. ANSI_X3.4-1968 is the name glibc gives to ASCII.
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
    // An unknown locale falls back to ASCII, as the C locale does, and not to the UTF-8 set
    // through setlocale above.
    ScopedEnv all("LC_ALL", "xx_NOWHERE.bogus");
    EXPECT_EQ(platform::posix::CharsetFromEnvironment(), "ANSI_X3.4-1968");
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_ALL, "C");
}

TEST(Charset, AnsiCodePageIsFixedAtFirstUse) {
  // Another test may already have caused the first use, so the value is taken as found and not
  // compared with a fixed name.
  const std::string first = platform::posix::AnsiCharset();
  // Picks an environment that implies a different charset from the one in use; otherwise an
  // unwanted second evaluation would go unnoticed.
  ScopedEnv all("LC_ALL", first == "UTF-8" ? "C" : "C.UTF-8");
  EXPECT_EQ(platform::posix::AnsiCharset(), first);
  EXPECT_EQ(platform::AnsiToText("qqwry.dat"), u"qqwry.dat");
  EXPECT_EQ(platform::TextToAnsi(u"qqwry.dat"), "qqwry.dat");
}

// Each invalid byte gives one U+FFFD and decoding resumes at the next byte. In "A\xD6 B" the blank
// is no valid trail byte, so it is kept and not swallowed with the lead byte. With an unknown
// charset, ASCII passes and other bytes are replaced.
TEST(Charset, DecodesEachCharsetAndReplacesEveryBadByte) {
  struct Case {
    const char* charset;
    std::string bytes;
    text::Text expected;
  };
  // Some literals are split, as in "\xFF" "b", because a hex escape would otherwise take the
  // following hex digit as part of itself.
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

// 9000 bytes against 6000 UTF-16 units, to make a converter with a fixed buffer go round several
// times. The 3-byte pattern moves against power-of-two sizes: 4096 is 3 * 1365 + 1, so a cut there
// falls between D6 and D0, and the half character has to be carried over instead of being
// replaced.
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
