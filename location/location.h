// The location lookups: an address text to its location text and to its structured place.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "model/place.h"

#include "text/text.h"

namespace location {

// The publisher's marker that lookups remove from the joined location text (set by the build).
extern const text::TextView PublisherMarker;

class WorldStore;

// The files that the lookups read, as discovery settles them at start-up.
struct Databases {
  // The user's qqwry.dat, looked for again at every lookup (it may come and go while the program
  // runs); empty: none is looked for.
  text::Text qqwry;
  // The MaxMind DB files (a City file and an ASN file, or the bundled world file), open for the
  // run; none: no world store.
  std::shared_ptr<WorldStore> world;
};

// The location text of the address. A dotted IPv4 address is read from the user's qqwry.dat
// alone wherever that file is (the country text followed by the area text of its range, the
// empty text when it has none); otherwise, and for IPv6 addresses, the world store's text
// ("City, State, Country AS15169 Organisation"), or the name of the special-purpose range that
// holds the address. An IPv4-mapped IPv6 address is looked up as its dotted IPv4 address.
text::Text LookupLocation(const Databases& databases, const text::Text& address);

// The structured place of the address (IPv4 or IPv6 text) from the world store, for what is drawn
// and checked; none for special-purpose addresses and where the data knows nothing.
std::optional<model::Place> LookupPlace(const Databases& databases, const text::Text& address);

// The location text the world store gives a place: "City, State, Country", a level left out where
// the data name none or repeat the coarser name, "Unknown country" for a place in none, then
// " AS<number> <organisation>" where the AS is known.
text::Text WorldLocationText(const model::Place& place);

// Opens again the world store's files that were replaced since they were opened; called as a trace
// starts, so that a file an updater replaced is read from the next trace on.
void TakeUpReplacedFiles(const Databases& databases);

// Whether the file at path opens and its header and the index records at its two ends lie within
// it as the qqwry.dat format lays them out; a file this says no to cannot be one.
bool IsDatabaseFile(text::TextView path);

// The little-endian value of the bytes.
double BytesToNumber(const unsigned char* bytes, std::size_t count);

}  // namespace location
