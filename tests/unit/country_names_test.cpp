// Country names: iso-codes' JSON list, gettext catalogues, the catalogue's file, ASCII text.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/database_image.h"
#include "tools/dbbuild/country_names.h"

namespace {

using dbbuild::Catalogue;
using dbbuild::IsoCountry;

TEST(ParseIsoCountries, CodesNamesAndCommonNames) {
  const std::string json = R"({"3166-1": [
      {"alpha_2": "CI", "alpha_3": "CIV", "name": "C\u00f4te d'Ivoire", "numeric": 384},
      {"alpha_2": "TW", "common_name": "Taiwan", "name": "Taiwan, Province of China",
       "flag": "\ud83c\uddf9\ud83c\uddfc"},
      {"alpha_2": "XQ", "name": "Quote \"and\" back\\slash\/", "independent": true, "x": null}
    ], "other": [1.5e3, false]})";
  std::vector<IsoCountry> countries;
  std::string error;
  ASSERT_TRUE(dbbuild::ParseIsoCountries(json, &countries, &error)) << error;
  ASSERT_EQ(countries.size(), 3u);
  EXPECT_EQ(countries[0].code, "CI");
  EXPECT_EQ(countries[0].name, "C\xC3\xB4te d'Ivoire");
  // A missing common_name is an empty string and not a copy of the name, so CountryNames can tell
  // that there is none.
  EXPECT_EQ(countries[0].commonName, "");
  EXPECT_EQ(countries[1].name, "Taiwan, Province of China");
  EXPECT_EQ(countries[1].commonName, "Taiwan");
  EXPECT_EQ(countries[2].name, "Quote \"and\" back\\slash/");
}

// The syntax cases pin the byte offset as well as the reason. Offsets count from 0 and point at
// the first byte that does not fit, after blanks: in the third case the blank is byte 28 and the
// quote that should have been a comma is 29. An unknown escape is reported just past its letter,
// so \q at bytes 26 and 27 gives 28.
TEST(ParseIsoCountries, RefusesWhatIsNoListOfCountries) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"", "not JSON, at byte 0: a value is missing"},
      {R"({"3166-1": [)", "not JSON, at byte 12: a value is missing"},
      {R"({"3166-1": [{"alpha_2": "CI" "name": "x"}]})",
       "not JSON, at byte 29: ',' or '}' expected"},
      {R"({"3166-1": []} x)", "not JSON, at byte 15: text after the value"},
      {R"({"3166-1": [{"alpha_2": "C\q"}]})", "not JSON, at byte 28: unknown escape in a string"},
      {R"({"3166-2": []})", "no \"3166-1\" list of countries"},
      {R"({"3166-1": {}})", "no \"3166-1\" list of countries"},
      {R"({"3166-1": [{"name": "Nowhere"}]})",
       "a country without a two-letter alpha_2 code and a name"},
      {R"({"3166-1": [{"alpha_2": "CIV", "name": "x"}]})",
       "a country without a two-letter alpha_2 code and a name"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
       "not JSON, at byte 33: nested too deeply"},
  };
  // The bracket case is longer than 33 bytes, so its error at byte 33 comes from the depth limit
  // and not from reaching the end of the text.
  for (const auto& c : cases) {
    std::vector<IsoCountry> countries;
    std::string error;
    EXPECT_FALSE(dbbuild::ParseIsoCountries(c.json, &countries, &error)) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
  }
}

