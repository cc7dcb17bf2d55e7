// Discovery of the database file: beside the program, else in the messenger's install directory.
#include "location/discovery.h"

#include "location/registry_readers.h"
#include "platform/files.h"

namespace location {

text::Text DatabasePath = u"qqwry.dat";

void DiscoverDatabasePath() { DiscoverDatabasePath(platform::SystemRegistry()); }

void DiscoverDatabasePath(platform::RegistryFunctions& registry) {
  DiscoverDatabasePath(registry, platform::ProgramDirectory());
}

void DiscoverDatabasePath(platform::RegistryFunctions& registry,
                          text::TextView programDirectory) {
  text::Text beside(programDirectory);
  beside += platform::DirectorySeparator();
  beside += u"qqwry.dat";
  if (!platform::OrdinaryFileName(beside).empty()) {
    DatabasePath = beside;
    return;
  }
  // No separator goes in between: the stored directory is expected to end with one.
  const RegistryValue install = ReadRegistryValue(registry, platform::kHkeyLocalMachine,
                                                  u"SOFTWARE\\TENCENT\\QQ", u"Install");
  DatabasePath = RegistryValueText(install) + u"qqwry.dat";
}

}  // namespace location
