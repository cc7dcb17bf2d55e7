// The location database reader: a dotted IPv4 text to its location text.
#pragma once

#include <cstddef>
#include <optional>

#include "model/place.h"

#include "text/text.h"

namespace location {

// The publisher's marker that lookups remove from the joined location text (set by the build).
extern const text::TextView PublisherMarker;

// The files that the lookups read, as discovery settles them at start-up: the IPv4 database and
// the IPv6 companion file. An empty path names no file.
struct DatabasePaths {
  text::Text ipv4;
  text::Text ipv6;
};

// The country text followed by the area text of the range that holds the address, read from the
// IPv4 database; the empty text when there is none. An address text with a colon is an IPv6 one:
// an IPv4-mapped address is looked up as its dotted IPv4 address, any other in the companion.
text::Text LookupLocation(const DatabasePaths& databases, const text::Text& address);

// The structured place of the address (IPv4 or IPv6 text) from the world store, for what is drawn
// and checked; none for special-purpose addresses and where the data knows nothing.
std::optional<model::Place> LookupPlace(const DatabasePaths& databases, const text::Text& address);

// Whether the file at path opens and its header and the index records at its two ends lie within
// it as the format lays them out; a file this says no to cannot be a database.
bool IsDatabaseFile(text::TextView path);

// The little-endian value of the bytes.
double BytesToNumber(const unsigned char* bytes, std::size_t count);

}  // namespace location
