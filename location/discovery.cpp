// Discovery of the database file: beside the program, the messenger's directory, the bundled file.
#include "location/discovery.h"

#include "location/registry_readers.h"
#include "platform/files.h"

namespace location {

text::Text DatabasePath = u"qqwry.dat";

bool IsOrdinaryFile(text::TextView path) { return !platform::OrdinaryFileName(path).empty(); }

namespace {

// The place appended to the directory with the platform's separator. Each leading ".." takes
// the directory's last component off instead of standing in the path: the program's directory is
// the resolved one, so this names the same file and reads plainly.
text::Text Join(text::TextView directory, text::TextView place) {
  const text::TextView separator = platform::DirectorySeparator();
  text::Text path(directory);
  const std::vector<text::Text> parts = text::Split(place, u"/");
  std::size_t k = 0;
  for (; k < parts.size() && parts[k] == u".."; ++k) {
    const std::size_t cut = path.rfind(separator);
    if (cut == text::Text::npos || cut == 0) break;  // nothing to take off: ".." stays
    path.resize(cut);
  }
  for (; k < parts.size(); ++k) {
    path += separator;
    path += parts[k];
  }
  return path;
}

}  // namespace

const std::vector<text::Text>& BundledDatabasePlaces() {
  static const std::vector<text::Text> places = [] {
    std::vector<text::Text> list{text::Text(kBundledDatabaseName)};
    // Set by the build where the program is installed apart from its data (empty on Windows,
    // where the zip holds both in one directory).
    const text::Text installed = text::FromAscii(INSTALLED_DATA_DIRECTORY);
    if (!installed.empty()) list.push_back(installed + u"/" + text::Text(kBundledDatabaseName));
    return list;
  }();
  return places;
}

void DiscoverDatabasePath() { DiscoverDatabasePath(platform::SystemRegistry()); }

void DiscoverDatabasePath(platform::RegistryFunctions& registry) {
  DiscoverDatabasePath(registry, platform::ProgramDirectory());
}

void DiscoverDatabasePath(platform::RegistryFunctions& registry,
                          text::TextView programDirectory) {
  DiscoverDatabasePath(registry, programDirectory, IsOrdinaryFile, BundledDatabasePlaces());
}

void DiscoverDatabasePath(platform::RegistryFunctions& registry, text::TextView programDirectory,
                          const OrdinaryFileTest& isOrdinaryFile,
                          const std::vector<text::Text>& bundledPlaces) {
  const text::Text beside = Join(programDirectory, u"qqwry.dat");
  if (isOrdinaryFile(beside)) {
    DatabasePath = beside;
    return;
  }
  // No separator goes in between: the stored directory is expected to end with one.
  const RegistryValue install = ReadRegistryValue(registry, platform::kHkeyLocalMachine,
                                                  u"SOFTWARE\\TENCENT\\QQ", u"Install");
  DatabasePath = RegistryValueText(install) + u"qqwry.dat";
  if (isOrdinaryFile(DatabasePath)) return;
  // A user's own file at any of the places above wins; the bundled one only fills the gap.
  for (const text::Text& place : bundledPlaces) {
    const text::Text bundled = Join(programDirectory, place);
    if (isOrdinaryFile(bundled)) {
      DatabasePath = bundled;
      return;
    }
  }
}

}  // namespace location
