// The special-purpose address ranges (loopback, private use, documentation, ...) and their names.
#pragma once

#include "location/ipv6_address.h"
#include "text/text.h"

namespace location {

// The name of the special-purpose range that holds the address ("Loopback (RFC 1122,
// 127.0.0.0/8)"); empty for an address in none. An IPv4 address is given IPv4-mapped
// (::ffff:a.b.c.d). The ranges are the build's data/special-ranges*.csv.
text::TextView SpecialRangeName(const Ipv6Address& address);

}  // namespace location
