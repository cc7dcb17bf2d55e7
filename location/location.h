// The location database reader: a dotted IPv4 text to its location text.
#pragma once

#include <cstddef>

#include "text/text.h"

namespace location {

// The publisher's marker that lookups remove from the joined location text (set by the build).
extern const text::TextView PublisherMarker;

// The country text followed by the area text of the range that holds the address, read from the
// file that DatabasePath names; the empty text when there is none.
text::Text LookupLocation(const text::Text& address);

// The little-endian value of the bytes.
double BytesToNumber(const unsigned char* bytes, std::size_t count);

}  // namespace location
