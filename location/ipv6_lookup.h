// The IPv6 companion file's reader: an IPv6 address to the country and area of its range.
#pragma once

#include <string>

#include "location/ipv6_address.h"
#include "text/text.h"

namespace location {

// The country string followed by the area string (UTF-8 bytes, no separator) of the range in the
// companion file at path that holds the address; the empty string when the file is missing, is
// not a companion file or holds no such range. Reads a bounded number of bytes whatever the file
// holds: the header, one range record per bisection step, and the two strings.
std::string Ipv6LocationBytes(text::TextView path, const Ipv6Address& address);

// Whether the file at path opens and its header is that of a companion file whose range records
// all lie inside it.
bool IsIpv6DatabaseFile(text::TextView path);

}  // namespace location
