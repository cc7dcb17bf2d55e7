// The database file's layout: the sizes, offsets and mode bytes that reader and builder share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace location::format {

// The header: the offsets of the first and of the last index record, 4 bytes each.
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kFirstIndexAt = 0;
inline constexpr std::size_t kLastIndexAt = 4;

// Numbers are little-endian; addresses and header offsets take 4 bytes, offsets in records 3.
inline constexpr std::size_t kAddressSize = 4;
inline constexpr std::size_t kOffsetSize = 3;
inline constexpr std::uint32_t kOffsetLimit = std::uint32_t{1} << (8 * kOffsetSize);

// An index record: the range's first address, then the offset of its data record.
inline constexpr std::size_t kIndexRecordSize = kAddressSize + kOffsetSize;

// A data record: the range's last address, then its location part. A location part or a string
// may instead begin with a mode byte followed by an offset: a full redirect sends the whole
// location part (country and area) elsewhere, a string redirect one string.
inline constexpr unsigned char kFullRedirect = 0x01;
inline constexpr unsigned char kStringRedirect = 0x02;
inline constexpr std::size_t kRedirectSize = 1 + kOffsetSize;

// The longest string a reader takes whole; longer ones are cut there.
inline constexpr std::size_t kMaxStringLength = 1024;

}  // namespace location::format
