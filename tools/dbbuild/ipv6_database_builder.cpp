// The IPv6 companion file's writer and its CSV reader.
#include "tools/dbbuild/ipv6_database_builder.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "location/ipv6_format.h"
#include "text/text.h"
#include "tools/dbbuild/csv_reader.h"
#include "tools/dbbuild/database_builder.h"

namespace dbbuild {
namespace {

namespace format = location::ipv6_format;

// Builds the file in memory as a header, fixed-size range records sorted by first address, and the
// NUL-terminated strings they point to. The overload for ranges reduces repeated string pairs to
// indexes, makes the checks whose errors can name a CSV line, and hands spans to the other
// overload, which checks again and lays out the bytes. ReadIpv6Csv supplies ranges without
// checking their order, which is left to the build. Both builders report failure as an empty
// string.
bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

std::string Where(const Ipv6Range& range) {
  return range.line > 0 ? "line " + std::to_string(range.line) : "a range";
}

// Appends the number least significant byte first, so 0x0102 starts with 02, then 01. kNumberSize
// may be at most 8, as shifting a 64-bit value by 64 or more is undefined.
void Number(std::string* bytes, std::uint64_t value) {
  for (std::size_t k = 0; k < format::kNumberSize; ++k) {
    bytes->push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  }
}

void Address(std::string* bytes, const location::Ipv6Address& address) {
  bytes->append(reinterpret_cast<const char*>(address.data()), address.size());
}

bool CheckStrings(const Ipv6Range& range, std::string* error) {
  for (const auto& [name, field] : {std::pair{"country", &range.country}, {"area", &range.area}}) {
    // Each string is written with a NUL as its end, so one inside would cut it short.
    if (field->find('\0') != std::string::npos) {
      return Fail(error, Where(range) + ": the " + name + " holds a NUL byte");
    }
    if (field->size() > format::kMaxStringLength) {
      return Fail(error, Where(range) + ": the " + name + " is longer than " +
                             std::to_string(format::kMaxStringLength) + " bytes");
    }
  }
  return true;
}

}  // namespace

std::string BuildIpv6Database(std::vector<Ipv6Range> ranges, std::string* error) {
  // Each distinct pair once, the ranges by its index; a range's line goes with it for errors.
  std::vector<Ipv6Location> locations;
  std::map<std::pair<std::string, std::string>, std::uint32_t> index;
  std::vector<Ipv6Span> spans;
  spans.reserve(ranges.size());
  for (Ipv6Range& range : ranges) {
    if (!CheckStrings(range, error)) return {};
    // The pair's index is the size of locations before it is added, so pairs A, B, A get 0, 1, 0.
    // The key copies the strings, which leaves them free to be moved out below.
    const auto [at, added] = index.try_emplace({range.country, range.area},
                                               static_cast<std::uint32_t>(locations.size()));
    if (added) locations.push_back({std::move(range.country), std::move(range.area)});
    spans.push_back({range.first, range.last, at->second});
  }
  // The checks of the order name the ranges' lines, which the spans do not carry.
  std::vector<std::size_t> order(ranges.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Sorts indexes, leaving the ranges in place. Being stable, it keeps input order for equal
  // starts, so the error names the later row as the one that overlaps.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return ranges[a].first < ranges[b].first;
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Ipv6Range& range = ranges[order[k]];
    if (range.last < range.first) {
      Fail(error, Where(range) + ": the range ends before it starts");
      return {};
    }
    // Comparing neighbours is enough, because the ranges are sorted and those before have passed.
    // Both ends belong to a range: after ::1 to ::5, a start at ::5 is refused and one at ::6
    // accepted.
    if (k > 0 && !(ranges[order[k - 1]].last < range.first)) {
      Fail(error, Where(range) + ": the range overlaps the one of " + Where(ranges[order[k - 1]]));
      return {};
    }
  }
  return BuildIpv6Database(std::move(spans), locations, error);
}

std::string BuildIpv6Database(std::vector<Ipv6Span> spans,
                              const std::vector<Ipv6Location>& locations, std::string* error) {
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Ipv6Span& a, const Ipv6Span& b) { return a.first < b.first; });
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const Ipv6Span& span = spans[k];
    // Checked for each span before any use, since the index later reaches into entryAt and
    // locations.
    if (span.location >= locations.size()) {
      Fail(error, "a range names a location that is not given");
      return {};
    }
    if (span.last < span.first || (k > 0 && !(spans[k - 1].last < span.first))) {
      Fail(error, span.last < span.first ? "a range ends before it starts"
                                          : "two ranges overlap");
      return {};
    }
  }
  // Covers every location given, even one that no span names and that is therefore not written.
  for (const Ipv6Location& location : locations) {
    if (!CheckStrings({{}, {}, location.country, location.area, 0}, error)) return {};
  }

  // The location entries first, in the order the records first name them, each once; the
  // records then point past them.
  constexpr std::uint64_t kUnwritten = ~std::uint64_t{0};
  std::vector<std::uint64_t> entryAt(locations.size(), kUnwritten);
  std::string entries;
  // The records' total size is known from their number, so every string offset is final before the
  // first record is written. This holds only while kRangeRecordSize equals two addresses and one
  // number.
  const std::uint64_t entriesAt = format::kHeaderSize + format::kRangeRecordSize * spans.size();
  for (const Ipv6Span& span : spans) {
    if (entryAt[span.location] != kUnwritten) continue;
    // Offsets count from the start of the file. An entry "A", "B" takes 4 bytes with its NULs, so
    // the next lies at entriesAt + 4.
    entryAt[span.location] = entriesAt + entries.size();
    entries += locations[span.location].country;
    entries.push_back('\0');
    entries += locations[span.location].area;
    entries.push_back('\0');
  }

  std::string bytes(format::kMagic);
  Number(&bytes, spans.size());
  // The records start right after the header, so the magic and these two numbers must together
  // fill kHeaderSize; otherwise all offsets would be off.
  Number(&bytes, format::kHeaderSize);
  bytes.reserve(entriesAt + entries.size());
  for (const Ipv6Span& span : spans) {
    Address(&bytes, span.first);
    Address(&bytes, span.last);
    Number(&bytes, entryAt[span.location]);
  }
  bytes += entries;
  return bytes;
}

