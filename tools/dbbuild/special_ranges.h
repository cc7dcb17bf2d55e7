// The special-purpose ranges of data/special-ranges.csv and its IPv6 sibling, built into the converter.
#pragma once

#include <string_view>

namespace dbbuild {

// The CSV's bytes, so that the installed converter lays them over the world database by itself.
extern const std::string_view kSpecialRangesCsv;
// The same for the IPv6 ranges of data/special-ranges-ipv6.csv, laid over the companion file.
extern const std::string_view kSpecialIpv6RangesCsv;

}  // namespace dbbuild
