// The lookups: the qqwry.dat reader (bisection over the file's index, then the range's two
// strings), the special-purpose ranges and the world store behind it.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "location/database_format.h"
#include "location/ipv6_address.h"
#include "location/location.h"
#include "location/special_ranges.h"
#include "location/world_store.h"
#include "platform/ansi_code_page.h"
#include "platform/files.h"

// Address numbers, header offsets and record counts are doubles, not 32-bit integers: address
// parts are not checked against 255, so a text can stand for a number beyond 32 bits, and the
// record count is a real division that a malformed header need not make whole. Every field read
// from the file is an integer below 2^32, which a double holds exactly, and so is any address
// number below 2^53: comparisons between them are exact, and larger ones still order as numbers.
namespace location {

extern const text::TextView PublisherMarker = u"" PUBLISHER_MARKER;

double BytesToNumber(const unsigned char* bytes, std::size_t count) {
  double value = 0.0;
  double weight = 1.0;
  for (std::size_t k = 0; k < count; ++k) {
    value += bytes[k] * weight;
    weight *= 256.0;
  }
  return value;
}

namespace {

using format::kAddressSize;
using format::kFullRedirect;
using format::kIndexRecordSize;
using format::kOffsetSize;
using format::kRedirectSize;
using format::kStringRedirect;

// The longest string and its NUL.
constexpr std::size_t kStringBuffer = format::kMaxStringLength + 1;
// The search interval halves with every step, so an index of 2^32 records needs about 33; the
// cap only guards the loop against what no well-formed or corrupt file can cause.
constexpr int kMaxSteps = 64;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The whole part as a decimal number (sign allowed, blanks around it); false when it is not one.
bool PartValue(text::TextView part, double* value) {
  while (!part.empty() && IsBlank(part.front())) part.remove_prefix(1);
  while (!part.empty() && IsBlank(part.back())) part.remove_suffix(1);
  std::size_t i = 0;
  if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) ++i;
  if (i == part.size()) return false;
  for (; i < part.size(); ++i) {
    if (part[i] < u'0' || part[i] > u'9') return false;
  }
  *value = text::LeadingNumericValue(part);
  return true;
}

// Reads from the open database; every read is checked against what the file really holds.
class Database {
 public:
  explicit Database(const platform::ReadOnlyFile& file) : file_(file) {}

  bool Number(std::uint64_t offset, std::size_t width, double* value) const {
    unsigned char bytes[kAddressSize];
    if (width > sizeof bytes || file_.ReadAt(offset, bytes, width) != width) return false;
    *value = BytesToNumber(bytes, width);
    return true;
  }

  // Up to a string's buffer of bytes at offset; how many there were.
  std::size_t Block(std::uint64_t offset, unsigned char* block) const {
    return file_.ReadAt(offset, block, kStringBuffer);
  }

  // The string that starts the block; *next is the offset after its NUL. A string with no NUL
  // in the whole buffer is cut at 1024 bytes; one that runs into the end of the file is refused.
  static bool String(const unsigned char* block, std::size_t size, std::uint64_t offset,
                     std::string* value, std::uint64_t* next) {
    std::size_t length = 0;
    while (length < size && block[length] != 0) ++length;
    if (length == size) {
      if (size < kStringBuffer) return false;
      length = kStringBuffer - 1;
    }
    value->assign(reinterpret_cast<const char*>(block), length);
    *next = offset + length + 1;
    return true;
  }

  bool StringAt(std::uint64_t offset, std::string* value, std::uint64_t* next) const {
    unsigned char block[kStringBuffer];
    return String(block, Block(offset, block), offset, value, next);
  }

