// Address texts: an IPv6 one's 16 bytes, a dotted IPv4 one's number, and the two as one another.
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

// A dotted IPv4 address: four decimal parts of 1 to 3 digits, each 0 to 255, and nothing else.
std::optional<std::uint32_t> ParseIpv4Address(text::TextView value);

// The IPv4 address as the IPv4-mapped IPv6 address ::ffff:a.b.c.d.
Ipv6Address MappedAddress(std::uint32_t ipv4);

// For ::ffff:a.b.c.d, the IPv4 address a.b.c.d as a number; otherwise nothing.
std::optional<std::uint32_t> MappedIpv4Address(const Ipv6Address& address);

}  // namespace location
