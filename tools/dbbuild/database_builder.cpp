// The database builder: lays out records so that repeated strings are shared as real files do.
#include "tools/dbbuild/database_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "location/database_format.h"
#include "tools/dbbuild/csv_reader.h"
#include "text/text.h"

namespace dbbuild {
namespace {

namespace format = location::format;

// Turns address ranges, given directly or read from CSV, into the bytes of a location database and
// writes them to a file. Ranges are sorted and checked for overlap first, because both the overlap
// test and the index depend on ascending starts. Records are then appended to a growing image
// whose current size serves as the next offset, the index follows them, and the header is filled
// in last. An empty result stands for failure throughout, with the reason in the error string.
constexpr const char* kEndsBeforeStart = ": the range ends before it starts";

// An append-only buffer: what is written stays at its offset, so offsets handed out earlier remain
// valid for redirects and the index. Numbers are stored low byte first.
class Image {
 public:
  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  void Byte(unsigned char value) { bytes_.push_back(static_cast<char>(value)); }
  // Zero bytes that Patch fills in once what they hold is known.
  void Placeholder(std::size_t size) { bytes_.append(size, '\0'); }
  // Writes the low bytes of the value, lowest first: 0x010203 with width 3 becomes 03 02 01.
  // Higher bytes are dropped silently, which is why Offset checks its limit before calling this.
  void Number(std::uint32_t value, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) {
      bytes_.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
    }
  }
  // An offset stored in 3 bytes; remembers when it does not fit.
  void Offset(std::uint32_t value) {
    if (value >= format::kOffsetLimit) overflow_ = true;
    Number(value, format::kOffsetSize);
  }
  void Redirect(unsigned char mode, std::uint32_t target) {
    Byte(mode);
    Offset(target);
  }
  // The string and its NUL; returns where it starts.
  std::uint32_t String(const std::string& value) {
    const std::uint32_t at = Size();
    bytes_ += value;
    bytes_.push_back('\0');
    return at;
  }
  // Overwrites bytes that must already exist, such as those from Placeholder; it does not grow the
  // buffer.
  void Patch(std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < format::kAddressSize; ++k) {
      bytes_[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    }
  }
  // The size test covers what the flag cannot see: past 4 GiB Size() wraps round, and a wrapped
  // offset could look small enough to fit.
  bool Overflow() const { return overflow_ || bytes_.size() >= (std::size_t{1} << 32); }
  // Moves the bytes out, so this must be the last use of the image.
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  bool overflow_ = false;
};

// True when the first byte of a string equals a mode byte the reader acts on. A full redirect
// counts only in the country's place, so an area beginning with that byte can still stand inline.
bool LooksLikeRedirect(const std::string& value, bool country) {
  if (value.empty()) return false;
  const auto first = static_cast<unsigned char>(value[0]);
  return first == format::kStringRedirect || (country && first == format::kFullRedirect);
}

// The ranges in order of their first address, as pointers into the caller's vector; equal
// starts keep their input order.
std::vector<const Range*> SortedByStart(const std::vector<Range>& ranges) {
  std::vector<const Range*> sorted;
  sorted.reserve(ranges.size());
  for (const Range& range : ranges) sorted.push_back(&range);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Range* a, const Range* b) { return a->start < b->start; });
  return sorted;
}

// "line 7" for a range read from a CSV, else its addresses.
std::string Where(const Range& range) {
  // CSV lines count from 1, so 0 marks a range that did not come from a file.
  if (range.line != 0) return "line " + std::to_string(range.line);
  return "range " + text::DottedAddress(range.start) + "-" + text::DottedAddress(range.end);
}

// Returns false in every case so that callers can report and leave in one statement; a null error
// pointer drops the reason.
bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Needs its input sorted by start. Comparing neighbours is then enough: once each range is known
// to end before the next one starts, no later range can reach back over an earlier one.
bool CheckSorted(const std::vector<const Range*>& sorted, std::string* error) {
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const Range& range = *sorted[k];
    if (range.start > range.end) return Fail(error, Where(range) + kEndsBeforeStart);
    if (k == 0 || range.start > sorted[k - 1]->end) continue;
    const Range& before = *sorted[k - 1];
    return Fail(error, Where(range) + ": the range starting at " +
                           text::DottedAddress(range.start) + " overlaps the range " +
                           text::DottedAddress(before.start) + "-" +
                           text::DottedAddress(before.end) +
                           (before.line != 0 ? " of line " + std::to_string(before.line) : ""));
  }
  return true;
}

