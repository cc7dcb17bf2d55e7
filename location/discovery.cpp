// Discovery of the database files: beside the program, the messenger's directory, the bundled file.
#include "location/discovery.h"

#include "location/ipv6_lookup.h"
#include "location/location.h"
#include "platform/registry_readers.h"
#include "platform/files.h"

namespace location {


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

std::vector<text::Text> BundledPlaces(text::TextView bundledName) {
  std::vector<text::Text> list{text::Text(bundledName)};
  // Set by the build where the program is installed apart from its data (empty on Windows,
  // where the zip holds both in one directory).
  const text::Text installed = text::FromAscii(INSTALLED_DATA_DIRECTORY);
  if (!installed.empty()) list.push_back(installed + u"/" + text::Text(bundledName));
  return list;
}

const std::vector<text::Text>& BundledDatabasePlaces() {
  static const std::vector<text::Text> places = BundledPlaces(kIpv4Names.bundled);
  return places;
}

Candidate TestCandidate(text::TextView path, const DatabaseNames& names) {
  if (!IsOrdinaryFile(path)) return Candidate::kMissing;
  const bool database = names.ipv6 ? IsIpv6DatabaseFile(path) : IsDatabaseFile(path);
  return database ? Candidate::kDatabase : Candidate::kForeign;
}

text::Text DiscoverDatabaseFile(const DatabaseNames& names,
                                const std::function<text::Text()>& messengerDirectory,
                                text::TextView programDirectory, const CandidateTest& test,
                                const std::vector<text::Text>& bundledPlaces,
                                std::vector<text::Text>* passedOver) {
  const auto found = [&](const text::Text& path) {
    const Candidate candidate = test(path, names);
    if (candidate == Candidate::kForeign && passedOver != nullptr) passedOver->push_back(path);
    return candidate == Candidate::kDatabase;
  };
  const text::Text beside = Join(programDirectory, names.file);
  if (found(beside)) return beside;
  // No separator goes in between: the stored directory is expected to end with one.
  const text::Text messenger = messengerDirectory() + text::Text(names.file);
  if (found(messenger)) return messenger;
  // A user's own file at any of the places above wins; the bundled one only fills the gap.
  for (const text::Text& place : bundledPlaces) {
    const text::Text bundled = Join(programDirectory, place);
    if (found(bundled)) return bundled;
  }
  return messenger;
}

namespace {

// The messenger's directory as its registry value gives it, read on the first call only.
std::function<text::Text()> MessengerDirectory(platform::RegistryFunctions& registry) {
  return [&registry, read = false, directory = text::Text()]() mutable {
    if (!read) {
      directory = platform::RegistryValueText(platform::ReadRegistryValue(
          registry, platform::kHkeyLocalMachine, u"SOFTWARE\\TENCENT\\QQ", u"Install"));
      read = true;
    }
    return directory;
  };
}

}  // namespace

Discovery DiscoverDatabases() {
  return DiscoverDatabases(platform::SystemRegistry(), platform::ProgramDirectory());
}

Discovery DiscoverDatabases(platform::RegistryFunctions& registry, text::TextView programDirectory,
                            const CandidateTest& test) {
  Discovery found;
  const auto messenger = MessengerDirectory(registry);
  found.paths.ipv4 = DiscoverDatabaseFile(kIpv4Names, messenger, programDirectory, test,
                                          BundledDatabasePlaces(), &found.passedOver);
  found.paths.ipv6 = DiscoverDatabaseFile(kIpv6Names, messenger, programDirectory, test,
                                          BundledPlaces(kIpv6Names.bundled), &found.passedOver);
  return found;
}

text::Text DiscoverDatabasePath() { return DiscoverDatabasePath(platform::SystemRegistry()); }

text::Text DiscoverDatabasePath(platform::RegistryFunctions& registry) {
  return DiscoverDatabasePath(registry, platform::ProgramDirectory());
}

text::Text DiscoverDatabasePath(platform::RegistryFunctions& registry,
                                text::TextView programDirectory) {
  return DiscoverDatabaseFile(kIpv4Names, MessengerDirectory(registry), programDirectory,
                              TestCandidate, BundledDatabasePlaces(), nullptr);
}

text::Text DiscoverDatabasePath(platform::RegistryFunctions& registry,
                                text::TextView programDirectory,
                                const OrdinaryFileTest& isOrdinaryFile,
                                const std::vector<text::Text>& bundledPlaces) {
  const auto test = [&isOrdinaryFile](text::TextView path, const DatabaseNames&) {
    return isOrdinaryFile(path) ? Candidate::kDatabase : Candidate::kMissing;
  };
  return DiscoverDatabaseFile(kIpv4Names, MessengerDirectory(registry), programDirectory, test,
                              bundledPlaces, nullptr);
}

text::Text PassedOverMessage(const std::vector<text::Text>& passedOver) {
  if (passedOver.empty()) return {};
  text::Text message = u"Not a location database of this program's format, so left unused:";
  for (const text::Text& path : passedOver) message += u"\n" + path;
  return message;
}

}  // namespace location
