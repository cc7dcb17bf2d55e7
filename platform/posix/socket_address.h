// Addresses in and out of the socket API's own form, for the POSIX prober and name lookups.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

// After the system's socket headers, which it stands on.
#include "platform/socket_address.h"

namespace platform::posix {

using sockets::FromSocketAddress;
using sockets::ToSocketAddress;

}  // namespace platform::posix