 private:
  const platform::ReadOnlyFile& file_;
};

enum class Search { kFound, kNone, kCorrupt };

// The index record whose range holds the number; *record is its data record's offset.
Search FindRange(const Database& db, double number, std::uint64_t* record) {
  double first = 0;
  double last = 0;
  if (!db.Number(format::kFirstIndexAt, kAddressSize, &first) ||
      !db.Number(format::kLastIndexAt, kAddressSize, &last)) {
    return Search::kCorrupt;
  }
  const double count = (last - first) / kIndexRecordSize + 1;
  std::int32_t lo = 0;
  double hi = count;
  for (int step = 0; step < kMaxSteps; ++step) {
    const double middle = text::RoundHalfEven((lo + hi) / 2);
    if (middle >= count || middle < 0) return Search::kNone;
    const auto mid = static_cast<std::int32_t>(middle);
    const std::uint64_t at =
        static_cast<std::uint64_t>(first) + kIndexRecordSize * static_cast<std::uint64_t>(mid);
    double start = 0;
    if (!db.Number(at, kAddressSize, &start)) return Search::kCorrupt;
    if (start > number) {
      if (mid == lo || middle == hi) return Search::kNone;
      hi = middle;
      continue;
    }
    double offset = 0;
    double end = 0;
    if (!db.Number(at + kAddressSize, kOffsetSize, &offset) ||
        !db.Number(static_cast<std::uint64_t>(offset), kAddressSize, &end)) {
      return Search::kCorrupt;
    }
    if (end >= number) {
      *record = static_cast<std::uint64_t>(offset);
      return Search::kFound;
    }
    if (lo == mid) return Search::kNone;
    lo = mid;
  }
  return Search::kNone;
}

// The country and area strings of the data record; false when the file runs out first.
bool ReadLocation(const Database& db, std::uint64_t record, std::string* country,
                  std::string* area) {
  unsigned char block[kStringBuffer];
  std::uint64_t at = record + kAddressSize;
  std::size_t size = db.Block(at, block);
  if (size == 0) return false;
  std::uint64_t areaAt = 0;
  if (block[0] == kFullRedirect) {
    if (size < kRedirectSize) return false;
    // Followed once: at the target only a string redirect is a redirect.
    at = static_cast<std::uint64_t>(BytesToNumber(block + 1, kOffsetSize));
    size = db.Block(at, block);
    if (size == 0) return false;
  }
  if (block[0] == kStringRedirect) {
    if (size < kRedirectSize) return false;
    std::uint64_t unused = 0;
    if (!db.StringAt(static_cast<std::uint64_t>(BytesToNumber(block + 1, kOffsetSize)), country,
                     &unused)) {
      return false;
    }
    areaAt = at + kRedirectSize;
  } else if (!Database::String(block, size, at, country, &areaAt)) {
    return false;
  }

  size = db.Block(areaAt, block);
  if (size == 0) return false;
  std::uint64_t unused = 0;
  if (block[0] == kStringRedirect) {
    if (size < kRedirectSize) return false;
    return db.StringAt(static_cast<std::uint64_t>(BytesToNumber(block + 1, kOffsetSize)), area,
                       &unused);
  }
  return Database::String(block, size, areaAt, area, &unused);
}

// Whether the open file's header and the index records at its two ends lie within it as the
// format lays them out.
bool HoldsIndex(const platform::ReadOnlyFile& file) {
  const Database db(file);
  double first = 0;
  double last = 0;
  if (!db.Number(format::kFirstIndexAt, kAddressSize, &first) ||
      !db.Number(format::kLastIndexAt, kAddressSize, &last)) {
    return false;
  }
  const double size = static_cast<double>(file.Size());
  // The index lies after the header and inside the file, whole records of it; an empty index
  // has its last record one record before its first.
  const double span = last + kIndexRecordSize - first;
  if (first < format::kHeaderSize || span < 0 || last + kIndexRecordSize > size ||
      std::fmod(span, kIndexRecordSize) != 0) {
    return false;
  }
  // The first and the last record point at data records whose end addresses lie in the file.
  for (const double at : {first, last}) {
    if (span == 0) break;
    double start = 0;
    double offset = 0;
    double end = 0;
    if (!db.Number(static_cast<std::uint64_t>(at), kAddressSize, &start) ||
        !db.Number(static_cast<std::uint64_t>(at) + kAddressSize, kOffsetSize, &offset) ||
        !db.Number(static_cast<std::uint64_t>(offset), kAddressSize, &end) || end < start) {
      return false;
    }
  }
  return true;
}

// The qqwry.dat's location text of a dotted address; none when no such file is at the path now
// (tested at every lookup, as the file may come and go) or the file is damaged, so that the world
// store answers instead. The file is opened and closed within the call.
std::optional<text::Text> QqwryLocation(const text::Text& path, const text::Text& address) {
  if (path.empty() || platform::OrdinaryFileName(path).empty()) return std::nullopt;
  std::string joined;
  {
    platform::ReadOnlyFile file;
    if (!file.Open(path) || !HoldsIndex(file)) return std::nullopt;
    const std::vector<text::Text> parts = text::Split(address, u".");
    if (parts.size() != 4) return text::Text();
    if (text::LeadingNumericValue(parts[3]) < 1) return text::Text();
    double value[4] = {};
    for (int k = 0; k < 4; ++k) {
      if (!PartValue(parts[k], &value[k])) return text::Text();
    }
    const double number = value[0] * 16777216 + value[1] * 65536 + value[2] * 256 + value[3];
    const Database db(file);
    std::uint64_t record = 0;
    if (FindRange(db, number, &record) != Search::kFound) return text::Text();
    std::string area;
    if (!ReadLocation(db, record, &joined, &area)) return text::Text();
    joined += area;
  }  // the file is closed here, before any decoding
  return text::ReplaceAll(platform::AnsiToText(joined), PublisherMarker, u"");
}

// The address text as the 16 bytes the world store and the special ranges take; *ipv4 tells a
// dotted (or IPv4-mapped) address, whose IPv4 address is then in the last 4 bytes.
std::optional<Ipv6Address> WorldAddress(const text::Text& address, bool* ipv4) {
  if (address.find(u':') == text::Text::npos) {
    const std::optional<std::uint32_t> dotted = ParseIpv4Address(address);
    *ipv4 = dotted.has_value();
    if (!dotted) return std::nullopt;
    return MappedAddress(*dotted);
  }
  const std::optional<Ipv6Address> parsed = ParseIpv6Address(address);
  *ipv4 = parsed && MappedIpv4Address(*parsed);
  return parsed;
}

}  // namespace

