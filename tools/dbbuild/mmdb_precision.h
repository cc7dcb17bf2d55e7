// Choosing the precision of a world database from MaxMind DB files: the finest texts that the
// format's 16 MiB of records hold (the rule is at the top of the .cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/dbbuild/ascii_text.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/mmdb_conversion.h"
#include "tools/dbbuild/mmdb_sources.h"
#include "tools/dbbuild/world_names.h"

namespace dbbuild {

// The texts of the conversion: a place's at its three levels, an AS's, in one encoding.
struct PlaceTexts {
  std::unordered_map<std::string, std::string> countryNames;
  Encoder encode;      // of the country names and the fixed texts
  Encoder encodeName;  // of the source's names: the encoding's where it holds them, else ASCII

  bool Prepare(const NameSources& names, std::string* charset, std::string* error) {
    if (!CountryNamesAndEncoder(names, &countryNames, &encode, charset, error)) return false;
    const bool ascii = names.language.empty();
    encodeName = [ascii, this](std::string_view text) {
      if (ascii) return AsciiText(text);
      std::string bytes = encode(text);
      if (std::count(bytes.begin(), bytes.end(), '?') ==
          std::count(text.begin(), text.end(), '?')) {
        return bytes;
      }
      return AsciiText(text);
    };
    return true;
  }

  // "Country", "State, Country" and "City, State, Country", each level's own where the source
  // names no finer place or repeats the coarser name.
  std::array<std::string, 3> Place(const mmdb::Record& record) const {
    std::string country;
    if (record.country.empty()) {
      country = encode("Unknown country");
    } else {
      const auto name = countryNames.find(record.country);
      country = encode(name != countryNames.end() ? name->second : record.country);
    }
    const std::string state = encodeName(record.state);
    const std::string cityName = encodeName(record.city);
    std::string stateText = country;
    if (!state.empty() && state != country) stateText = state + ", " + country;
    std::string cityText = stateText;
    if (!cityName.empty() && cityName != state && cityName != country) {
      cityText = cityName + ", " + stateText;
    }
    return {std::move(country), std::move(stateText), std::move(cityText)};
  }

  // " AS15169 Google LLC", or " AS15169" where the data name no organisation.
  std::string Area(std::uint32_t asn,
                   const std::unordered_map<std::uint32_t, std::string>& organisations) const {
    std::string text = " AS" + std::to_string(asn);
    const auto name = organisations.find(asn);
    if (name != organisations.end() && !name->second.empty()) text += " " + encodeName(name->second);
    return text;
  }
};


// The ranges of the world database from the sources at the finest precision that fits limit
// bytes, the special-purpose ranges laid over them; into conversion's ranges, precision and
// dataBytes. False where even countries alone do not fit.
bool ChoosePrecision(const CitySource& city, const AsSource& as, const PlaceTexts& texts,
                     const std::vector<Range>& special, std::uint32_t limit,
                     MmdbConversion* conversion, std::string* error);

}  // namespace dbbuild
