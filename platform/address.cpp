// Probe addresses between their bytes and their text, the same on every system: the forms the
// Linux tracert has always printed, which the C library there gives.
#include <cstdio>

#include "platform/prober.h"

namespace platform {
namespace {

// Four dotted decimal numbers of 0 to 255, none with a leading zero; into four bytes.
bool ParseDotted(std::string_view text, std::uint8_t* bytes) {
  int parts = 0;
  int value = -1;  // -1: no digit yet in this part
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (value == 0) return false;  // a leading zero
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) return false;
    } else if (c == '.' && value >= 0 && parts < 3) {
      bytes[parts++] = static_cast<std::uint8_t>(value);
      value = -1;
    } else {
      return false;
    }
  }
  if (value < 0 || parts != 3) return false;
  bytes[3] = static_cast<std::uint8_t>(value);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Groups of up to four hexadecimal digits, at most one "::", and dotted IPv4 in the last 32 bits.
bool ParseIpv6(std::string_view text, std::array<std::uint8_t, 16>& bytes) {
  std::array<std::uint8_t, 16> out{};
  std::size_t filled = 0;
  std::optional<std::size_t> gap;  // where "::" stands, in bytes
  std::size_t i = 0;
  if (text.starts_with("::")) {
    gap = 0;
    i = 2;
  } else if (text.starts_with(":")) {
    return false;
  }
  while (i < text.size()) {
    const std::size_t end = std::min(text.find(':', i), text.size());
    const std::string_view group = text.substr(i, end - i);
    if (group.find('.') != std::string_view::npos) {
      // The dotted form ends the text.
      if (end != text.size() || filled + 4 > 16 || !ParseDotted(group, &out[filled])) return false;
      filled += 4;
      i = end;
      break;
    }
    if (group.empty() || group.size() > 4 || filled + 2 > 16) return false;
    int value = 0;
    for (const char c : group) {
      const int digit = HexDigit(c);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    out[filled++] = static_cast<std::uint8_t>(value >> 8);
    out[filled++] = static_cast<std::uint8_t>(value);
    i = end;
    if (i == text.size()) break;
    ++i;  // the colon
    if (i < text.size() && text[i] == ':') {
      if (gap) return false;  // a second "::"
      gap = filled;
      ++i;
    } else if (i == text.size()) {
      return false;  // a single colon at the end
    }
  }
  if (gap) {
    if (filled == 16) return false;  // "::" that stands for nothing
    const std::size_t tail = filled - *gap;
    for (std::size_t k = 0; k < tail; ++k) out[15 - k] = out[*gap + tail - 1 - k];
    for (std::size_t k = *gap; k < 16 - tail; ++k) out[k] = 0;
  } else if (filled != 16) {
    return false;
  }
  bytes = out;
  return true;
}

}  // namespace

std::string AddressText(const Address& address) {
  const auto& b = address.bytes;
  char text[64];
  if (address.family == Family::kIpv4) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
  }
  unsigned words[8];
  for (int w = 0; w < 8; ++w) words[w] = static_cast<unsigned>(b[2 * w] << 8 | b[2 * w + 1]);
  // The longest run of two or more zero words (the first of equal ones) becomes "::".
  int bestBase = -1, bestLength = 0;
  for (int w = 0; w < 8;) {
    if (words[w] != 0) {
      ++w;
      continue;
    }
    int length = 0;
    while (w + length < 8 && words[w + length] == 0) ++length;
    if (length > bestLength) bestBase = w, bestLength = length;
    w += length;
  }
  if (bestLength < 2) bestBase = -1;
  std::string out;
  for (int w = 0; w < 8; ++w) {
    if (bestBase >= 0 && w >= bestBase && w < bestBase + bestLength) {
      if (w == bestBase) out += ':';
      continue;
    }
    if (w != 0) out += ':';
    // The last 32 bits of an IPv4-compatible or IPv4-mapped address are written dotted.
    if (w == 6 && bestBase == 0 && (bestLength == 6 || (bestLength == 5 && words[5] == 0xffff))) {
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
      out += text;
      break;
    }
    std::snprintf(text, sizeof text, "%x", words[w]);
    out += text;
  }
  if (bestBase >= 0 && bestBase + bestLength == 8) out += ':';
  return out;
}

std::optional<Address> ParseAddressLiteral(std::string_view text) {
  Address address;
  if (ParseDotted(text, address.bytes.data())) return address;
  address.family = Family::kIpv6;
  if (ParseIpv6(text, address.bytes)) return address;
  return std::nullopt;
}

}  // namespace platform
