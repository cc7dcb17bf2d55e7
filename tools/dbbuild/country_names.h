// Country names for the world database: iso-codes' list and its gettext translations.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/dbbuild/ascii_text.h"
#include "tools/dbbuild/gettext_catalogue.h"

namespace dbbuild {

// One country of iso-codes' ISO 3166-1 list; texts in UTF-8.
struct IsoCountry {
  std::string code;        // alpha_2, "US"
  std::string name;        // the formal short name, which the translations are keyed by
  std::string commonName;  // what people call it, where that differs ("Taiwan", "Bolivia")
};

// The countries of iso-codes' iso_3166-1.json; false, with the reason in *error, for text that is
// no such list.
bool ParseIsoCountries(std::string_view json, std::vector<IsoCountry>* countries,
                       std::string* error);

// Names by alpha-2 code, UTF-8: the common name where the list has one, else the name; with a
// catalogue, the translation of the common name, else of the name, else the English.
std::unordered_map<std::string, std::string> CountryNames(const std::vector<IsoCountry>& countries,
                                                          const Catalogue* translations);

}  // namespace dbbuild