// A .mo file: the header, then the tables of originals and of translations, then the strings.
std::string Mo(const std::vector<std::pair<std::string, std::string>>& messages, bool bigEndian) {
  std::string bytes;
  const auto word = [&](std::uint32_t value) {
    for (int k = 0; k < 4; ++k) {
      // Big-endian takes the high byte first, with shifts 24, 16, 8, 0; little-endian takes 0, 8,
      // 16, 24. The magic number therefore starts with 95 or with DE, which is how a reader learns
      // the byte order.
      const int shift = bigEndian ? 24 - 8 * k : 8 * k;
      bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
  };
  const auto count = static_cast<std::uint32_t>(messages.size());
  // The header is the seven words written below, 7 * 4 = 28 bytes. A word added there has to be
  // counted here, or the table offsets are wrong.
  const std::uint32_t originals = 28;
  // A table entry is two words, length and offset, so 8 bytes a message. With one message the
  // originals are at 28, the translations at 36 and the strings at 44.
  const std::uint32_t translations = originals + 8 * count;
  std::uint32_t strings = translations + 8 * count;
  word(0x950412DE);
  word(0);
  word(count);
  word(originals);
  word(translations);
  // The last two header words are the size and offset of the optional hash table, which these
  // files do not have.
  word(0);
  word(0);
  std::string pool;
  // Entries go straight into bytes while the texts gather in pool, so both tables are complete
  // before the first string. Side 0 writes the originals and side 1 the translations, in the same
  // message order, since only the index pairs them.
  for (int side = 0; side < 2; ++side) {
    for (const auto& [original, translation] : messages) {
      const std::string& value = side == 0 ? original : translation;
      word(static_cast<std::uint32_t>(value.size()));
      // Offsets count from the start of the file. The pool's size has to be read before the value
      // is appended, as it is then the place where the value will begin.
      word(strings + static_cast<std::uint32_t>(pool.size()));
      pool += value;
      // The closing NUL is in the file but not in the length written above.
      pool.push_back('\0');
    }
  }
  return bytes + pool;
}

TEST(ParseCatalogue, MessagesInEitherByteOrder) {
  // The plural entries are built with explicit lengths because a plain literal would end at its
  // first NUL: 6 + 1 + 7 = 14 and 5 + 1 + 6 = 12.
  const std::vector<std::pair<std::string, std::string>> messages = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"Netherlands", "\xE8\x8D\xB7\xE5\x85\xB0"},
      {std::string("Island\0Islands", 14), std::string("Insel\0Inseln", 12)},
      {"menu\x04Open", "Offnen"},
      {"Untranslated", ""},
  };
  for (bool bigEndian : {false, true}) {
    Catalogue catalogue;
    std::string error;
    ASSERT_TRUE(dbbuild::ParseCatalogue(Mo(messages, bigEndian), &catalogue, &error)) << error;
    // Of the five messages three remain. The entry with the empty original is the catalogue's own
    // header, and the one with \x04 belongs to a context, so both are dropped. A plural entry
    // keeps its first form on either side, and an empty translation is kept as it is, for
    // CountryNames to pass over.
    EXPECT_EQ(catalogue, (Catalogue{{"Netherlands", "\xE8\x8D\xB7\xE5\x85\xB0"},
                                    {"Island", "Insel"},
                                    {"Untranslated", ""}}))
        << (bigEndian ? "big-endian" : "little-endian");
  }
}

TEST(ParseCatalogue, RefusesWhatIsNoCatalogue) {
  // Little-endian and 48 bytes long: header to 27, originals from 28, translations from 36, then
  // "a" and "b" with their NULs from 44. The cuts below rest on this layout: 14 bytes end inside
  // the header, 36 end just before the translations table.
  const std::string good = Mo({{"a", "b"}}, false);
  std::string outside = good;
  outside[28 + 4] = 0x7F;  // the first original's offset, far beyond the end
  const struct {
    const char* situation;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty", "", "not a gettext catalogue (no .mo magic number)"},
      {"another magic", "\x01\x02\x03\x04" + good.substr(4),
       "not a gettext catalogue (no .mo magic number)"},
      {"header cut short", good.substr(0, 14), "a gettext catalogue cut short in its header"},
      {"a message outside the file", outside,
       "a gettext catalogue whose message 0 lies outside it"},
      {"the tables cut short", good.substr(0, 36),
       "a gettext catalogue whose message 0 lies outside it"},
  };
  for (const auto& c : cases) {
    Catalogue catalogue;
    std::string error;
    EXPECT_FALSE(dbbuild::ParseCatalogue(c.bytes, &catalogue, &error)) << c.situation;
    EXPECT_EQ(error, c.error) << c.situation;
  }
}

