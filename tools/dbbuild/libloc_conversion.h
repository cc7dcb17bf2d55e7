// The world database from a libloc location database: country and autonomous system per range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/world_ranges.h"

namespace dbbuild {

// Where a libloc database is looked for when none is named (data/libloc-databases.txt): where
// `location update` puts a fresh copy, and the copy of the libloc-database package.
std::vector<std::string> DefaultLiblocDatabases();

struct LiblocOptions {
  std::string input;  // the database; empty for the newest of defaultInputs by its own date
  std::vector<std::string> defaultInputs = DefaultLiblocDatabases();
  std::string language;  // "zh_CN", "de"...: names translated, in that code page; empty: ASCII
  std::string isoCodesJson = "/usr/share/iso-codes/json/iso_3166-1.json";
  std::string localeDirectory = "/usr/share/locale";
};

// What the source database says of itself.
struct LiblocSource {
  std::string path;
  std::int64_t createdAt = 0;  // seconds since 1970-01-01 UTC
  std::string vendor;
  std::string description;
  std::string license;
};

struct LiblocConversion {
  LiblocSource source;
  std::size_t networks = 0;  // IPv4 networks read
  std::string charset;       // of the strings written: "ASCII" or the language's code page
  std::vector<Range> ranges;
};

// The source database that the options name, described; false with the reason in *error when
// there is none or it cannot be read.
bool DescribeLibloc(const LiblocOptions& options, LiblocSource* source, std::string* error);

// The ranges of the world database: the source's IPv4 networks flattened (the most specific
// wins), each with its country's name and its autonomous system, the special-purpose ranges laid
// over them, neighbours with equal texts merged. False with the reason in *error for a missing or
// unreadable source, or a language without translations.
bool ConvertLibloc(const LiblocOptions& options, LiblocConversion* conversion, std::string* error);

// The source's IPv4 networks flattened (the most specific wins), with libloc's names of the
// autonomous systems in names->systems, for a world file made from them.
bool ReadLibloc(const LiblocOptions& options, LiblocSource* source,
                std::vector<SourceNetwork>* pieces, WorldNames* names, std::string* error);

}  // namespace dbbuild
