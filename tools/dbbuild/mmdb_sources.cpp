// The sources of a world database from MaxMind DB files, read through libmaxminddb and the CSV
// reader.
#include "tools/dbbuild/mmdb_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/source_ranges.h"

namespace dbbuild {
namespace {

// Fills the two inputs of a world database: the city file's IPv4 ranges with their records, and
// the AS ranges with their organisations. ReadCitySource copies both out of one File. ReadAsSource
// then picks its origin by path: the city source's own records when the path is empty, ReadAsCsv
// for a .csv name, ReadAsMmdb for the rest. An empty path therefore needs a city source that is
// already filled. A range's value indexes records in a CitySource but is the AS number itself in
// an AsSource.
bool EndsWith(const std::string& value, std::string_view suffix) {
  return value.size() >= suffix.size() &&
         value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0;
}



bool ReadAsCsv(const std::string& path, std::vector<SourceRange>* ranges,
               std::unordered_map<std::uint32_t, std::string>* names, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<Range> rows;
  if (!ReadCsv(in, &rows, error)) {
    *error = path + ": " + *error;
    return false;
  }
  ranges->reserve(rows.size());
  for (const Range& row : rows) {
    std::uint32_t asn = 0;
    // Range is shared with other CSV input: here its country field carries the AS number and its
    // area field the organisation.
    if (!ParseAsNumber(row.country, &asn)) {
      *error = path + ": line " + std::to_string(row.line) + ": \"" + row.country +
               "\" is no AS number";
      return false;
    }
    // Number 0 stands for no AS, so the range is left out and its addresses stay a gap.
    if (asn == 0) continue;
    ranges->push_back({row.start, row.end, asn});
    // emplace keeps the first organisation met for a number; later spellings are ignored.
    if (!row.area.empty()) names->emplace(asn, row.area);
  }
  return true;
}

// The AS data of an ASN-schema file's IPv4 networks.
bool ReadAsMmdb(const std::string& path, AsSource* as, std::string* error) {
  mmdb::File file;
  if (!file.Open(path, "", error)) return false;
  as->type = file.Info().databaseType;
  as->built = file.Info().buildEpoch;
  std::vector<SourceRange> read;
  if (!file.Networks(
          mmdb::Family::kIPv4,
          [&](const mmdb::Network& network) {
            read.push_back({network.first.V4(), network.last.V4(), network.record});
          },
          error)) {
    *error = path + ": " + *error;
    return false;
  }
  // The indexes are resolved only after Networks has returned, when Records holds each record it
  // named.
  for (const SourceRange& range : read) {
    const mmdb::Record& record = file.Records()[range.value];
    if (record.asn == 0) continue;
    as->ranges.push_back({range.first, range.last, record.asn});
    if (!record.organisation.empty()) as->names.emplace(record.asn, record.organisation);
  }
  return true;
}

}  // namespace

bool ReadCitySource(const std::string& path, const std::string& language, CitySource* city,
                    std::string* error) {
  mmdb::File file;
  if (!file.Open(path, language, error)) return false;
  city->type = file.Info().databaseType;
  city->built = file.Info().buildEpoch;
  if (!file.Networks(
          mmdb::Family::kIPv4,
          [&](const mmdb::Network& network) {
            city->ranges.push_back({network.first.V4(), network.last.V4(), network.record});
          },
          error)) {
    *error = path + ": " + *error;
    return false;
  }
  // The copy is taken after the walk, so that it covers each index stored in ranges, and because
  // file goes away on return.
  city->records = file.Records();
  return true;
}

bool ReadAsSource(const std::string& path, const CitySource& city, AsSource* as,
                  std::string* error) {
  if (path.empty()) {
    for (const SourceRange& range : city.ranges) {
      const mmdb::Record& record = city.records[range.value];
      if (record.asn == 0) continue;
      as->ranges.push_back({range.first, range.last, record.asn});
      if (!record.organisation.empty()) as->names.emplace(record.asn, record.organisation);
    }
    // The type stays empty when no city record names an AS, which tells that apart from a file
    // with AS data.
    if (!as->ranges.empty()) as->type = "the city file's own";
  } else if (EndsWith(path, ".csv")) {
    as->type = "CSV";
    if (!ReadAsCsv(path, &as->ranges, &as->names, error)) return false;
  } else if (!ReadAsMmdb(path, as, error)) {
    return false;
  }
  SortAndClip(&as->ranges);
  return true;
}

}  // namespace dbbuild
