// The Windows code page a POSIX locale name implies, from its language and territory, and the
// program's ANSI charset that follows from the environment's locale.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/posix/charset.h"

namespace platform::posix {
namespace {

// language[_territory][.charset][@modifier], each part as written.
struct LocaleNameParts {
  std::string language;
  std::string territory;
  std::string charset;
  std::string modifier;
};

std::string Lowered(std::string_view value) {
  std::string out(value);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

LocaleNameParts SplitLocaleName(std::string_view name) {
  LocaleNameParts parts;
  const std::size_t at = name.find('@');
  if (at != std::string_view::npos) {
    parts.modifier = Lowered(name.substr(at + 1));
    name = name.substr(0, at);
  }
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) {
    parts.charset = std::string(name.substr(dot + 1));
    name = name.substr(0, dot);
  }
  const std::size_t underscore = name.find('_');
  if (underscore != std::string_view::npos) {
    parts.territory = Lowered(name.substr(underscore + 1));
    name = name.substr(0, underscore);
  }
  parts.language = Lowered(name);
  return parts;
}

// "UTF-8", "utf8", "Utf_8": glibc lets a locale name spell its charset any of these ways.
bool NamesUtf8(std::string_view charset) {
  std::string letters = Lowered(charset);
  std::erase_if(letters, [](char c) { return c == '-' || c == '_'; });
  return letters == "utf8";
}

struct LanguageCodePage {
  const char* language;
  const char* modifier;  // nullptr: any modifier
  int codePage;
};

// The ANSI code page Windows gives each language's locales. Serbian and Uzbek are written in two
// scripts; the modifier says which one a locale uses. Languages not listed read as 1252.
constexpr LanguageCodePage kLanguageCodePages[] = {
    {"ja", nullptr, 932},   {"ko", nullptr, 949},   {"th", nullptr, 874},
    {"sr", "latin", 1250},  {"uz", "cyrillic", 1251},
    // Central European
    {"pl", nullptr, 1250},  {"cs", nullptr, 1250},  {"sk", nullptr, 1250},
    {"hu", nullptr, 1250},  {"ro", nullptr, 1250},  {"hr", nullptr, 1250},
    {"sl", nullptr, 1250},  {"bs", nullptr, 1250},  {"sq", nullptr, 1250},
    {"tk", nullptr, 1250},
    // Cyrillic script
    {"ru", nullptr, 1251},  {"uk", nullptr, 1251},  {"be", nullptr, 1251},
    {"bg", nullptr, 1251},  {"sr", nullptr, 1251},  {"mk", nullptr, 1251},
    {"kk", nullptr, 1251},  {"ky", nullptr, 1251},  {"mn", nullptr, 1251},
    {"tg", nullptr, 1251},  {"tt", nullptr, 1251},  {"ba", nullptr, 1251},
    {"sah", nullptr, 1251}, {"cv", nullptr, 1251},  {"os", nullptr, 1251},
    {"ce", nullptr, 1251},  {"ab", nullptr, 1251},  {"mhr", nullptr, 1251},
    {"el", nullptr, 1253},
    {"tr", nullptr, 1254},  {"az", nullptr, 1254},  {"uz", nullptr, 1254},
    {"he", nullptr, 1255},  {"iw", nullptr, 1255},  {"yi", nullptr, 1255},
    // Arabic script
    {"ar", nullptr, 1256},  {"fa", nullptr, 1256},  {"ur", nullptr, 1256},
    {"ug", nullptr, 1256},  {"ckb", nullptr, 1256},
    {"et", nullptr, 1257},  {"lt", nullptr, 1257},  {"lv", nullptr, 1257},
    {"vi", nullptr, 1258},
};

}  // namespace

int CodePageForLocale(std::string_view localeName) {
  const LocaleNameParts parts = SplitLocaleName(localeName);
  if (parts.language.empty() || parts.language == "c" || parts.language == "posix") {
    return NamesUtf8(parts.charset) ? 65001 : 1252;
  }
  if (parts.language == "zh") {
    const bool traditional =
        parts.territory == "tw" || parts.territory == "hk" || parts.territory == "mo";
    return traditional ? 950 : 936;
  }
  for (const LanguageCodePage& entry : kLanguageCodePages) {
    if (parts.language == entry.language &&
        (entry.modifier == nullptr || parts.modifier == entry.modifier)) {
      return entry.codePage;
    }
  }
  return 1252;
}

// glibc's iconv knows every ANSI code page by its "CP" name, each an alias of the table Windows
// uses: CP936 is its GBK (0x80 is the euro sign, as on Windows; GB18030 would also take four-byte
// sequences that a Windows on 936 shows as unknown), CP950 its Big5, CP932 its Windows-31J (not
// the older SJIS, which differs in the NEC and IBM rows), CP949 its UHC.
std::string CharsetForCodePage(int codePage) {
  if (codePage == 65001) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

std::string LocaleFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

std::string AnsiCharsetForLocale(std::string_view localeName) {
  const LocaleNameParts parts = SplitLocaleName(localeName);
  if (parts.charset.empty() || NamesUtf8(parts.charset)) {
    return CharsetForCodePage(CodePageForLocale(localeName));
  }
  // The installed locale knows the canonical name ("ru_RU.koi8r" -> "KOI8-R"), which iconv
  // surely takes; the name as written is what is left without it.
  std::string charset = InstalledLocaleCharset(std::string(localeName));
  return charset.empty() ? parts.charset : charset;
}

}  // namespace platform::posix
