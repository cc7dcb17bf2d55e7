// The world database's ranges: one sweep flattens nested networks, another lays ranges over others.
#include "tools/dbbuild/world_ranges.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace dbbuild {
namespace {

struct Flag {
  bool SourceNetwork::*set;
  const char* alone;   // the country text of a network with no country
  const char* marker;  // after the country's name
};
constexpr Flag kFlags[] = {
    {&SourceNetwork::anycast, "Anycast", " (anycast)"},
    {&SourceNetwork::satellite, "Satellite provider", " (satellite)"},
    {&SourceNetwork::anonymousProxy, "Anonymous proxy", " (anonymous proxy)"},
};

bool SameData(const SourceNetwork& a, const SourceNetwork& b) {
  return std::string_view(a.country) == b.country && a.asn == b.asn && a.anycast == b.anycast &&
         a.satellite == b.satellite && a.anonymousProxy == b.anonymousProxy;
}

// Adds the network's part from..to, an address range within it, to the pieces; a part that
// continues the last piece with the same data lengthens that piece instead.
void AddPiece(std::vector<SourceNetwork>* pieces, const SourceNetwork& network, std::uint64_t from,
              std::uint64_t to) {
  if (!pieces->empty() && std::uint64_t{pieces->back().last} + 1 == from &&
      SameData(pieces->back(), network)) {
    pieces->back().last = static_cast<std::uint32_t>(to);
    return;
  }
  SourceNetwork piece = network;
  piece.first = static_cast<std::uint32_t>(from);
  piece.last = static_cast<std::uint32_t>(to);
  pieces->push_back(std::move(piece));
}

}  // namespace

std::vector<SourceNetwork> Flatten(std::vector<SourceNetwork> networks) {
  // Outer networks before the networks inside them: by first address, then the wider first.
  std::stable_sort(networks.begin(), networks.end(),
                   [](const SourceNetwork& a, const SourceNetwork& b) {
                     return a.first != b.first ? a.first < b.first : a.last > b.last;
                   });
  std::vector<SourceNetwork> pieces;
  // The networks that hold the sweep's position, innermost last; cursor is the first address
  // not yet given to a piece (64 bits, as it passes the last address).
  std::vector<const SourceNetwork*> open;
  std::uint64_t cursor = 0;
  const auto closeUpTo = [&](std::uint64_t limit) {
    // Ends every open network that ends before limit, giving out what is left of each.
    while (!open.empty() && open.back()->last < limit) {
      const SourceNetwork& inner = *open.back();
      if (cursor <= inner.last) AddPiece(&pieces, inner, cursor, inner.last);
      cursor = std::max<std::uint64_t>(cursor, std::uint64_t{inner.last} + 1);
      open.pop_back();
    }
  };
  for (const SourceNetwork& network : networks) {
    closeUpTo(network.first);
    if (!open.empty() && cursor < network.first) {
      AddPiece(&pieces, *open.back(), cursor, std::uint64_t{network.first} - 1);
    }
    cursor = network.first;
    open.push_back(&network);
  }
  closeUpTo(std::uint64_t{1} << 32);
  return pieces;
}

std::string CountryText(const SourceNetwork& network, const WorldNames& names) {
  if (network.country[0] == '\0') {
    for (const Flag& flag : kFlags) {
      if (network.*flag.set) return flag.alone;
    }
    return "Unknown country";
  }
  const auto name = names.countries.find(network.country);
  std::string text = name != names.countries.end() ? name->second : network.country;
  for (const Flag& flag : kFlags) {
    if (network.*flag.set) text += flag.marker;
  }
  return text;
}

std::string AreaText(std::uint32_t asn, const WorldNames& names) {
  if (asn == 0) return {};
  std::string text = " AS" + std::to_string(asn);
  const auto name = names.systems.find(asn);
  if (name != names.systems.end() && !name->second.empty()) text += " " + name->second;
  return text;
}

std::vector<Range> LocatedRanges(const std::vector<SourceNetwork>& pieces, const WorldNames& names,
                                 const Encoder& encode) {
  std::unordered_map<std::string, std::string> countries;  // by code and flags
  std::unordered_map<std::uint32_t, std::string> areas;    // by AS number
  std::vector<Range> ranges;
  ranges.reserve(pieces.size());
  for (const SourceNetwork& piece : pieces) {
    std::string countryKey = piece.country;
    for (const Flag& flag : kFlags) countryKey.push_back(piece.*flag.set ? '1' : '0');
    auto country = countries.find(countryKey);
    if (country == countries.end()) {
      country = countries.emplace(countryKey, encode(CountryText(piece, names))).first;
    }
    auto area = areas.find(piece.asn);
    if (area == areas.end()) {
      area = areas.emplace(piece.asn, encode(AreaText(piece.asn, names))).first;
    }
    ranges.push_back({piece.first, piece.last, country->second, area->second});
  }
  // Joined by the encoded texts, not the pieces' data: distinct codes may encode alike.
  MergeAdjacent(&ranges);
  return ranges;
}


void MergeAdjacent(std::vector<Range>* ranges) {
  if (ranges->empty()) return;
  std::size_t kept = 0;
  for (std::size_t k = 1; k < ranges->size(); ++k) {
    Range& last = (*ranges)[kept];
    Range& range = (*ranges)[k];
    if (std::uint64_t{last.end} + 1 == range.start && last.country == range.country &&
        last.area == range.area) {
      last.end = range.end;
    } else if (++kept != k) {
      (*ranges)[kept] = std::move(range);
    }
  }
  ranges->resize(kept + 1);
}

}  // namespace dbbuild
