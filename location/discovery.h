// Where the location database file is: decided once at start-up.
#pragma once

#include "platform/registry.h"
#include "text/text.h"

namespace location {

// The path of the location database file; "qqwry.dat" until discovery finds better.
extern text::Text DatabasePath;

// Beside the program first, else the directory that the messenger's registry value names.
void DiscoverDatabasePath();
void DiscoverDatabasePath(platform::RegistryFunctions& registry);
// The same with the program's directory given, so that tests need not write beside the program.
void DiscoverDatabasePath(platform::RegistryFunctions& registry, text::TextView programDirectory);

}  // namespace location
