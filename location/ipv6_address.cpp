// The address text parsers: IPv6 groups, one "::", a dotted IPv4 tail and a zone; dotted IPv4.
#include "location/ipv6_address.h"

#include <cstddef>

namespace location {
namespace {

// Turns IPv6 text into sixteen bytes in network order, and recognises addresses that carry an IPv4
// one. ParseIpv6Address drops a zone, collects groups on either side of a "::", then lays the
// first set from the front and the second against the end, so that the gap stays zero. Malformed
// text gives no value rather than a partial address.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A dotted IPv4 address: four decimal parts of 1 to 3 digits, each 0 to 255.
bool ParseDotted(text::TextView value, std::uint8_t* bytes) {
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= value.size() || value[i] != u'.') return false;
      ++i;
    }
    unsigned number = 0;
    std::size_t digits = 0;
    // Stopping at three digits keeps the number small; a fourth digit stays unread and fails the
    // dot test or the final length test, as in "1.2.3.2555".
    while (i < value.size() && value[i] >= u'0' && value[i] <= u'9' && digits < 3) {
      number = number * 10 + (value[i++] - u'0');
      ++digits;
    }
    if (digits == 0 || number > 255) return false;
    bytes[part] = static_cast<std::uint8_t>(number);
  }
  return i == value.size();
}

}  // namespace

std::optional<Ipv6Address> ParseIpv6Address(text::TextView value) {
  if (const std::size_t zone = value.find(u'%'); zone != text::TextView::npos) {
    if (zone + 1 == value.size()) return std::nullopt;  // a zone sign with no zone
    value = value.substr(0, zone);
  }
  // The groups before the "::" and those after it; without a "::" all of them are before.
  std::uint16_t groups[2][8];
  // Their sum never passes 8, so neither row of groups can overflow.
  int counts[2] = {0, 0};
  int side = 0;
  bool compressed = false;
  std::size_t i = 0;
  // A leading "::" is taken here because the loop looks for one only after a group. "::" alone
  // skips the loop and gives the all-zero address.
  if (value.substr(0, 2) == u"::") {
    compressed = true;
    side = 1;
    i = 2;
  } else if (!value.empty() && value[0] == u':') {
    return std::nullopt;
  }
  while (i < value.size()) {
    if (counts[0] + counts[1] >= 8) return std::nullopt;
    // A dotted tail takes the place of the last two groups.
    const std::size_t end = value.find(u':', i);
    const text::TextView field =
        value.substr(i, end == text::TextView::npos ? text::TextView::npos : end - i);
    // Only the last field may be dotted; one followed by a colon goes on to the hex digits, where
    // its dot is refused.
    if (end == text::TextView::npos && field.find(u'.') != text::TextView::npos) {
      std::uint8_t dotted[4];
      if (counts[0] + counts[1] > 6 || !ParseDotted(field, dotted)) return std::nullopt;
      groups[side][counts[side]++] = static_cast<std::uint16_t>(dotted[0] << 8 | dotted[1]);
      groups[side][counts[side]++] = static_cast<std::uint16_t>(dotted[2] << 8 | dotted[3]);
      i = value.size();
      break;
    }
    // A third colon in a row, as in "1:::2", shows up here as an empty field.
    if (field.empty() || field.size() > 4) return std::nullopt;
    unsigned group = 0;
    for (char16_t c : field) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      group = group * 16 + static_cast<unsigned>(digit);
    }
    groups[side][counts[side]++] = static_cast<std::uint16_t>(group);
    if (end == text::TextView::npos) {
      i = value.size();
      break;
    }
    i = end + 1;
    // The first colon is already consumed, so another one here completes a "::". It may end the
    // text: "1::" is accepted, "1:" is not.
    if (i < value.size() && value[i] == u':') {
      if (compressed) return std::nullopt;  // a second "::"
      compressed = true;
      side = 1;
      ++i;
    } else if (i == value.size()) {
      return std::nullopt;  // a single colon at the end
    }
  }
  const int total = counts[0] + counts[1];
  // A "::" must stand for at least one zero group, hence at most 7 written ones; without it
  // exactly 8 are needed, which also refuses empty text.
  if (compressed ? total > 7 : total != 8) return std::nullopt;
  Ipv6Address address{};
  for (int k = 0; k < counts[0]; ++k) {
    address[2 * k] = static_cast<std::uint8_t>(groups[0][k] >> 8);
    address[2 * k + 1] = static_cast<std::uint8_t>(groups[0][k] & 0xFF);
  }
  for (int k = 0; k < counts[1]; ++k) {
    // Counted back from the end: in "fe80::1" the single later group lands at 7, bytes 14 and 15.
    const int at = 8 - counts[1] + k;
    address[2 * at] = static_cast<std::uint8_t>(groups[1][k] >> 8);
    address[2 * at + 1] = static_cast<std::uint8_t>(groups[1][k] & 0xFF);
  }
  return address;
}

std::optional<std::uint32_t> ParseIpv4Address(text::TextView value) {
  std::uint8_t bytes[4];
  if (!ParseDotted(value, bytes)) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

Ipv6Address MappedAddress(std::uint32_t ipv4) {
  Ipv6Address address{};
  address[10] = 0xFF;
  address[11] = 0xFF;
  for (int k = 0; k < 4; ++k) address[12 + k] = static_cast<std::uint8_t>(ipv4 >> (24 - 8 * k));
  return address;
}

std::optional<std::uint32_t> MappedIpv4Address(const Ipv6Address& address) {
  for (int k = 0; k < 10; ++k) {
    if (address[k] != 0) return std::nullopt;
  }
  if (address[10] != 0xFF || address[11] != 0xFF) return std::nullopt;
  return static_cast<std::uint32_t>(address[12]) << 24 | static_cast<std::uint32_t>(address[13]) << 16 |
         static_cast<std::uint32_t>(address[14]) << 8 | address[15];
}

}  // namespace location
