// What every source's range list is made of: AS numbers as the sources write them, and ranges
// put in order with their overlaps settled.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace dbbuild {

// "15169" or "AS15169"; false for anything else.
inline bool ParseAsNumber(std::string text, std::uint32_t* asn) {
  if (text.rfind("AS", 0) == 0) text.erase(0, 2);
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string::npos || std::stoull(text) > 0xFFFFFFFFull) {
    return false;
  }
  *asn = static_cast<std::uint32_t>(std::stoull(text));
  return true;
}

// Sorted by first address; where two overlap, the earlier keeps the overlap. Range has first and
// last (both included) of an unsigned address type.
template <typename Range>
void SortAndClip(std::vector<Range>* ranges) {
  std::stable_sort(ranges->begin(), ranges->end(),
                   [](const Range& a, const Range& b) { return a.first < b.first; });
  std::vector<Range> kept;
  kept.reserve(ranges->size());
  for (Range range : *ranges) {
    if (!kept.empty() && range.first <= kept.back().last) {
      if (range.last <= kept.back().last) continue;
      range.first = kept.back().last + 1;
    }
    kept.push_back(range);
  }
  ranges->swap(kept);
}

}  // namespace dbbuild
