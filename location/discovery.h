// Where the location database files are: decided once at start-up.
#pragma once

#include <functional>
#include <vector>

#include "location/location.h"
#include "platform/registry.h"
#include "text/text.h"

namespace location {

// The names of one kind of database file: the user's own and the one that comes with the program.
struct DatabaseNames {
  text::TextView file;
  text::TextView bundled;
  // Whether the files hold IPv6 ranges (the companion's format) rather than IPv4 ones.
  bool ipv6 = false;
};
inline constexpr DatabaseNames kIpv4Names{u"qqwry.dat", u"qqwry-world.dat", false};
inline constexpr DatabaseNames kIpv6Names{u"qqwry6.dat", u"qqwry6-world.dat", true};

// Whether a path names an ordinary file; IsOrdinaryFile by default.
using OrdinaryFileTest = std::function<bool(text::TextView path)>;
// The default file test, through platform::OrdinaryFileName.
bool IsOrdinaryFile(text::TextView path);

// What a candidate path holds: nothing usable, a database of the kind looked for, or a file that
// is not one (empty, cut short, of another format): that one is passed over and named to the user.
enum class Candidate { kMissing, kDatabase, kForeign };
using CandidateTest = std::function<Candidate(text::TextView path, const DatabaseNames& names)>;
// The default: an ordinary file whose header and index fit the format the names stand for.
Candidate TestCandidate(text::TextView path, const DatabaseNames& names);

// Where the bundled world database may lie, relative to the program's directory, '/'-separated
// and in the order they are tried: beside the program (the Windows zip, the build tree), then,
// where the build installs one, the installed layout's data directory.
const std::vector<text::Text>& BundledDatabasePlaces();
// The same places for the bundled file of that name.
std::vector<text::Text> BundledPlaces(text::TextView bundledName);

// Beside the program first, else the directory that the messenger's registry value names. When
// no database is at either, the bundled world database at the first of its places that holds one;
// without that too, the messenger's candidate stands (the relative name when the registry names
// nothing), as the lookups look for it again every time. A file at any place that is not a
// database of the kind is passed over and added to *passedOver, when that is given.
// messengerDirectory gives the registry's text; it is asked at most once, and only when the file
// is not beside the program.
text::Text DiscoverDatabaseFile(const DatabaseNames& names,
                                const std::function<text::Text()>& messengerDirectory,
                                text::TextView programDirectory, const CandidateTest& test,
                                const std::vector<text::Text>& bundledPlaces,
                                std::vector<text::Text>* passedOver);

// What discovery settles for a run: the two files, and those passed over, in the order met.
struct Discovery {
  DatabasePaths paths;
  std::vector<text::Text> passedOver;
};

// Both files of a run, the registry read at most once.
Discovery DiscoverDatabases();
Discovery DiscoverDatabases(platform::RegistryFunctions& registry, text::TextView programDirectory,
                            const CandidateTest& test = TestCandidate);

// The IPv4 database's path alone; files found foreign are passed over silently.
text::Text DiscoverDatabasePath();
text::Text DiscoverDatabasePath(platform::RegistryFunctions& registry);
// The same with the program's directory given, so that tests need not write beside the program.
text::Text DiscoverDatabasePath(platform::RegistryFunctions& registry,
                                text::TextView programDirectory);
// Everything given: the file test, which alone decides (contents are not looked at), and the
// bundled database's places as well.
text::Text DiscoverDatabasePath(platform::RegistryFunctions& registry,
                                text::TextView programDirectory,
                                const OrdinaryFileTest& isOrdinaryFile,
                                const std::vector<text::Text>& bundledPlaces);

// The message that names the files passed over, for the user; empty when there are none.
text::Text PassedOverMessage(const std::vector<text::Text>& passedOver);

}  // namespace location
