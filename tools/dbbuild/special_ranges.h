// The special-purpose ranges of data/special-ranges.csv and its IPv6 sibling, built into the converter.
#pragma once

#include <string_view>

namespace dbbuild {

// The CSV's bytes, so that the installed converter knows the special ranges by itself.
extern const std::string_view kSpecialRangesCsv;
// The same for the IPv6 ranges of data/special-ranges-ipv6.csv, which the world file leaves out.
extern const std::string_view kSpecialIpv6RangesCsv;

}  // namespace dbbuild
