// The sources of a world database from MaxMind DB files, each read once: the city file's IPv4
// ranges with their records, and the AS data (a CSV, an ASN file, or the city file's own).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/dbbuild/mmdb_reader.h"

namespace dbbuild {

// A range of a source: a record of its file by index, or an AS number.
struct SourceRange {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t value;
};

struct CitySource {
  std::string type;       // the database type, "DBIP-City-Lite"...
  std::int64_t built = 0; // seconds since 1970-01-01 UTC
  std::vector<SourceRange> ranges;   // IPv4, in address order; value: into records
  std::vector<mmdb::Record> records;
};

struct AsSource {
  std::string type;        // the file's database type, "CSV", "the city file's own", or empty
  std::int64_t built = 0;  // an ASN MaxMind DB file's build time; 0 otherwise
  std::vector<SourceRange> ranges;  // IPv4, sorted, without overlaps; value: the AS number
  std::unordered_map<std::uint32_t, std::string> names;  // organisations by AS number
};

// The city file's IPv4 ranges, names in the language where the nested schema has them.
bool ReadCitySource(const std::string& path, const std::string& language, CitySource* city,
                    std::string* error);

// The AS data: a CSV of first,last,number,organisation rows (by its .csv name) or an ASN-schema
// MaxMind DB file; with no path, what the city file's own records say. Where ranges overlap, the
// earlier keeps the overlap.
bool ReadAsSource(const std::string& path, const CitySource& city, AsSource* as,
                  std::string* error);

}  // namespace dbbuild