text::Text WorldLocationText(const model::Place& place) {
  text::Text country = place.country.empty() ? place.countryCode : place.country;
  if (country.empty()) country = u"Unknown country";
  text::Text location = country;
  if (!place.state.empty() && place.state != country) location = place.state + u", " + location;
  if (!place.city.empty() && place.city != place.state && place.city != country) {
    location = place.city + u", " + location;
  }
  if (place.asNumber != 0) {
    location += u" AS" + text::FromAscii(std::to_string(place.asNumber));
    if (!place.asOrganisation.empty()) location += u" " + place.asOrganisation;
  }
  return location;
}

text::Text LookupLocation(const Databases& databases, const text::Text& address) {
  if (address.find(u':') != text::Text::npos) {
    const std::optional<Ipv6Address> ipv6 = ParseIpv6Address(address);
    if (!ipv6) return {};
    if (const std::optional<std::uint32_t> ipv4 = MappedIpv4Address(*ipv6)) {
      return LookupLocation(databases, text::FromAscii(text::DottedAddress(*ipv4)));
    }
  } else if (std::optional<text::Text> found = QqwryLocation(databases.qqwry, address)) {
    return std::move(*found);
  }
  if (!databases.world) return {};
  bool ipv4 = false;
  const std::optional<Ipv6Address> bytes = WorldAddress(address, &ipv4);
  if (!bytes) return {};
  const text::TextView special = SpecialRangeName(*bytes);
  if (!special.empty()) return text::Text(special);
  const std::optional<model::Place> place = databases.world->Find(*bytes, ipv4);
  return place ? WorldLocationText(*place) : text::Text();
}

std::optional<model::Place> LookupPlace(const Databases& databases, const text::Text& address) {
  if (!databases.world) return std::nullopt;
  bool ipv4 = false;
  const std::optional<Ipv6Address> bytes = WorldAddress(address, &ipv4);
  if (!bytes || !SpecialRangeName(*bytes).empty()) return std::nullopt;
  return databases.world->Find(*bytes, ipv4);
}

void TakeUpReplacedFiles(const Databases& databases) {
  if (databases.world) databases.world->TakeUpReplacedFiles();
}

bool IsDatabaseFile(text::TextView path) {
  platform::ReadOnlyFile file;
  return file.Open(path) && HoldsIndex(file);
}

}  // namespace location
