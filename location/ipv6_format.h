// The IPv6 companion file's layout: the sizes and offsets that its reader and its writer share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace location::ipv6_format {

// The header: a magic text that ends in the layout's version, the range count and the offset of
// the first range record. Counts and offsets are unsigned little-endian numbers of 8 bytes, so
// that no size of the data limits where a record may lie.
inline constexpr std::string_view kMagic{"IPV6LOC\x01", 8};
inline constexpr std::size_t kCountAt = 8;
inline constexpr std::size_t kFirstRangeAt = 16;
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kNumberSize = 8;

// A range record: the first and the last address of the range (both included), 16 bytes each in
// network order, so that bytewise order is address order; then the offset of its location entry.
inline constexpr std::size_t kAddressSize = 16;
inline constexpr std::size_t kFirstAddressAt = 0;
inline constexpr std::size_t kLastAddressAt = 16;
inline constexpr std::size_t kLocationAt = 32;
inline constexpr std::size_t kRangeRecordSize = 40;

// A location entry: the country string and then the area string, each UTF-8 ended by a NUL.
// The longest string a reader takes whole, as in the IPv4 file; longer ones are cut there.
inline constexpr std::size_t kMaxStringLength = 1024;

}  // namespace location::ipv6_format
