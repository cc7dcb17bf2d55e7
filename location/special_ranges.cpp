// The special-purpose ranges, from the table the build writes out of data/special-ranges*.csv.
#include "location/special_ranges.h"

#include <vector>

namespace location {
namespace {

struct Row {
  const char16_t* first;
  const char16_t* last;
  const char16_t* name;
};

// {first, last, name} rows: IPv4 rows in dotted text, IPv6 rows in colon text.
constexpr Row kRows[] = {
#include "special_ranges.inc"
};

struct Range {
  Ipv6Address first;
  Ipv6Address last;
  text::TextView name;
};

// The text of a row as its 16 bytes; an IPv4 address as the IPv4-mapped one.
Ipv6Address Bytes(text::TextView value) {
  if (value.find(u':') == text::TextView::npos) {
    return ParseIpv6Address(u"::ffff:" + text::Text(value)).value_or(Ipv6Address{});
  }
  return ParseIpv6Address(value).value_or(Ipv6Address{});
}

const std::vector<Range>& Ranges() {
  static const std::vector<Range> ranges = [] {
    std::vector<Range> list;
    for (const Row& row : kRows) list.push_back({Bytes(row.first), Bytes(row.last), row.name});
    return list;
  }();
  return ranges;
}

}  // namespace

text::TextView SpecialRangeName(const Ipv6Address& address) {
  for (const Range& range : Ranges()) {
    if (range.first <= address && address <= range.last) return range.name;
  }
  return {};
}

}  // namespace location
