// Measures the world file against its sources, address by address: of 20,000 random public IPv4
// and 20,000 random IPv6 addresses inside DB-IP's networks, the share whose city, state, country
// and coordinates in the world file equal DB-IP's, and whose AS equals the AS CSV's.
// usage: world_mmdb_precision WORLD.mmdb CITY4.mmdb CITY6.mmdb ASN4.csv ASN6.csv [COUNT]
#include <arpa/inet.h>
#include <maxminddb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dbbuild/csv_reader.h"
#include "tools/dbbuild/mmdb_reader.h"
#include "tools/dbbuild/special_ranges.h"

namespace {

using Bits = unsigned __int128;

Bits Parse(const std::string& text) {
  unsigned char bytes[16];
  const bool six = text.find(':') != std::string::npos;
  if (inet_pton(six ? AF_INET6 : AF_INET, text.c_str(), bytes) != 1) return 0;
  Bits value = 0;
  for (int k = 0; k < (six ? 16 : 4); ++k) value = value << 8 | bytes[k];
  return value;
}

// Both ends belong to the span. asn stays 0 where a span stands for a special range or a city
// network.
struct Span {
  Bits first, last;
  std::uint32_t asn;
};

// Rows first,last,... of a CSV: the AS data (the number in the third field) or the special ranges.
std::vector<Span> ReadSpans(std::istream& in, bool asn) {
  dbbuild::CsvReader reader(in);
  std::vector<std::string> fields;
  std::size_t line = 0;
  std::string error;
  std::vector<Span> spans;
  while (reader.Row(&fields, &line, &error)) {
    // Short rows, rows with an empty first field and # lines are dropped before fields[1] and
    // fields[2] are touched.
    if (fields.size() < 3 || fields[0].empty() || fields[0][0] == '#') continue;
    // The third field is converted for AS data only; std::stoul throws if it does not start with a
    // number.
    const std::uint32_t number = asn ? static_cast<std::uint32_t>(std::stoul(fields[2])) : 0;
    spans.push_back({Parse(fields[0]), Parse(fields[1]), number});
  }
  // AsOf searches by first address. The stable sort keeps rows with the same first address in
  // their file order.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.first < b.first; });
  return spans;
}

// The AS of the CSV's first row holding the address (as the writer clips overlaps), 0 for none.
std::uint32_t AsOf(const std::vector<Span>& spans, Bits address) {
  // Finds the first span that starts after the address, so the candidates lie just before it: with
  // starts 10, 20 and 30, address 25 stops at 30 and the first step back tries 20.
  auto at = std::upper_bound(spans.begin(), spans.end(), address,
                             [](Bits value, const Span& span) { return value < span.first; });
  // The overlapping pair of the data: an earlier row may still hold the address.
  for (int back = 0; back < 2 && at != spans.begin(); ++back) {
    // With spans 10-40 and 20-22, address 25 misses 20-22 on the first step and is found in 10-40
    // on the second.
    --at;
    if (at->first <= address && address <= at->last) return at->asn;
  }
  return 0;
}

// Tries the spans one by one, so the list needs no order; the special ranges that main passes are
// two lists simply joined.
bool Inside(const std::vector<Span>& spans, Bits address) {
  for (const Span& span : spans) {
    if (span.first <= address && address <= span.last) return true;
  }
  return false;
}

// What one file says of an address, as text for comparison; "" for what it does not say.
struct Place {
  // False when the file has no entry for the address or the lookup fails; the other members then
  // keep their defaults.
  bool found = false;
  std::string city, state, country;
  double latitude = 0, longitude = 0;
  // True only when both coordinates were read.
  bool located = false;
  // Filled from the world file only; for the source the AS comes from AsOf.
  std::uint32_t asn = 0;
};

// A missing key and a value that is not a string both give "", so two files that both lack a city
// agree on it.
std::string Text(MMDB_entry_s* entry, const std::vector<const char*>& keys) {
  std::vector<const char*> path(keys);
  // MMDB_aget_value reads keys until a null pointer, so the copied path must end with one.
  path.push_back(nullptr);
  MMDB_entry_data_s data{};
  if (MMDB_aget_value(entry, &data, path.data()) != MMDB_SUCCESS || !data.has_data ||
      data.type != MMDB_DATA_TYPE_UTF8_STRING) {
    return {};
  }
  // The string in the file has no terminating zero; its length comes from data_size.
  return std::string(data.utf8_string, data.data_size);
}

// Takes a float or a double, since files may store either. When it returns false, *value is
// unchanged.
bool Real(MMDB_entry_s* entry, const std::vector<const char*>& keys, double* value) {
  std::vector<const char*> path(keys);
  path.push_back(nullptr);
  MMDB_entry_data_s data{};
  if (MMDB_aget_value(entry, &data, path.data()) != MMDB_SUCCESS || !data.has_data) return false;
  if (data.type == MMDB_DATA_TYPE_FLOAT) *value = data.float_value;
  else if (data.type == MMDB_DATA_TYPE_DOUBLE) *value = data.double_value;
  else return false;
  return true;
}

// Builds a socket address from the number, looks it up, and reads the entry by the key layout that
// world selects, so that both files end up in the same Place form.
Place LookUp(MMDB_s* db, Bits address, bool ipv6, bool world) {
  sockaddr_storage storage{};
  if (ipv6) {
    auto* six = reinterpret_cast<sockaddr_in6*>(&storage);
    six->sin6_family = AF_INET6;
    // Fills the bytes from the last to the first, taking the low eight bits each time; address is
    // a by-value parameter, so shifting it does not affect the caller.
    for (int k = 15; k >= 0; --k, address >>= 8) six->sin6_addr.s6_addr[k] = static_cast<std::uint8_t>(address);
  } else {
    auto* four = reinterpret_cast<sockaddr_in*>(&storage);
    four->sin_family = AF_INET;
    four->sin_addr.s_addr = htonl(static_cast<std::uint32_t>(address));
  }
  int status = 0;
  MMDB_lookup_result_s result =
      MMDB_lookup_sockaddr(db, reinterpret_cast<sockaddr*>(&storage), &status);
  Place place;
  if (status != MMDB_SUCCESS || !result.found_entry) return place;
  place.found = true;
  if (world) {
    // The world file nests its values: names are keyed by language, and "0" picks the first
    // element of the subdivisions array.
    place.city = Text(&result.entry, {"city", "names", "en"});
    place.state = Text(&result.entry, {"subdivisions", "0", "names", "en"});
    place.country = Text(&result.entry, {"country", "iso_code"});
    place.located = Real(&result.entry, {"location", "latitude"}, &place.latitude) &&
                    Real(&result.entry, {"location", "longitude"}, &place.longitude);
    MMDB_entry_data_s data{};
    if (MMDB_get_value(&result.entry, &data, "autonomous_system_number", nullptr) == MMDB_SUCCESS &&
        data.has_data) {
      place.asn = data.uint32;
    }
  } else {
    // The source file keeps the same facts as flat keys directly in the entry.
    place.city = Text(&result.entry, {"city"});
    place.state = Text(&result.entry, {"state1"});
    place.country = Text(&result.entry, {"country_code"});
    place.located = Real(&result.entry, {"latitude"}, &place.latitude) &&
                    Real(&result.entry, {"longitude"}, &place.longitude);
  }
  return place;
}

struct Tally {
  int samples = 0, city = 0, state = 0, country = 0, coordinates = 0, as = 0;
};

void Print(const char* family, const Tally& t) {
  // The divisor is at least 1, so a run with COUNT 0 prints 0.00% instead of dividing by zero.
  const auto share = [&](int n) { return 100.0 * n / std::max(1, t.samples); };
  std::printf("%s: %d addresses; city %.2f%%, state %.2f%%, country %.2f%%, coordinates %.2f%%, "
              "AS %.2f%% (goal 100%% each)\n",
              family, t.samples, share(t.city), share(t.state), share(t.country),
              share(t.coordinates), share(t.as));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: world_mmdb_precision WORLD.mmdb CITY4.mmdb CITY6.mmdb ASN4.csv ASN6.csv "
                 "[COUNT]\n";
    return 2;
  }
  // COUNT applies to each family separately.
  const int count = argc > 6 ? std::stoi(argv[6]) : 20000;
  std::vector<Span> as;
  for (const char* path : {argv[4], argv[5]}) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Span> read = ReadSpans(in, true);
    as.insert(as.end(), read.begin(), read.end());
  }
  // Each file's rows are sorted already, but the joined list must be sorted as a whole for the
  // binary search in AsOf.
  std::stable_sort(as.begin(), as.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  std::vector<Span> special;
  for (const std::string_view csv : {dbbuild::kSpecialRangesCsv, dbbuild::kSpecialIpv6RangesCsv}) {
    std::istringstream in{std::string(csv)};
    std::vector<Span> read = ReadSpans(in, false);
    special.insert(special.end(), read.begin(), read.end());
  }
  MMDB_s world{};
  if (MMDB_open(argv[1], MMDB_MODE_MMAP, &world) != MMDB_SUCCESS) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 1;
  }
  // The fixed seed makes runs with the same inputs and standard library draw the same addresses,
  // so results can be compared.
  std::mt19937_64 random(20270102);
  for (int family = 0; family < 2; ++family) {
    const bool ipv6 = family == 1;
    const char* path = argv[2 + family];
    dbbuild::mmdb::File file;
    std::string error;
    std::vector<Span> networks;
    // This pass lists the networks to draw from; the values themselves are read below through
    // libmaxminddb, as for the world file.
    if (!file.Open(path, "", &error) ||
        !file.Networks(ipv6 ? dbbuild::mmdb::Family::kIPv6 : dbbuild::mmdb::Family::kIPv4,
                       [&](const dbbuild::mmdb::Network& n) {
                         networks.push_back({Bits{n.first.high} << 64 | n.first.low,
                                             Bits{n.last.high} << 64 | n.last.low, 0});
                       },
                       &error)) {
      std::cerr << path << ": " << error << "\n";
      return 1;
    }
    MMDB_s city{};
    if (MMDB_open(path, MMDB_MODE_MMAP, &city) != MMDB_SUCCESS) return 1;
    // IPv4: an address drawn evenly from all that DB-IP places; IPv6: a network drawn evenly,
    // then an address in it (drawn by addresses, a few huge networks would take every sample).
    std::vector<double> weights;
    // The weight is the number of addresses, both ends included: a /24 weighs 256, a /16 65536.
    for (const Span& n : networks) weights.push_back(static_cast<double>(n.last - n.first + 1));
    std::discrete_distribution<std::size_t> byAddresses(weights.begin(), weights.end());
    std::uniform_int_distribution<std::size_t> byNetwork(0, networks.size() - 1);
    Tally tally;
    while (tally.samples < count) {
      const Span& n = networks[ipv6 ? byNetwork(random) : byAddresses(random)];
      // One less than the number of addresses. For a /24 it is 255, and the offset modulo 256
      // falls in 0 to 255. For a span of all 128-bit values size + 1 would wrap to 0, so the
      // modulo is skipped there.
      const Bits size = n.last - n.first;
      Bits offset = (Bits{random()} << 64) | random();
      if (size != ~Bits{0}) offset %= size + 1;
      const Bits address = n.first + offset;
      // A rejected draw is not counted; the loop draws again until count samples are reached.
      if (Inside(special, address)) continue;
      const Place source = LookUp(&city, address, ipv6, false);
      if (!source.found) continue;
      const Place ours = LookUp(&world, address, ipv6, true);
      ++tally.samples;
      tally.city += ours.city == source.city;
      tally.state += ours.state == source.state;
      tally.country += ours.country == source.country;
      // The source holds its coordinates as floats: equal means the same float.
      tally.coordinates +=
          ours.located == source.located &&
          static_cast<float>(ours.latitude) == static_cast<float>(source.latitude) &&
          static_cast<float>(ours.longitude) == static_cast<float>(source.longitude);
      // An address without an AS on either side is 0 on both and counts as equal.
      tally.as += ours.asn == AsOf(as, address);
    }
    MMDB_close(&city);
    Print(ipv6 ? "IPv6" : "IPv4", tally);
  }
  MMDB_close(&world);
  return 0;
}
