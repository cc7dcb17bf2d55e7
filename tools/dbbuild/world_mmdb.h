// The world file: one MaxMind DB of IPv4 and IPv6 in the GeoIP2 City schema with the AS fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/dbbuild/world_names.h"

namespace dbbuild {

// What the world file is made from.
struct WorldOptions {
  // City files (DB-IP's flat schema or GeoIP2/GeoLite2 City): each family's networks from the
  // first file that has networks of it.
  std::vector<std::string> cities;
  // AS data: CSVs of first,last,number,organisation rows of either family (by the .csv name), or
  // ASN-schema MaxMind DB files. Where none names an address's AS, the city file's own record may.
  std::vector<std::string> asns;
  std::string source;  // named in the description after what the files say of themselves
  NameSources names;   // iso-codes' list and the translations beside it; language unused
  // 2002::/16 (6to4) leads into the IPv4 subtree as ::ffff:0:0/96 does, unless a city file has
  // networks of its own there (they are kept).
  bool alias6to4 = true;
};

// A source file as the description names it.
struct WorldSource {
  std::string path;
  std::string type;           // the database type, or "CSV"
  std::int64_t built = 0;     // a MaxMind DB file's build time; 0 for a CSV
};

struct WorldSummary {
  std::vector<WorldSource> cities;
  std::vector<WorldSource> asns;
  std::size_t cityRanges[2] = {};  // IPv4, IPv6 ranges read from the city files
  std::size_t asRanges[2] = {};    // ... from the AS data
  std::size_t networks = 0;        // networks written into the tree
  std::size_t records = 0;         // distinct records
  std::size_t nodes = 0;
  std::size_t languages = 0;       // of the country names, English included
  std::uint64_t buildEpoch = 0;    // the newest source's build time
  bool aliased6to4 = false;
  std::uint64_t bytes = 0;
};

// A place of the world file: a country by its code, and the finer parts the source names.
struct WorldPlace {
  std::string country;  // ISO 3166-1 alpha-2 code; empty where the source names none
  std::string state;
  std::string city;
  bool located = false;
  double latitude = 0;
  double longitude = 0;
};

// A stretch of IPv4 addresses with a place and an AS (0: none), as a libloc database gives them.
struct WorldRange {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t place;  // into the places given with the ranges
  std::uint32_t asn;
};

// The world file from the city files and the AS data: each address the data place or give an AS
// has a record with what is known of it (a city without an AS keeps its city, an AS without a
// city its AS); the special-purpose ranges are left out, so that a reader names them itself. The
// IPv4 space lies at ::/96 and ::ffff:0:0/96 leads there. Country names in every language
// iso-codes translates them into; cities and states in English. False, with the reason, for a
// source that cannot be read or an output that cannot be written.
bool WriteWorldMmdb(const WorldOptions& options, const std::string& output,
                    WorldSummary* summary, std::string* error);

// The world file from IPv4 ranges made elsewhere (libloc's database: country and AS), with the
// same schema, names and special ranges left out; description says what it was made from and
// built is its date.
bool WriteWorldMmdb(const std::vector<WorldPlace>& places, const std::vector<WorldRange>& ranges,
                    const std::unordered_map<std::uint32_t, std::string>& organisations,
                    const std::string& description, std::int64_t built,
                    const NameSources& names, const std::string& output, WorldSummary* summary,
                    std::string* error);

}  // namespace dbbuild
