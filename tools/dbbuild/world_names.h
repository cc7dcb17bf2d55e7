// What every world database conversion shares: country names, the texts' encoding, the overlay.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/dbbuild/country_names.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/world_ranges.h"

namespace dbbuild {

// Where the country names come from, and in which language.
struct NameSources {
  std::string language;  // "zh_CN", "de"...: names translated, in that code page; empty: ASCII
  std::string isoCodesJson = "/usr/share/iso-codes/json/iso_3166-1.json";
  std::string localeDirectory = "/usr/share/locale";
};

// The whole file; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// iso-codes' list of countries; false, with the reason in *error, when it cannot be read.
bool ReadIsoCountries(const std::string& isoCodesJson, std::vector<IsoCountry>* countries,
                      std::string* error);

// Country names by alpha-2 code (iso-codes' English, or its translations into the language) and
// the encoder of every text: plain ASCII by default, else the language's Windows code page, whose
// iconv name goes to *charset ("ASCII" without a language). False, with the reason in *error,
// when iso-codes cannot be read or has no translations into the language.
bool CountryNamesAndEncoder(const NameSources& sources,
                            std::unordered_map<std::string, std::string>* countries,
                            Encoder* encode, std::string* charset, std::string* error);

// The special-purpose ranges built into the converter, texts encoded, sorted by address.
bool SpecialRanges(const Encoder& encode, std::vector<Range>* ranges, std::string* error);

}  // namespace dbbuild
