// Where the location database files are: decided once at start-up, in one order.
#pragma once

#include <vector>

#include "location/location.h"
#include "platform/registry.h"
#include "text/text.h"

namespace location {

// The user's own database of the original format, looked for by this name.
inline constexpr text::TextView kQqwryName = u"qqwry.dat";
// The user's own City files, in the order they are tried in each place; a DB-IP file's name goes
// on with its month ("dbip-city-lite-2026-06.mmdb"): the newest by name is tried.
inline constexpr text::TextView kCityNames[] = {u"GeoLite2-City.mmdb", u"GeoIP2-City.mmdb"};
inline constexpr text::TextView kDatedCityPrefix = u"dbip-city-lite";
inline constexpr text::TextView kMaxMindSuffix = u".mmdb";
// The AS file looked for beside the user's City file.
inline constexpr text::TextView kAsnName = u"GeoLite2-ASN.mmdb";
// The world file that comes with the program.
inline constexpr text::TextView kBundledWorldName = u"tracert-location-world.mmdb";

// What discovery looks at. SystemDiscoveryInputs gives the program's own; tests give theirs.
struct DiscoveryInputs {
  platform::RegistryFunctions* registry = nullptr;  // read at most once; none: nothing there
  text::Text programDirectory;                      // as platform::ProgramDirectory gives it
  // Folders that hold MaxMind DB files for every program (geoipupdate's on Linux).
  std::vector<text::Text> sharedFolders;
  // Where the bundled world file may lie, relative to the program's directory ('/'-separated).
  std::vector<text::Text> bundledPlaces;
  text::Text mmdb;     // a City file the user names (the terminal's --mmdb); empty: none
  text::Text asnMmdb;  // an ASN file the user names (--asn-mmdb); empty: none
  text::Text language; // the user's language, for the names the files hold
};

// The system's registry, the program's directory, the shared folders and bundled places, the
// user's language; mmdb and asnMmdb as given.
DiscoveryInputs SystemDiscoveryInputs(text::Text mmdb = {}, text::Text asnMmdb = {});

// Where the bundled file of that name may lie, in the order they are tried: beside the program
// (the Windows zip, the build tree), then, where the build installs one, the installed layout's
// data directory.
std::vector<text::Text> BundledPlaces(text::TextView bundledName);

// What discovery settles for a run: the files, and those passed over, each named once.
struct Discovery {
  Databases databases;
  std::vector<text::Text> passedOver;
};

// The one way to the files:
//  1. the user's qqwry.dat: beside the program; else in the directory that the messenger's
//     registry value names; else, when the registry names none, in the starting directory (the
//     relative name, resolved at every lookup against the directory current then). The path
//     stands even when no file is there: lookups look for it again every time;
//  2. the user's own City file: the one named by mmdb; else beside the program, in the starting
//     directory, in each shared folder, each of the City names in turn; with the ASN file named
//     by asnMmdb, else the one beside that City file;
//  3. the bundled world file, at the first of its places that holds one (with the ASN file named
//     by asnMmdb, if any).
// A file at any of those places that is not a database of its kind, or lacks the fields its
// kind needs, is passed over and added to passedOver; one file met through two paths (the
// program started in its own directory) is looked at and named once.
Discovery DiscoverDatabases(const DiscoveryInputs& inputs);

// The message that names the files passed over, for the user; empty when there are none.
text::Text PassedOverMessage(const std::vector<text::Text>& passedOver);

}  // namespace location
