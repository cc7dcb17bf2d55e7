// Country names: a small JSON reader for iso-codes' list, a .mo reader, and ASCII transliteration.
#include "tools/dbbuild/country_names.h"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "text/text.h"

namespace dbbuild {
namespace {

// --- JSON ------------------------------------------------------------------------------------

// A JSON value, as much of it as the country list needs: strings, arrays and objects; numbers,
// true, false and null are read and kept as nothing.
struct Json {
  enum class Kind { kOther, kString, kArray, kObject } kind = Kind::kOther;
  std::string string;
  std::vector<Json> items;  // of an array; of an object, its members' values
  std::vector<std::string> keys;  // of an object, its members' names

  const Json* Member(std::string_view key) const {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == key) return &items[k];
    }
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view input) : in_(input) {}

  bool Document(Json* value) {
    if (!Value(value, 0)) return false;
    Blanks();
    return at_ == in_.size() || Fail("text after the value");
  }

  std::string Error() const { return "at byte " + std::to_string(at_) + ": " + error_; }

 private:
  // Nesting deeper than any list of countries needs is refused rather than recursed into.
  static constexpr int kMaxDepth = 32;

  bool Fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  void Blanks() {
    while (at_ < in_.size() && (in_[at_] == ' ' || in_[at_] == '\t' || in_[at_] == '\n' ||
                                in_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Take(char c) {
    Blanks();
    if (at_ < in_.size() && in_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool Value(Json* value, int depth) {
    if (depth > kMaxDepth) return Fail("nested too deeply");
    Blanks();
    if (at_ >= in_.size()) return Fail("a value is missing");
    const char c = in_[at_];
    if (c == '"') {
      value->kind = Json::Kind::kString;
      return String(&value->string);
    }
    if (c == '[') {
      ++at_;
      value->kind = Json::Kind::kArray;
      if (Take(']')) return true;
      do {
        value->items.emplace_back();
        if (!Value(&value->items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take(']') || Fail("',' or ']' expected");
    }
    if (c == '{') {
      ++at_;
      value->kind = Json::Kind::kObject;
      if (Take('}')) return true;
      do {
        std::string key;
        Blanks();
        if (at_ >= in_.size() || in_[at_] != '"') return Fail("a member name expected");
        if (!String(&key)) return false;
        if (!Take(':')) return Fail("':' expected");
        value->keys.push_back(std::move(key));
        value->items.emplace_back();
        if (!Value(&value->items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take('}') || Fail("',' or '}' expected");
    }
    // A number or a literal: its characters, whatever they spell, up to the next delimiter.
    const std::size_t start = at_;
    constexpr std::string_view kDelimiters = ",]} \t\r\n";
    while (at_ < in_.size() && kDelimiters.find(in_[at_]) == std::string_view::npos) ++at_;
    return at_ > start || Fail("unexpected character");
  }

  bool Hex4(char32_t* unit) {
    if (at_ + 4 > in_.size()) return Fail("\\u needs four hex digits");
    *unit = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = in_[at_++];
      int digit = -1;
      if (h >= '0' && h <= '9') digit = h - '0';
      if (h >= 'a' && h <= 'f') digit = h - 'a' + 10;
      if (h >= 'A' && h <= 'F') digit = h - 'A' + 10;
      if (digit < 0) return Fail("\\u needs four hex digits");
      *unit = *unit * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }

  // The string starting at the quote, escapes decoded, as UTF-8.
  bool String(std::string* out) {
    ++at_;
    text::Text units;  // \u escapes are UTF-16 code units
    std::string raw;
    const auto flush = [&] {
      if (!units.empty()) raw += text::ToUtf8(units);
      units.clear();
    };
    while (true) {
      if (at_ >= in_.size()) return Fail("unterminated string");
      const char c = in_[at_++];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        flush();
        raw.push_back(c);
        continue;
      }
      if (at_ >= in_.size()) return Fail("unterminated string");
      const char e = in_[at_++];
      if (e == 'u') {
        char32_t unit = 0;
        if (!Hex4(&unit)) return false;
        units.push_back(static_cast<char16_t>(unit));
        continue;
      }
      flush();
      switch (e) {
        case '"': raw.push_back('"'); break;
        case '\\': raw.push_back('\\'); break;
        case '/': raw.push_back('/'); break;
        case 'b': raw.push_back('\b'); break;
        case 'f': raw.push_back('\f'); break;
        case 'n': raw.push_back('\n'); break;
        case 'r': raw.push_back('\r'); break;
        case 't': raw.push_back('\t'); break;
        default: return Fail("unknown escape in a string");
      }
    }
    flush();
    *out = std::move(raw);
    return true;
  }

  std::string_view in_;
  std::size_t at_ = 0;
  std::string error_;
};

// --- .mo -------------------------------------------------------------------------------------

constexpr std::uint32_t kMoMagic = 0x950412DE;

class MoReader {
 public:
  explicit MoReader(std::string_view bytes) : bytes_(bytes) {}

  bool Header() {
    const auto magic = Word(0, false);
    if (magic == kMoMagic) {
      bigEndian_ = false;
    } else if (Word(0, true) == kMoMagic) {
      bigEndian_ = true;
    } else {
      return false;
    }
    return true;
  }
  std::optional<std::uint32_t> Word(std::size_t at) const { return Word(at, bigEndian_); }

  // The string that table entry k describes (its length, then its offset); nothing when it
  // lies outside the file.
  std::optional<std::string_view> Entry(std::uint32_t table, std::uint32_t k) const {
    const std::uint64_t at = table + std::uint64_t{8} * k;
    const auto length = Word(at);
    const auto offset = Word(at + 4);
    if (!length || !offset || std::uint64_t{*offset} + *length > bytes_.size()) return {};
    return bytes_.substr(*offset, *length);
  }

 private:
  std::optional<std::uint32_t> Word(std::uint64_t at, bool bigEndian) const {
    if (at + 4 > bytes_.size()) return {};
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const auto byte = static_cast<unsigned char>(bytes_[at + (bigEndian ? k : 3 - k)]);
      value = value << 8 | byte;
    }
    return value;
  }

  std::string_view bytes_;
  bool bigEndian_ = false;
};

// --- ASCII -----------------------------------------------------------------------------------

// U+00C0 to U+017F: each letter without its marks.
constexpr const char* kLatin[] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", "D", "N",
    "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "Th", "ss", "a", "a", "a", "a",
    "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i", "d", "n", "o", "o", "o", "o",
    "o", "/", "o", "u", "u", "u", "u", "y", "th", "y", "A", "a", "A", "a", "A", "a", "C", "c",
    "C", "c", "C", "c", "C", "c", "D", "d", "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E",
    "e", "G", "g", "G", "g", "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i",
    "I", "i", "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o", "O", "o",
    "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s", "S", "s", "T", "t",
    "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "W", "w", "Y",
    "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};
static_assert(std::size(kLatin) == 0x180 - 0xC0);

const char* Punctuation(char16_t c) {
  switch (c) {
    case u'\u00A0': case u'\u2002': case u'\u2003': case u'\u2009': return " ";
    case u'\u2010': case u'\u2011': case u'\u2012': case u'\u2013': case u'\u2014': return "-";
    case u'\u2018': case u'\u2019': case u'\u201A': case u'\u2032': return "'";
    case u'\u201C': case u'\u201D': case u'\u201E': case u'\u2033': return "\"";
    case u'\u2026': return "...";
    default: return nullptr;
  }
}

}  // namespace

bool ParseIsoCountries(std::string_view json, std::vector<IsoCountry>* countries,
                       std::string* error) {
  Json document;
  JsonReader reader(json);
  if (!reader.Document(&document)) {
    *error = "not JSON, " + reader.Error();
    return false;
  }
  const Json* list = document.Member("3166-1");
  if (!list || list->kind != Json::Kind::kArray) {
    *error = "no \"3166-1\" list of countries";
    return false;
  }
  for (const Json& entry : list->items) {
    const Json* code = entry.Member("alpha_2");
    const Json* name = entry.Member("name");
    if (!code || !name || code->kind != Json::Kind::kString ||
        name->kind != Json::Kind::kString || code->string.size() != 2) {
      *error = "a country without a two-letter alpha_2 code and a name";
      return false;
    }
    IsoCountry country{code->string, name->string, {}};
    if (const Json* common = entry.Member("common_name");
        common && common->kind == Json::Kind::kString) {
      country.commonName = common->string;
    }
    countries->push_back(std::move(country));
  }
  return true;
}

bool ParseCatalogue(std::string_view mo, Catalogue* messages, std::string* error) {
  MoReader reader(mo);
  if (!reader.Header()) {
    *error = "not a gettext catalogue (no .mo magic number)";
    return false;
  }
  const auto count = reader.Word(8);
  const auto originals = reader.Word(12);
  const auto translations = reader.Word(16);
  if (!count || !originals || !translations) {
    *error = "a gettext catalogue cut short in its header";
    return false;
  }
  for (std::uint32_t k = 0; k < *count; ++k) {
    const auto original = reader.Entry(*originals, k);
    const auto translation = reader.Entry(*translations, k);
    if (!original || !translation) {
      *error = "a gettext catalogue whose message " + std::to_string(k) + " lies outside it";
      return false;
    }
    // A NUL separates a plural's forms; EOT ends a context, and those entries are not plain names.
    const std::string_view id = original->substr(0, original->find('\0'));
    if (id.empty() || id.find('\x04') != std::string_view::npos) continue;
    messages->emplace(std::string(id),
                      std::string(translation->substr(0, translation->find('\0'))));
  }
  return true;
}

std::string FindCatalogue(const std::string& localeDirectory, std::string_view language,
                          std::string_view domain) {
  std::string_view modifier;
  if (const auto at = language.find('@'); at != std::string_view::npos) {
    modifier = language.substr(at);
    language = language.substr(0, at);
  }
  language = language.substr(0, language.find('.'));  // the charset plays no part
  const std::string_view base = language.substr(0, language.find('_'));
  std::vector<std::string> tries;
  for (const std::string_view name : {language, base}) {
    if (name.empty()) continue;
    if (!modifier.empty()) tries.push_back(std::string(name) + std::string(modifier));
    tries.emplace_back(name);
  }
  for (const std::string& name : tries) {
    const std::filesystem::path file = std::filesystem::path(localeDirectory) / name /
                                       "LC_MESSAGES" / (std::string(domain) + ".mo");
    std::error_code ignored;
    if (std::filesystem::is_regular_file(file, ignored)) return file.string();
  }
  return {};
}

std::unordered_map<std::string, std::string> CountryNames(const std::vector<IsoCountry>& countries,
                                                          const Catalogue* translations) {
  std::unordered_map<std::string, std::string> names;
  for (const IsoCountry& country : countries) {
    const std::string& english = country.commonName.empty() ? country.name : country.commonName;
    std::string name = english;
    if (translations) {
      for (const std::string* key : {&country.commonName, &country.name}) {
        if (key->empty()) continue;
        if (const auto found = translations->find(*key);
            found != translations->end() && !found->second.empty()) {
          name = found->second;
          break;
        }
      }
    }
    names.emplace(country.code, std::move(name));
  }
  return names;
}

std::string AsciiText(std::string_view utf8) {
  const text::Text units = text::FromUtf8(utf8);
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xC0 && c < 0x180) {
      out += kLatin[c - 0xC0];
    } else if (const char* plain = Punctuation(c)) {
      out += plain;
    } else {
      out.push_back('?');
      // A character beyond the first plane is two code units but one question mark.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] <= 0xDFFF) {
        ++i;
      }
    }
  }
  return out;
}

}  // namespace dbbuild