bool WriteIpv6Database(const std::string& path, const std::vector<Ipv6Range>& ranges,
                       std::string* error) {
  const std::string bytes = BuildIpv6Database(ranges, error);
  // Empty bytes can only mean failure: even without ranges a build yields a header. After a
  // refused build, path is not touched.
  return !bytes.empty() && WriteBytes(path, bytes, error);
}

// Appends to *ranges, and rows read before a failure stay there.
bool ReadIpv6Csv(std::istream& in, std::vector<Ipv6Range>* ranges, std::string* error) {
  CsvReader reader(in);
  std::vector<std::string> fields;
  std::size_t line = 0;
  std::string failure;
  while (reader.Row(&fields, &line, &failure)) {
    if (!failure.empty()) return Fail(error, failure);
    if (fields.empty() || (fields.size() == 1 && fields[0].empty())) continue;
    if (!fields[0].empty() && fields[0][0] == '#') continue;
    const std::string where = "line " + std::to_string(line);
    if (fields.size() != 4) {
      return Fail(error, where + ": expected 4 fields (first,last,country,area), got " +
                             std::to_string(fields.size()));
    }
    Ipv6Range range{{}, {}, fields[2], fields[3], line};
    for (const auto& [field, address] :
         {std::pair{&fields[0], &range.first}, {&fields[1], &range.last}}) {
      // A '%' starts a zone, as in fe80::1%eth0. It is refused before parsing because a range has
      // no place to keep one.
      const auto parsed = field->find('%') == std::string::npos
                              ? location::ParseIpv6Address(text::FromAscii(*field))
                              : std::nullopt;
      if (!parsed) return Fail(error, where + ": \"" + *field + "\" is not an IPv6 address");
      *address = *parsed;
    }
    for (const auto& [name, field] :
         {std::pair{"country", &range.country}, {"area", &range.area}}) {
      // Bytes that are not valid UTF-8 do not come back the same from the conversion to text and
      // back, so a difference reveals them.
      if (text::ToUtf8(text::FromUtf8(*field)) != *field) {
        return Fail(error, where + ": the " + name + " is not UTF-8 text");
      }
    }
    ranges->push_back(std::move(range));
  }
  return true;
}

}  // namespace dbbuild
