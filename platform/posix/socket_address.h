// Addresses in and out of the socket API's own form, for the POSIX prober and name lookups.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>

#include "platform/prober.h"

namespace platform::posix {

// The address in a socket address of either family; empty for any other family.
std::optional<Address> FromSocketAddress(const sockaddr* where);

// The socket address for address and port (host byte order); returns its length.
socklen_t ToSocketAddress(const Address& address, std::uint16_t port, sockaddr_storage* where);

}  // namespace platform::posix
