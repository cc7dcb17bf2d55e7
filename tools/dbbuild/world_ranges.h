// The world database's ranges from a list of networks: nesting flattened, texts, overlay, merging.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/dbbuild/database_builder.h"

namespace dbbuild {

// A network of the source with what its location is made of.
struct SourceNetwork {
  std::uint32_t first;
  std::uint32_t last;
  // ISO 3166-1 alpha-2 code and its NUL; empty where the source names none. Kept in place, as a
  // full database holds a million networks.
  char country[3] = {};
  std::uint32_t asn = 0;  // 0 where the source names none
  bool anycast = false;
  bool satellite = false;
  bool anonymousProxy = false;
};

// Non-overlapping pieces in address order. Where networks nest, every address takes the data of
// the most specific network that holds it; addresses outside every network stay out; neighbours
// with the same data are one piece. The input may come in any order.
std::vector<SourceNetwork> Flatten(std::vector<SourceNetwork> networks);

// Names in UTF-8: countries by alpha-2 code, autonomous systems by number.
struct WorldNames {
  std::unordered_map<std::string, std::string> countries;
  std::unordered_map<std::uint32_t, std::string> systems;
};

// The country text (UTF-8): the country's name (its code when the name is unknown), with
// " (anycast)", " (satellite)" or " (anonymous proxy)" after it for a network so flagged, since
// such a network is not where its country says; without a country, "Anycast", "Satellite
// provider", "Anonymous proxy", or "Unknown country".
std::string CountryText(const SourceNetwork& network, const WorldNames& names);

// The area text (UTF-8): " AS15169 GOOGLE", or " AS7500" for a system without a name, empty for a
// network without one. The leading space makes the joined location read "Japan AS7500".
std::string AreaText(std::uint32_t asn, const WorldNames& names);

// Text in UTF-8 to the bytes the database holds.
using Encoder = std::function<std::string(std::string_view utf8)>;

// One range per piece with its texts, encoded, neighbours with the same texts joined; each
// distinct text is encoded once.
std::vector<Range> LocatedRanges(const std::vector<SourceNetwork>& pieces, const WorldNames& names,
                                 const Encoder& encode);

// The top ranges laid over the base ranges: an address in a top range gets that range's data,
// every other address keeps the base's. Both sorted and without overlaps; so is the result. R is
// any range with start and end addresses (Range, or a range of text numbers): every conversion
// lays the special-purpose ranges over its ranges through this one function.
template <typename R>
std::vector<R> Overlay(const std::vector<R>& base, const std::vector<R>& top) {
  std::vector<R> out;
  out.reserve(base.size() + 2 * top.size());
  const auto part = [](const R& range, std::uint64_t from, std::uint64_t to) {
    R piece = range;
    piece.start = static_cast<std::uint32_t>(from);
    piece.end = static_cast<std::uint32_t>(to);
    return piece;
  };
  // The result is written in order: every top range goes in before the first part of a base
  // range that starts after it.
  std::size_t written = 0;  // top ranges written so far
  const auto add = [&](R piece) {
    while (written < top.size() && top[written].start < piece.start) out.push_back(top[written++]);
    out.push_back(std::move(piece));
  };
  std::size_t next = 0;  // the first top range that ends at or after the current base range
  for (const R& range : base) {
    while (next < top.size() && top[next].end < range.start) ++next;
    std::uint64_t cursor = range.start;
    for (std::size_t k = next; k < top.size() && top[k].start <= range.end; ++k) {
      if (top[k].start > cursor) add(part(range, cursor, top[k].start - 1));
      cursor = std::max<std::uint64_t>(cursor, std::uint64_t{top[k].end} + 1);
    }
    if (cursor <= range.end) add(part(range, cursor, range.end));
  }
  out.insert(out.end(), top.begin() + static_cast<std::ptrdiff_t>(written), top.end());
  return out;
}

// Neighbouring ranges (one ends just before the next starts) with the same texts become one.
void MergeAdjacent(std::vector<Range>* ranges);

}  // namespace dbbuild
