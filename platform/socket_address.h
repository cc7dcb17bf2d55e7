// Probe addresses in and out of the socket API's own form, and host names to addresses and back:
// the same calls on every system, so the POSIX and Windows code share one copy of them.
#pragma once

// No system header of its own: each includer brings its system's socket headers first (the
// POSIX ones or winsock2.h and ws2tcpip.h), which declare the same names on both.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/prober.h"

namespace platform::sockets {

// The address in a socket address of either family; empty for any other family.
inline std::optional<Address> FromSocketAddress(const sockaddr* where) {
  Address address;
  if (where->sa_family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, where, sizeof v4);
    std::memcpy(address.bytes.data(), &v4.sin_addr, 4);
    return address;
  }
  if (where->sa_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, where, sizeof v6);
    address.family = Family::kIpv6;
    std::memcpy(address.bytes.data(), &v6.sin6_addr, 16);
    return address;
  }
  return std::nullopt;
}

// The socket address for address and port (host byte order); returns its length.
inline socklen_t ToSocketAddress(const Address& address, std::uint16_t port,
                                 sockaddr_storage* where) {
  std::memset(where, 0, sizeof *where);
  if (address.family == Family::kIpv6) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    std::memcpy(&v6.sin6_addr, address.bytes.data(), 16);
    std::memcpy(where, &v6, sizeof v6);
    return sizeof v6;
  }
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  std::memcpy(&v4.sin_addr, address.bytes.data(), 4);
  std::memcpy(where, &v4, sizeof v4);
  return sizeof v4;
}

// ResolveHost once the system's sockets are ready: a literal as it is, else the first address
// the resolver gives of a family that families allows.
inline std::optional<Address> ResolveHostName(std::string_view host, Families families) {
  if (const std::optional<Address> literal = ParseAddressLiteral(host)) {
    if (!Allows(families, literal->family)) return std::nullopt;
    return literal;
  }
  addrinfo hints{};
  hints.ai_family = families == Families::kIpv4Only   ? AF_INET
                    : families == Families::kIpv6Only ? AF_INET6
                                                      : AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const std::string name(host);
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  std::optional<Address> first;
  for (const addrinfo* entry = found; entry != nullptr && !first; entry = entry->ai_next) {
    if (entry->ai_addr != nullptr) first = FromSocketAddress(entry->ai_addr);
  }
  ::freeaddrinfo(found);
  return first;
}

// ReverseName once the system's sockets are ready: the name the resolver knows, else empty.
inline std::string ReverseLookUp(const Address& address) {
  sockaddr_storage where{};
  const socklen_t size = ToSocketAddress(address, 0, &where);
  char name[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&where), size, name, sizeof name, nullptr,
                    0, NI_NAMEREQD) != 0) {
    return {};
  }
  return name;
}

}  // namespace platform::sockets
