// Country names for the world database: iso-codes' list, its gettext translations, plain ASCII.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dbbuild {

// One country of iso-codes' ISO 3166-1 list; texts in UTF-8.
struct IsoCountry {
  std::string code;        // alpha_2, "US"
  std::string name;        // the formal short name, which the translations are keyed by
  std::string commonName;  // what people call it, where that differs ("Taiwan", "Bolivia")
};

// msgid -> its translation.
using Catalogue = std::unordered_map<std::string, std::string>;

// The countries of iso-codes' iso_3166-1.json; false, with the reason in *error, for text that is
// no such list.
bool ParseIsoCountries(std::string_view json, std::vector<IsoCountry>* countries,
                       std::string* error);

// The messages of a gettext catalogue (.mo, either byte order): the first form of a plural,
// entries with a context and the header left out. False, with the reason in *error, for bytes
// that are no catalogue.
bool ParseCatalogue(std::string_view mo, Catalogue* messages, std::string* error);

// The file of a gettext domain's catalogue for a language under the locale directory, chosen as
// gettext chooses it: "zh_CN.UTF-8" looks for zh_CN, then zh; "sr_RS@latin" for sr_RS@latin,
// sr_RS, sr@latin, sr. Empty when there is none.
std::string FindCatalogue(const std::string& localeDirectory, std::string_view language,
                          std::string_view domain);

// Names by alpha-2 code, UTF-8: the common name where the list has one, else the name; with a
// catalogue, the translation of the common name, else of the name, else the English.
std::unordered_map<std::string, std::string> CountryNames(const std::vector<IsoCountry>& countries,
                                                          const Catalogue* translations);

// UTF-8 text as plain ASCII, the same under every code page: Latin letters lose their marks
// ("Cote d'Ivoire", "Curacao", "ss" for sharp s), typographic quotes, dashes and spaces become
// plain ones, anything else '?'.
std::string AsciiText(std::string_view utf8);

}  // namespace dbbuild
