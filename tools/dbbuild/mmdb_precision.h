// Choosing the precision of a world database from MaxMind DB files: the finest texts that the
// format's 16 MiB of records hold (the rule is at the top of the .cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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

  PlaceTexts() = default;
  PlaceTexts(const PlaceTexts&) = delete;  // encodeName refers to this one's encode
  PlaceTexts& operator=(const PlaceTexts&) = delete;

  bool Prepare(const NameSources& names, std::string* charset, std::string* error);

  // "Country", "State, Country" and "City, State, Country", each level's own where the source
  // names no finer place or repeats the coarser name.
  std::array<std::string, 3> Place(const mmdb::Record& record) const;

  // " AS15169 Google LLC", or " AS15169" where the data name no organisation.
  std::string Area(std::uint32_t asn,
                   const std::unordered_map<std::uint32_t, std::string>& organisations) const;
};

// The ranges of the world database from the sources at the finest precision that fits limit
// bytes, the special-purpose ranges laid over them; into conversion's ranges, precision and
// dataBytes. False where even countries alone do not fit.
bool ChoosePrecision(const CitySource& city, const AsSource& as, const PlaceTexts& texts,
                     const std::vector<Range>& special, std::uint32_t limit,
                     MmdbConversion* conversion, std::string* error);

}  // namespace dbbuild
