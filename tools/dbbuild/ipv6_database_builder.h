// Writes the IPv6 companion file: range records over shared location entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "location/ipv6_address.h"

namespace dbbuild {

// One IPv6 range, both ends included, and its two strings (UTF-8).
struct Ipv6Range {
  location::Ipv6Address first;
  location::Ipv6Address last;
  std::string country;
  std::string area;
  // The CSV line the range was read from, so that errors can name it; 0 for ranges made in code.
  std::size_t line = 0;
};

// The bytes of a whole companion file holding the ranges, sorted here by their first address;
// each distinct country/area pair is written once. Returns the empty string, with the reason in
// *error when error is given, when a range ends before it starts, two overlap, or a string holds
// a NUL or is longer than a reader takes whole.
std::string BuildIpv6Database(std::vector<Ipv6Range> ranges, std::string* error = nullptr);

// A range by the index of its strings, for a converter whose many ranges share few locations.
struct Ipv6Span {
  location::Ipv6Address first;
  location::Ipv6Address last;
  std::uint32_t location;  // into the locations given with the spans
};
struct Ipv6Location {
  std::string country;
  std::string area;
};

// BuildIpv6Database for spans over shared locations, each written once however many spans
// share it; the same checks and the same bytes as for the ranges they stand for.
std::string BuildIpv6Database(std::vector<Ipv6Span> spans,
                              const std::vector<Ipv6Location>& locations,
                              std::string* error = nullptr);

// BuildIpv6Database written to path as WriteBytes writes.
bool WriteIpv6Database(const std::string& path, const std::vector<Ipv6Range>& ranges,
                       std::string* error = nullptr);

// Reads "first,last,country,area" rows as ReadCsv does, with IPv6 addresses (no zone).
bool ReadIpv6Csv(std::istream& in, std::vector<Ipv6Range>* ranges, std::string* error);

}  // namespace dbbuild
