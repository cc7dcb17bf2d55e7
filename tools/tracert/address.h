// The address of a target or of a host on the way, IPv4 or IPv6, with its text and socket forms.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tracert {

enum class Family { kIpv4, kIpv6 };

struct Address {
  Family family = Family::kIpv4;
  std::array<std::uint8_t, 16> bytes{};  // network byte order; an IPv4 address fills the first 4

  static Address Ipv4(std::uint32_t hostOrder);
  bool operator==(const Address&) const = default;
};

// The dotted form of an IPv4 address; the shortest lower-case form of an IPv6 one, with "::"
// for the longest run of two or more zero groups.
std::string AddressText(const Address& address);

// A numeric address as typed: four dotted decimal numbers, or IPv6 text; empty for anything
// else, names and shorthand such as "127.1" included.
std::optional<Address> ParseAddressLiteral(std::string_view text);

// The address in a socket address of either family; empty for any other family.
std::optional<Address> FromSocketAddress(const sockaddr* where);

// The socket address for address and port (host byte order); returns its length.
socklen_t ToSocketAddress(const Address& address, std::uint16_t port, sockaddr_storage* where);

}  // namespace tracert