// Country/area pairs as keys without copying the strings, which live in the caller's ranges.
struct PairKey {
  std::string_view country;
  std::string_view area;
  bool operator==(const PairKey&) const = default;
};
struct PairHash {
  // The two hashes are mixed unevenly so that swapping country and area normally changes the
  // result. A collision costs time but not correctness, since equality compares both strings.
  std::size_t operator()(const PairKey& key) const {
    const std::size_t h = std::hash<std::string_view>()(key.country);
    const std::size_t a = std::hash<std::string_view>()(key.area);
    return h ^ (a + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
  }
};

}  // namespace

bool CheckRanges(const std::vector<Range>& ranges, std::string* error) {
  return CheckSorted(SortedByStart(ranges), error);
}

std::string BuildDatabase(const std::vector<Range>& input, std::string* error,
                          const std::string& note) {
  const std::vector<const Range*> ranges = SortedByStart(input);
  if (!CheckSorted(ranges, error)) return {};

  Image image;
  image.Placeholder(format::kHeaderSize);
  // The note goes directly after the header, the one place ReadNote looks, and is cut at its first
  // NUL because ReadNote stops there.
  if (!note.empty()) image.String(std::string(kNoteMark) + note.substr(0, note.find('\0')));
  // The keys of these maps are views into the caller's ranges, so the input must stay unchanged
  // while the image is built. Countries and areas are kept apart, so a text used as both is
  // written once for each.
  std::unordered_map<std::string_view, std::uint32_t> countries;  // where each country was written
  std::unordered_map<std::string_view, std::uint32_t> areas;      // where each area was written
  std::unordered_map<PairKey, std::uint32_t, PairHash> locations;  // full-redirect targets
  std::vector<std::uint32_t> records;
  records.reserve(ranges.size());

  // For the pairs A/B, A/C and A/B, the first record holds both strings inline, the second
  // redirects its country to A and writes C inline, and the third is a full redirect to the first.
  for (const Range* range : ranges) {
    const PairKey pair{range->country, range->area};
    const auto location = locations.find(pair);
    // A string the reader would take for a redirect cannot stand inline, so it goes just before
    // the record and is reached through a string redirect.
    if (location == locations.end()) {
      if (!countries.count(range->country) && LooksLikeRedirect(range->country, true)) {
        countries[range->country] = image.String(range->country);
      }
      if (!areas.count(range->area) && LooksLikeRedirect(range->area, false)) {
        areas[range->area] = image.String(range->area);
      }
    }

    // Taken after any string moved out in front, so that the index points at the end address and
    // not at that string.
    const std::uint32_t record = image.Size();
    records.push_back(record);
    image.Number(range->end, format::kAddressSize);
    if (location != locations.end()) {
      image.Redirect(format::kFullRedirect, location->second);
      continue;
    }
    // The target lies just past the end address: a record that redirects here shares the country
    // and area but keeps its own end.
    locations.emplace(pair, image.Size());
    if (const auto country = countries.find(range->country); country != countries.end()) {
      image.Redirect(format::kStringRedirect, country->second);
    } else {
      countries[range->country] = image.String(range->country);
    }
    if (const auto area = areas.find(range->area); area != areas.end()) {
      image.Redirect(format::kStringRedirect, area->second);
    } else {
      areas[range->area] = image.String(range->area);
    }
  }

  // Index entries follow the sorted order, and records[k] belongs to ranges[k] because both were
  // filled in the same loop order.
  const std::uint32_t first = image.Size();
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    image.Number(ranges[k]->start, format::kAddressSize);
    image.Offset(records[k]);
  }
  // One check at the end is enough, since the overflow flag stays set once any offset was too
  // large.
  if (image.Overflow()) {
    Fail(error, "too large: " + std::to_string(ranges.size()) +
                    " ranges need offsets beyond the format's 16 MiB");
    return {};
  }
  // With no range the last offset lies one record before the first, so the count works out 0.
  const std::uint32_t last =
      first + static_cast<std::uint32_t>(format::kIndexRecordSize * ranges.size()) -
      static_cast<std::uint32_t>(format::kIndexRecordSize);
  image.Patch(format::kFirstIndexAt, first);
  image.Patch(format::kLastIndexAt, last);
  return image.Take();
}

bool WriteDatabase(const std::string& path, const std::vector<Range>& ranges, std::string* error,
                   const std::string& note) {
  const std::string bytes = BuildDatabase(ranges, error, note);
  // A successful build holds at least the header, so empty bytes mean failure and the error is
  // already set.
  return !bytes.empty() && WriteBytes(path, bytes, error);
}

