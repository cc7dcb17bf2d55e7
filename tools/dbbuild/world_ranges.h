// The world database's ranges from a list of networks: nesting flattened, texts, overlay, merging.
#pragma once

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

// The top ranges laid over the base ranges: an address in a top range gets that range's texts,
// every other address keeps the base's. Both sorted and without overlaps; so is the result.
std::vector<Range> Overlay(const std::vector<Range>& base, const std::vector<Range>& top);

// Neighbouring ranges (one ends just before the next starts) with the same texts become one.
void MergeAdjacent(std::vector<Range>* ranges);

}  // namespace dbbuild
