// The world database from MaxMind DB files: city, state and country per range, with the AS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "location/database_format.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/mmdb_reader.h"
#include "tools/dbbuild/ipv6_database_builder.h"
#include "tools/dbbuild/world_names.h"

namespace dbbuild {

struct MmdbOptions {
  std::string city;  // a City file of the flat schema (DB-IP's lite file) or the nested one
  // AS data: a CSV of first,last,number,organisation rows, or an ASN-schema MaxMind DB file;
  // empty: none, or what the city file's own records say.
  std::string asn;
  NameSources names;  // the country names and the language of every text
  // The bytes that the header, records and strings may fill: the format's 3-byte offsets reach
  // no further. Lowered by tests to show the choice of precision.
  std::uint32_t limit = location::format::kOffsetLimit;
};

// Addresses (of the city file's IPv4 space outside the special-purpose ranges) by what the file
// says of them and by what the written texts keep.
struct MmdbPrecision {
  std::uint64_t withCity = 0;      // the source names a city
  std::uint64_t cityKept = 0;      // ... and the text names that city
  std::uint64_t withState = 0;     // the source names a state
  std::uint64_t stateKept = 0;     // ... and the text names that state
  std::uint64_t withCountry = 0;   // the source names a country, which every text keeps
  std::uint64_t withAs = 0;        // the AS data names an AS, which every text keeps
};

struct MmdbConversion {
  std::string cityType;         // the city file's database type, "DBIP-City-Lite"...
  std::int64_t cityBuilt = 0;   // its build time, seconds since 1970-01-01 UTC
  std::string asnSource;        // the AS file's database type, or "CSV", or empty for none
  std::int64_t asnBuilt = 0;    // an AS MaxMind DB file's build time; 0 for a CSV
  std::size_t cityNetworks = 0; // IPv4 ranges of the city file
  std::size_t asRanges = 0;     // IPv4 ranges of the AS data
  std::string charset;          // of the texts: "ASCII" or the language's code page
  MmdbPrecision precision;
  std::uint32_t dataBytes = 0;  // header, records and strings of the result
  std::vector<Range> ranges;
};

// What a MaxMind DB file says of itself; false, with the reason, for a file that is none (or a
// build without libmaxminddb).
bool DescribeMmdb(const std::string& path, mmdb::Metadata* info, std::string* error);

// The ranges of the world database, the special-purpose ranges laid over them. Each range's
// country text is "City, State, Country" where the budget allows, else "State, Country" or
// "Country" (the rule is in the .cpp and the README); its area text the AS, " AS15169 Google
// LLC". Every address keeps its country and AS. False, with the reason in *error, for a file
// that cannot be read or data that does not fit even with countries alone.
bool ConvertMmdb(const MmdbOptions& options, MmdbConversion* conversion, std::string* error);

// The bytes that header, records and strings of a database holding the ranges take: what must
// stay within the format's offsets. The ranges sorted and without overlaps.
std::uint64_t DataBytes(const std::vector<Range>& ranges);

struct MmdbIpv6Conversion {
  std::string cityType;
  std::int64_t cityBuilt = 0;
  std::string asnSource;
  std::int64_t asnBuilt = 0;
  std::size_t cityNetworks = 0;  // IPv6 ranges of the city file (no IPv4 ones)
  std::size_t asRanges = 0;      // IPv6 ranges of the AS data
  std::string charset;           // "ASCII", or "UTF-8" with a language
  std::vector<Ipv6Span> spans;   // sorted, for BuildIpv6Database
  std::vector<Ipv6Location> locations;
};

// The ranges of the IPv6 companion file from the same sources, with the same texts as
// ConvertMmdb's at city level: every range keeps its "City, State, Country" (the companion has
// no 16 MiB limit), the AS as its area, the IPv6 special-purpose ranges laid over them. Texts are
// ASCII, or with a language UTF-8, the companion's encoding. The file's IPv4 networks (its ::/96
// subtree and the aliases of it) and AS data inside ::/96 and ::ffff:0:0/96 are left out.
bool ConvertMmdbIpv6(const MmdbOptions& options, MmdbIpv6Conversion* conversion,
                     std::string* error);

}  // namespace dbbuild