// Writes everything to a temporary file, closes it, then renames it over the target. A failure
// before the rename leaves an existing target as it was, and each failure after opening removes
// the temporary file.
bool WriteBytes(const std::string& path, const std::string& bytes, std::string* error) {
  // A name nobody can guess, beside the target so that the rename stays on one file system.
  std::random_device seed;
  const std::string temporary =
      path + ".tmp-" + std::to_string(seed()) + "-" + std::to_string(seed());
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return Fail(error, "cannot write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Saved now because fclose may change errno before the message is made.
  const int writeErrno = errno;
  // Buffered data may reach the disk only here, so a full disk can show up as a failed close after
  // a successful fwrite.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    const int cause = !written ? writeErrno : errno;
    std::remove(temporary.c_str());
    return Fail(error, "cannot write " + path + ": " + std::strerror(cause));
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, path, renamed);
  if (renamed) {
    std::remove(temporary.c_str());
    return Fail(error, "cannot write " + path + ": " + renamed.message());
  }
  return true;
}

std::string ReadNote(std::string_view database) {
  // Clamped because substr throws when its start lies beyond the end, as it would for input
  // shorter than the header.
  const std::string_view at = database.substr(std::min(database.size(), format::kHeaderSize));
  if (at.substr(0, kNoteMark.size()) != kNoteMark) return {};
  const std::string_view note = at.substr(kNoteMark.size());
  const std::size_t end = note.find('\0');
  // A note without its closing NUL counts as no note.
  if (end == std::string_view::npos) return {};
  return std::string(note.substr(0, end));
}

namespace {

// Decodes and encodes again: bytes that do not come back identical are not accepted as UTF-8.
bool IsUtf8(const std::string& bytes) { return text::ToUtf8(text::FromUtf8(bytes)) == bytes; }

bool ParseAddress(const std::string& text, std::uint32_t* address) {
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::uint32_t part = 0;
    std::size_t digits = 0;
    // Stopping at four digits keeps the part at 9999 or less, so it cannot overflow. Leading zeros
    // are read as decimal: "0010" is 10.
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

}  // namespace

// Appends to the vector row by row, so rows before a bad one remain there on failure. Overlaps
// between rows are not looked for here; CheckRanges and BuildDatabase do that.
bool ReadCsv(std::istream& in, std::vector<Range>* ranges, std::string* error) {
  CsvReader reader(in);
  std::vector<std::string> fields;
  std::size_t line = 0;
  std::string failure;
  while (reader.Row(&fields, &line, &failure)) {
    // Row returns true even for an unterminated quote, so the failure has to be tested inside the
    // loop.
    if (!failure.empty()) {
      *error = failure;
      return false;
    }
    // A blank line ending in CR LF arrives as one empty field, not as no fields, so both forms are
    // skipped.
    if (fields.empty() || (fields.size() == 1 && fields[0].empty())) continue;
    // Tested after the row is split, so a quoted first field beginning with # is skipped too.
    if (!fields[0].empty() && fields[0][0] == '#') continue;
    const std::string where = "line " + std::to_string(line);
    if (fields.size() != 4) {
      *error = where + ": expected 4 fields (start,end,country,area), got " +
               std::to_string(fields.size());
      return false;
    }
    Range range{0, 0, fields[2], fields[3]};
    if (!ParseAddress(fields[0], &range.start) || !ParseAddress(fields[1], &range.end)) {
      *error = where + ": addresses must be dotted (a.b.c.d, each part 0 to 255)";
      // A header row of names: say how to keep it.
      if (!fields[0].empty() && !(fields[0][0] >= '0' && fields[0][0] <= '9')) {
        *error += "; a header row must begin with # (a line starting with # is a comment)";
      }
      return false;
    }
    if (range.start > range.end) {
      *error = where + kEndsBeforeStart;
      return false;
    }
    for (const auto& [name, field] :
         {std::pair{"country", &range.country}, {"area", &range.area}}) {
      // Strings in the database end at a NUL, so one inside the text would cut it short and shift
      // what the reader takes as the next field.
      if (field->find('\0') != std::string::npos) {
        *error = where + ": the " + name + " holds a NUL byte";
        return false;
      }
      if (!IsUtf8(*field)) {
        *error = where + ": the " + name + " is not UTF-8 text";
        return false;
      }
    }
    // The line on which the row starts, kept so that later overlap messages can name it.
    range.line = line;
    ranges->push_back(std::move(range));
  }
  return true;
}

}  // namespace dbbuild