// The codeset is dropped first, then the territory, while a modifier stays: sr_RS@latin finds
// sr@latin, and sr_RS finds sr. The files hold only "mo", so the choice goes by the file's place
// and kind and not by its contents.
TEST(FindCatalogue, AsGettextChoosesTheFile) {
  namespace fs = std::filesystem;
  testing_support::TempDirectory locale;
  for (const char* language : {"zh_CN", "de", "sr", "sr@latin"}) {
    fs::create_directories(locale.path() / language / "LC_MESSAGES");
    locale.Write(std::string(language) + "/LC_MESSAGES/d.mo", "mo");
  }
  fs::create_directories(locale.path() / "fr" / "LC_MESSAGES" / "d.mo");  // no ordinary file
  const auto file = [&](const char* language) {
    return (locale.path() / language / "LC_MESSAGES" / "d.mo").string();
  };
  const struct {
    const char* language;
    std::string file;
  } cases[] = {
      {"zh_CN", file("zh_CN")},
      {"zh_CN.UTF-8", file("zh_CN")},
      {"zh_TW", ""},  // no zh alone to fall back on
      {"de_AT.UTF-8", file("de")},
      {"de", file("de")},
      {"sr_RS@latin", file("sr@latin")},
      {"sr_RS", file("sr")},
      {"fr_FR", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dbbuild::FindCatalogue(locale.path().string(), c.language, "d"), c.file)
        << c.language;
  }
}

// With a catalogue the order is: translation of the common name, translation of the formal name,
// then the untranslated common name, or the formal one where there is no common name. BO shows the
// middle step, where a translated formal name beats the English "Bolivia".
TEST(CountryNames, CommonNamesFirstThenTranslations) {
  const std::vector<IsoCountry> countries = {
      {"TW", "Taiwan, Province of China", "Taiwan"},
      {"BO", "Bolivia, Plurinational State of", "Bolivia"},
      {"NL", "Netherlands", ""},
      {"JP", "Japan", ""},
  };
  using Names = std::unordered_map<std::string, std::string>;
  // A null catalogue is allowed and means no translation.
  EXPECT_EQ(dbbuild::CountryNames(countries, nullptr),
            (Names{{"TW", "Taiwan"}, {"BO", "Bolivia"}, {"NL", "Netherlands"}, {"JP", "Japan"}}));
  const Catalogue translations = {
      {"Taiwan", "T-common"},
      {"Taiwan, Province of China", "T-formal"},
      {"Bolivia, Plurinational State of", "B-formal"},  // only the formal name is translated
      {"Netherlands", "N"},
      {"Japan", ""},  // an empty translation is none
  };
  EXPECT_EQ(dbbuild::CountryNames(countries, &translations),
            (Names{{"TW", "T-common"}, {"BO", "B-formal"}, {"NL", "N"}, {"JP", "Japan"}}));
}

TEST(AsciiText, LettersLoseTheirMarksOthersBecomeQuestionMarks) {
  // Some literals are split, as in "\xA7" "ao", because a hex escape takes in each hex digit that
  // follows and would swallow the a.
  const struct {
    const char* utf8;
    const char* ascii;
  } cases[] = {
      {"C\xC3\xB4te d'Ivoire", "Cote d'Ivoire"},
      {"Cura\xC3\xA7" "ao", "Curacao"},
      {"\xC3\x85land Islands", "Aland Islands"},
      {"R\xC3\xA9union", "Reunion"},
      {"T\xC3\xBCrkiye", "Turkiye"},
      {"Stra\xC3\x9F" "e \xC5\x92uvre \xC3\x86r\xC3\xB8 \xC5\x81\xC3\xB3" "d\xC5\xBA",
       "Strasse OEuvre AEro Lodz"},
      {"C\xC3\xB4te d\xE2\x80\x99Ivoire \xE2\x80\x93 \xE2\x80\x9C" "A\xE2\x80\x9D",
       "Cote d'Ivoire - \"A\""},
      {"\xE7\xBE\x8E\xE5\x9B\xBD", "??"},  // two Chinese characters
      {"\xF0\x9F\x87\xA8!", "?!"},  // beyond the first plane: one character, one mark
      {"\xFF", "?"},  // not UTF-8
      {"plain, 7-bit (ASCII)", "plain, 7-bit (ASCII)"},
  };
  for (const auto& c : cases) EXPECT_EQ(dbbuild::AsciiText(c.utf8), c.ascii) << c.utf8;
}

}  // namespace
