// Host names to probe addresses and back, through the C library's resolver.
#include "platform/posix/socket_address.h"
#include "platform/prober.h"

namespace platform {

std::optional<Address> ResolveHost(std::string_view host, Families families) {
  return sockets::ResolveHostName(host, families);
}

std::string ReverseName(const Address& address) { return sockets::ReverseLookUp(address); }

}  // namespace platform
