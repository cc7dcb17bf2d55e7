// Writes location database files: header, data records with shared strings, and the index.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace dbbuild {

// One address range and its two strings; the strings are bytes in the database's code page.
struct Range {
  std::uint32_t start;
  std::uint32_t end;
  std::string country;
  std::string area;
};

// The bytes of a whole database file holding the ranges, sorted here by their first address.
// A repeated country/area pair is written once and reached by a full redirect; a repeated
// country or area alone by a string redirect. Strings that begin with a byte the reader would
// take for a redirect are stored apart and reached through a string redirect. Returns the empty
// string when the data needs offsets beyond the format's 3 bytes (16 MiB).
std::string BuildDatabase(const std::vector<Range>& ranges);

// BuildDatabase written to path; false when it does not fit or cannot be written.
bool WriteDatabase(const std::string& path, const std::vector<Range>& ranges);

// Reads "start,end,country,area" rows: dotted addresses, fields optionally in double quotes
// (a doubled quote inside stands for one), blank lines and lines starting with '#' skipped.
// The strings are kept as the bytes of the input. On failure *error names the line and cause.
bool ReadCsv(std::istream& in, std::vector<Range>* ranges, std::string* error);

// The dotted form of an address number ("10.0.0.1").
std::string DottedAddress(std::uint32_t address);

}  // namespace dbbuild
