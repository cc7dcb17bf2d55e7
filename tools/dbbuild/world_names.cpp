// Country names from iso-codes, the encoder of a conversion's texts, and the special-purpose ranges.
#include "tools/dbbuild/world_names.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/ansi_code_page.h"
#include "text/text.h"
#include "tools/dbbuild/country_names.h"
#include "tools/dbbuild/special_ranges.h"

namespace dbbuild {

// An empty file gives an empty string, not an empty optional, so callers can tell it from a file
// that did not open. Binary mode keeps the bytes as stored, which the compiled .mo catalogue
// needs.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ReadIsoCountries(const std::string& isoCodesJson, std::vector<IsoCountry>* countries,
                      std::string* error) {
  const std::optional<std::string> json = ReadWholeFile(isoCodesJson);
  std::string why;
  if (!json) {
    *error = "cannot read the country names in " + isoCodesJson +
             " (install the iso-codes package)";
    return false;
  }
  // The parser's reason goes to a local string first, so that the file's path can be put in front
  // of it.
  if (!ParseIsoCountries(*json, countries, &why)) {
    *error = isoCodesJson + ": " + why;
    return false;
  }
  return true;
}

bool CountryNamesAndEncoder(const NameSources& options,
                            std::unordered_map<std::string, std::string>* names, Encoder* encode,
                            std::string* charset, std::string* error) {
  std::vector<IsoCountry> countries;
  std::string why;
  // *error already names the file here, so it is passed on unchanged.
  if (!ReadIsoCountries(options.isoCodesJson, &countries, error)) return false;
  if (options.language.empty()) {
    *names = CountryNames(countries, nullptr);
    *encode = [](std::string_view utf8) { return AsciiText(utf8); };
    *charset = "ASCII";
    return true;
  }

  const std::string domain = "iso_3166-1";
  const std::string file = FindCatalogue(options.localeDirectory, options.language, domain);
  if (file.empty()) {
    *error = "no translations of the country names into \"" + options.language + "\" (no " +
             domain + ".mo for it under " + options.localeDirectory + ")";
    return false;
  }
  const std::optional<std::string> mo = ReadWholeFile(file);
  Catalogue translations;
  // When the read failed, the parser is not run and why stays empty; the message then says "cannot
  // be read" instead.
  if (!mo || !ParseCatalogue(*mo, &translations, &why)) {
    *error = file + ": " + (mo ? why : "cannot be read");
    return false;
  }
  *names = CountryNames(countries, &translations);
  // The number also makes the charset's name below: 65001 gives "UTF-8", 932 gives "CP932".
  const int codePage = platform::CodePageForLanguage(options.language);
  // Tried once before the encoder is made, because the encoder turns a failed conversion into an
  // empty text and reports nothing. On failure here *names is already filled, while *encode and
  // *charset are untouched.
  if (!platform::TextToCodePage(u"", codePage)) {
    *error = "this system cannot write code page " + std::to_string(codePage) + " of \"" +
             options.language + "\"";
    return false;
  }
  *encode = [codePage](std::string_view utf8) {
    return platform::TextToCodePage(text::FromUtf8(utf8), codePage).value_or(std::string());
  };
  *charset = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
  return true;
}

bool SpecialRanges(const Encoder& encode, std::vector<Range>* special, std::string* error) {
  std::istringstream csv{std::string(kSpecialRangesCsv)};
  if (!ReadCsv(csv, special, error) || !CheckRanges(*special, error)) {
    *error = "the special-purpose ranges built in: " + *error;
    return false;
  }
  // LocatedRanges encodes its texts too, so both lists hold the same kind of bytes before one is
  // laid over the other.
  for (Range& range : *special) {
    range.country = encode(range.country);
    range.area = encode(range.area);
    range.line = 0;
  }
  // Overlay walks these ranges with indexes that only move forward, so it needs them by ascending
  // start: 10-19 over a base of 0-99 gives 0-9, 10-19, 20-99.
  std::stable_sort(special->begin(), special->end(),
                   [](const Range& a, const Range& b) { return a.start < b.start; });
  return true;
}

}  // namespace dbbuild
