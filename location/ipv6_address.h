// IPv6 address texts: their 16 bytes, and the IPv4 address that an IPv4-mapped one carries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "text/text.h"

namespace location {

using Ipv6Address = std::array<std::uint8_t, 16>;

// The address that the text writes: eight groups of 1 to 4 hex digits (either case) separated by
// colons, one "::" standing for one or more zero groups, the last two groups optionally written
// as a dotted IPv4 address, and a zone ("%eth0", "%12") after it, which is ignored. Nothing else,
// not even blanks, is accepted.
std::optional<Ipv6Address> ParseIpv6Address(text::TextView value);

// For ::ffff:a.b.c.d, the IPv4 address a.b.c.d as a number; otherwise nothing.
std::optional<std::uint32_t> MappedIpv4Address(const Ipv6Address& address);

}  // namespace location
