// The database builder: lays out records so that repeated strings are shared as real files do.
#include "tools/dbbuild/database_builder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <utility>

namespace dbbuild {
namespace {

constexpr std::uint32_t kOffsetLimit = 1u << 24;  // offsets in records are 3 bytes wide
constexpr char kFullRedirect = 0x01;
constexpr char kStringRedirect = 0x02;

class Image {
 public:
  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  void Byte(char value) { bytes_.push_back(value); }
  void Number(std::uint32_t value, int width) {
    for (int k = 0; k < width; ++k) bytes_.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  }
  // An offset stored in 3 bytes; remembers when it does not fit.
  void Offset(std::uint32_t value) {
    if (value >= kOffsetLimit) overflow_ = true;
    Number(value, 3);
  }
  // The string and its NUL; returns where it starts.
  std::uint32_t String(const std::string& value) {
    const std::uint32_t at = Size();
    bytes_ += value;
    bytes_.push_back('\0');
    return at;
  }
  void Patch(std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes_[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
  }
  bool Overflow() const { return overflow_ || bytes_.size() >= (std::size_t{1} << 32); }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  bool overflow_ = false;
};

bool LooksLikeRedirect(const std::string& value, bool country) {
  if (value.empty()) return false;
  return value[0] == kStringRedirect || (country && value[0] == kFullRedirect);
}

}  // namespace

std::string BuildDatabase(const std::vector<Range>& input) {
  std::vector<Range> ranges = input;
  std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.start < b.start;
  });

  Image image;
  image.Number(0, 4);
  image.Number(0, 4);
  std::map<std::string, std::uint32_t> countries;  // where each country string was written
  std::map<std::string, std::uint32_t> areas;      // where each area string was written
  std::map<std::pair<std::string, std::string>, std::uint32_t> locations;  // full-redirect targets
  std::vector<std::uint32_t> records;
  records.reserve(ranges.size());

  for (const Range& range : ranges) {
    const auto pair = std::make_pair(range.country, range.area);
    const auto location = locations.find(pair);
    // A string the reader would take for a redirect cannot stand inline, so it goes just before
    // the record and is reached through a string redirect.
    if (location == locations.end()) {
      if (!countries.count(range.country) && LooksLikeRedirect(range.country, true)) {
        countries[range.country] = image.String(range.country);
      }
      if (!areas.count(range.area) && LooksLikeRedirect(range.area, false)) {
        areas[range.area] = image.String(range.area);
      }
    }

    const std::uint32_t record = image.Size();
    records.push_back(record);
    image.Number(range.end, 4);
    if (location != locations.end()) {
      image.Byte(kFullRedirect);
      image.Offset(location->second);
      continue;
    }
    const std::uint32_t part = image.Size();
    locations.emplace(pair, part);
    if (const auto country = countries.find(range.country); country != countries.end()) {
      image.Byte(kStringRedirect);
      image.Offset(country->second);
    } else {
      countries[range.country] = image.String(range.country);
    }
    if (const auto area = areas.find(range.area); area != areas.end()) {
      image.Byte(kStringRedirect);
      image.Offset(area->second);
    } else {
      areas[range.area] = image.String(range.area);
    }
  }

  const std::uint32_t first = image.Size();
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    if (records[k] >= kOffsetLimit) return {};
    image.Number(ranges[k].start, 4);
    image.Offset(records[k]);
  }
  if (image.Overflow()) return {};
  // With no range the last offset lies one record before the first, so the count works out 0.
  const std::uint32_t last = first + 7 * static_cast<std::uint32_t>(ranges.size()) - 7;
  image.Patch(0, first);
  image.Patch(4, last);
  return image.Take();
}

bool WriteDatabase(const std::string& path, const std::vector<Range>& ranges) {
  const std::string bytes = BuildDatabase(ranges);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

std::string DottedAddress(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

namespace {

bool ParseAddress(const std::string& text, std::uint32_t* address) {
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::uint32_t part = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      part = part * 10 + static_cast<std::uint32_t>(text[i++] - '0');
      ++digits;
    }
    if (digits == 0 || part > 255) return false;
    value = value * 256 + part;
    ++parts;
    if (parts == 4) break;
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
  }
  if (i != text.size()) return false;
  *address = value;
  return true;
}

// Splits the input into rows of fields; quotes may hold commas, quotes and line breaks.
class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}

  // False at the end of the input; a row may be empty (a blank line).
  bool Row(std::vector<std::string>* fields, std::size_t* line, std::string* error) {
    fields->clear();
    int c = in_.get();
    if (c == EOF) return false;
    *line = line_;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    bool any = false;
    for (;; c = in_.get()) {
      if (quoted) {
        if (c == EOF) {
          *error = "line " + std::to_string(*line) + ": unterminated quoted field";
          fields->clear();
          return true;
        }
        if (c == '"') {
          if (in_.peek() == '"') {
            field.push_back('"');
            in_.get();
          } else {
            quoted = false;
          }
        } else {
          if (c == '\n') ++line_;
          field.push_back(static_cast<char>(c));
        }
        continue;
      }
      if (c == EOF || c == '\n') {
        if (c == '\n') ++line_;
        if (!wasQuoted && !field.empty() && field.back() == '\r') field.pop_back();
        if (any || !field.empty() || wasQuoted) fields->push_back(field);
        return true;
      }
      any = true;
      if (c == ',') {
        fields->push_back(field);
        field.clear();
        wasQuoted = false;
      } else if (c == '"' && field.empty() && !wasQuoted) {
        quoted = true;
        wasQuoted = true;
      } else {
        field.push_back(static_cast<char>(c));
      }
    }
  }

 private:
  std::istream& in_;
  std::size_t line_ = 1;
};

}  // namespace

bool ReadCsv(std::istream& in, std::vector<Range>* ranges, std::string* error) {
  CsvReader reader(in);
  std::vector<std::string> fields;
  std::size_t line = 0;
  std::string failure;
  while (reader.Row(&fields, &line, &failure)) {
    if (!failure.empty()) {
      *error = failure;
      return false;
    }
    if (fields.empty() || (fields.size() == 1 && fields[0].empty())) continue;
    if (!fields[0].empty() && fields[0][0] == '#') continue;
    const std::string where = "line " + std::to_string(line) + ": ";
    if (fields.size() != 4) {
      *error = where + "expected 4 fields (start,end,country,area), got " +
               std::to_string(fields.size());
      return false;
    }
    Range range{0, 0, fields[2], fields[3]};
    if (!ParseAddress(fields[0], &range.start) || !ParseAddress(fields[1], &range.end)) {
      *error = where + "addresses must be dotted (a.b.c.d, each part 0 to 255)";
      return false;
    }
    if (range.start > range.end) {
      *error = where + "the range ends before it starts";
      return false;
    }
    if (range.country.find('\0') != std::string::npos ||
        range.area.find('\0') != std::string::npos) {
      *error = where + "a string holds a NUL byte";
      return false;
    }
    ranges->push_back(std::move(range));
  }
  return true;
}

}  // namespace dbbuild
