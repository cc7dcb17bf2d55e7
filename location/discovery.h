// Where the location database file is: decided once at start-up.
#pragma once

#include <functional>
#include <vector>

#include "platform/registry.h"
#include "text/text.h"

namespace location {

// The path of the location database file; "qqwry.dat" until discovery finds better.
extern text::Text DatabasePath;

// The file name of the world database that comes with the program.
inline constexpr text::TextView kBundledDatabaseName = u"qqwry-world.dat";

// Whether a path names an ordinary file; IsOrdinaryFile by default.
using OrdinaryFileTest = std::function<bool(text::TextView path)>;
// The default file test, through platform::OrdinaryFileName.
bool IsOrdinaryFile(text::TextView path);

// Where the bundled world database may lie, relative to the program's directory, '/'-separated
// and in the order they are tried: beside the program (the Windows zip, the build tree), then,
// where the build installs one, the installed layout's data directory.
const std::vector<text::Text>& BundledDatabasePlaces();

// Beside the program first, else the directory that the messenger's registry value names. When
// no file is at either, the bundled world database at the first of its places that holds one;
// without that too, the messenger's candidate stands (the relative "qqwry.dat" when the registry
// names nothing), as the lookups look for it again every time.
void DiscoverDatabasePath();
void DiscoverDatabasePath(platform::RegistryFunctions& registry);
// The same with the program's directory given, so that tests need not write beside the program.
void DiscoverDatabasePath(platform::RegistryFunctions& registry, text::TextView programDirectory);
// Everything given: the file test and the bundled database's places as well.
void DiscoverDatabasePath(platform::RegistryFunctions& registry, text::TextView programDirectory,
                          const OrdinaryFileTest& isOrdinaryFile,
                          const std::vector<text::Text>& bundledPlaces);

}  // namespace location
