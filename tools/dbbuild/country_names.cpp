// Country names: iso-codes' list read from its JSON, translated through its gettext catalogue.
#include "tools/dbbuild/country_names.h"

#include "text/json_reader.h"

namespace dbbuild {

using text::Json;
using text::ParseJson;

// Entries are appended as they pass the checks, so *countries is not cleared first, and a failure
// partway leaves the countries before the bad entry in it.
bool ParseIsoCountries(std::string_view json, std::vector<IsoCountry>* countries,
                       std::string* error) {
  Json document;
  std::string why;
  if (!ParseJson(json, &document, &why)) {
    *error = "not JSON, " + why;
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
    // The null tests must come first, since the kinds are read through these pointers. The size
    // counts bytes.
    if (!code || !name || code->kind != Json::Kind::kString ||
        name->kind != Json::Kind::kString || code->string.size() != 2) {
      *error = "a country without a two-letter alpha_2 code and a name";
      return false;
    }
    IsoCountry country{code->string, name->string, {}};
    // Optional: an entry whose common_name is absent or not a string is still accepted, with
    // commonName left empty.
    if (const Json* common = entry.Member("common_name");
        common && common->kind == Json::Kind::kString) {
      country.commonName = common->string;
    }
    countries->push_back(std::move(country));
  }
  return true;
}

std::unordered_map<std::string, std::string> CountryNames(const std::vector<IsoCountry>& countries,
                                                          const Catalogue* translations) {
  std::unordered_map<std::string, std::string> names;
  for (const IsoCountry& country : countries) {
    const std::string& english = country.commonName.empty() ? country.name : country.commonName;
    std::string name = english;
    if (translations) {
      // The order decides: with "Bolivia" as common name, its translation ends the search, and the
      // formal name is looked up only if that is missing or empty.
      for (const std::string* key : {&country.commonName, &country.name}) {
        if (key->empty()) continue;
        // An empty translation counts as none, so it never replaces the English name.
        if (const auto found = translations->find(*key);
            found != translations->end() && !found->second.empty()) {
          name = found->second;
          break;
        }
      }
    }
    // emplace keeps the first name if a code occurs twice.
    names.emplace(country.code, std::move(name));
  }
  return names;
}

}  // namespace dbbuild
