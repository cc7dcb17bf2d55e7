// Small libloc databases written with libloc's own writer, for the converter's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Flags as libloc stores them with a network.
enum LiblocFlag : int {
  kAnonymousProxy = 1 << 0,
  kSatellite = 1 << 1,
  kAnycast = 1 << 2,
};

struct LiblocNetwork {
  const char* network;  // "8.8.8.0/24", "2001:db8::/32"
  const char* country;  // "" for none
  std::uint32_t asn;    // 0 for none
  int flags;
};
struct LiblocSystem {
  std::uint32_t number;
  const char* name;
};
struct LiblocCountry {
  const char* code;
  const char* name;
};

struct LiblocDatabase {
  std::vector<LiblocNetwork> networks;
  std::vector<LiblocSystem> systems;
  std::vector<LiblocCountry> countries;
  std::int64_t createdAt;  // seconds since 1970-01-01 UTC
};

// Writes the database to path with libloc's writer (its date set afterwards); throws on failure.
void WriteLibloc(const std::string& path, const LiblocDatabase& database);

// The tests' world: nested networks, neighbours with equal data, a network without an autonomous
// system and one without a country, flags, a code beyond ISO 3166-1, an IPv6 network, and a
// network under a special-purpose range. Dated 2022-10-29 05:59:54 UTC.
const LiblocDatabase& WorldFixture();

}  // namespace testing_support
