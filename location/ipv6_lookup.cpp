// The IPv6 companion file's reader: a checked header, bisection over fixed-size range records.
#include "location/ipv6_lookup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "location/ipv6_format.h"
#include "platform/files.h"

namespace location {
namespace {

namespace format = ipv6_format;

std::uint64_t Number(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (std::size_t k = format::kNumberSize; k-- > 0;) value = value << 8 | bytes[k];
  return value;
}

// The range records' place, checked against the file's size: every record read lies inside it.
struct Header {
  std::uint64_t count = 0;
  std::uint64_t firstRange = 0;
};

bool ReadHeader(const platform::ReadOnlyFile& file, Header* header) {
  unsigned char bytes[format::kHeaderSize];
  if (file.ReadAt(0, bytes, sizeof bytes) != sizeof bytes) return false;
  if (std::memcmp(bytes, format::kMagic.data(), format::kMagic.size()) != 0) return false;
  header->count = Number(bytes + format::kCountAt);
  header->firstRange = Number(bytes + format::kFirstRangeAt);
  const std::uint64_t size = file.Size();
  if (header->firstRange < format::kHeaderSize || header->firstRange > size) return false;
  return header->count <= (size - header->firstRange) / format::kRangeRecordSize;
}

int Compare(const unsigned char* a, const Ipv6Address& b) {
  return std::memcmp(a, b.data(), b.size());
}

// The string at the start of the bytes, which must end in its NUL within the longest length;
// *used is how many bytes it took with its NUL.
bool String(const unsigned char* bytes, std::size_t size, std::string* value, std::size_t* used) {
  const std::size_t limit = size < format::kMaxStringLength + 1 ? size : format::kMaxStringLength + 1;
  const void* nul = std::memchr(bytes, 0, limit);
  if (nul == nullptr) return false;
  const auto length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes);
  value->assign(reinterpret_cast<const char*>(bytes), length);
  *used = length + 1;
  return true;
}

}  // namespace

std::string Ipv6LocationBytes(text::TextView path, const Ipv6Address& address) {
  platform::ReadOnlyFile file;
  if (platform::OrdinaryFileName(path).empty() || !file.Open(path)) return {};
  Header header;
  if (!ReadHeader(file, &header)) return {};
  // The interval shrinks by at least one record a step, and by half: at most 64 steps for any
  // count that fits the file.
  std::uint64_t lo = 0;
  std::uint64_t hi = header.count;
  unsigned char record[format::kRangeRecordSize];
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (file.ReadAt(header.firstRange + mid * format::kRangeRecordSize, record, sizeof record) !=
        sizeof record) {
      return {};
    }
    if (Compare(record + format::kFirstAddressAt, address) > 0) {
      hi = mid;
    } else if (Compare(record + format::kLastAddressAt, address) < 0) {
      lo = mid + 1;
    } else {
      break;
    }
  }
  if (lo >= hi) return {};

  // Both strings with their NULs: read at once, as far as the file goes.
  unsigned char entry[2 * (format::kMaxStringLength + 1)];
  const std::uint64_t at = Number(record + format::kLocationAt);
  const std::size_t size = file.ReadAt(at, entry, sizeof entry);
  std::string country;
  std::string area;
  std::size_t used = 0;
  std::size_t areaUsed = 0;
  if (!String(entry, size, &country, &used) ||
      !String(entry + used, size - used, &area, &areaUsed)) {
    return {};
  }
  return country + area;
}

bool IsIpv6DatabaseFile(text::TextView path) {
  platform::ReadOnlyFile file;
  Header header;
  return file.Open(path) && ReadHeader(file, &header);
}

}  // namespace location
