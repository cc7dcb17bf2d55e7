// Writes location database files: header, data records with shared strings, and the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace dbbuild {

// One address range and its two strings; the strings are bytes in the database's code page.
struct Range {
  std::uint32_t start;
  std::uint32_t end;
  std::string country;
  std::string area;
  // The CSV line the range was read from, so that errors can name it; 0 for ranges made in code.
  std::size_t line = 0;
};

// Whether the ranges can make one database: each ends at or after its start and no two overlap.
// On failure *error names the range (its CSV line when it has one) and the reason.
bool CheckRanges(const std::vector<Range>& ranges, std::string* error);

// The bytes of a whole database file holding the ranges, sorted here by their first address.
// A repeated country/area pair is written once and reached by a full redirect; a repeated
// country or area alone by a string redirect. Strings that begin with a byte the reader would
// take for a redirect are stored apart and reached through a string redirect. Returns the empty
// string, with the reason in *error when error is given, when CheckRanges refuses the ranges or
// the data needs offsets beyond the format's 3 bytes (16 MiB).
// A note (text without NUL) goes just after the header, where no index record leads: readers pass
// it by, and ReadNote finds it.
std::string BuildDatabase(const std::vector<Range>& ranges, std::string* error = nullptr,
                          const std::string& note = {});

// BuildDatabase written to path. The bytes go to a new file beside path that then takes its
// name, so path holds either what it held before or the whole new database, never a part.
// False, with the reason in *error when error is given, when the ranges are refused or the file
// cannot be written.
bool WriteDatabase(const std::string& path, const std::vector<Range>& ranges,
                   std::string* error = nullptr, const std::string& note = {});

// The first line of every note, which tells a note from a record.
inline constexpr std::string_view kNoteMark = "tracert-location database\n";

// The note of a database's bytes, without its first line; empty for a file without one.
std::string ReadNote(std::string_view database);

// Writes the bytes to a new file beside path that then takes its name, so that path holds either
// what it held before or all the bytes, never a part. False, with the reason in *error when error
// is given, when the file cannot be written.
bool WriteBytes(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// Reads "start,end,country,area" rows: dotted addresses, fields optionally in double quotes
// (a doubled quote inside stands for one), blank lines and lines starting with '#' skipped.
// The strings must be UTF-8 and are kept as the bytes of the input; each range keeps its line.
// On failure *error names the line and the cause.
bool ReadCsv(std::istream& in, std::vector<Range>* ranges, std::string* error);

}  // namespace dbbuild
