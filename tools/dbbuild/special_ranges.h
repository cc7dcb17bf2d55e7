// The special-purpose ranges of data/special-ranges.csv, built into the converter.
#pragma once

#include <string_view>

namespace dbbuild {

// The CSV's bytes, so that the installed converter lays them over the world database by itself.
extern const std::string_view kSpecialRangesCsv;

}  // namespace dbbuild
