// Discovery of the database files: the user's qqwry.dat, the user's MaxMind DB, the bundled file.
#include "location/discovery.h"

#include <memory>
#include <string>
#include <utility>

#include "location/world_store.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/registry_readers.h"
#include "platform/user_language.h"

namespace location {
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

// A directory to look in: a path, or the starting directory, where a file goes by its bare name
// (resolved against the directory current when it is opened).
struct Folder {
  text::Text path;
  bool starting = false;
  text::Text File(text::TextView name) const { return starting ? text::Text(name) : Join(path, name); }
  std::vector<text::Text> Names() const { return platform::FileNamesIn(starting ? u"." : text::TextView(path)); }
};

// The directory part of a path ("" for a bare name: the starting directory).
Folder FolderOf(const text::Text& path) {
  const text::Text separators = u"/" + text::Text(platform::DirectorySeparator());
  const std::size_t cut = path.find_last_of(separators);
  if (cut == text::Text::npos) return {{}, true};
  return {path.substr(0, cut), false};
}

// The candidates looked at so far, so that a file met again through another path is skipped,
// and the files passed over, each named once.
class Candidates {
 public:
  explicit Candidates(std::vector<text::Text>* passedOver) : passedOver_(passedOver) {}

  // What a file is looked at as: a file may be looked at again as another kind.
  enum class As { kQqwry, kCity, kAsn };

  // Whether the path leads to a file already looked at as that kind; records it otherwise.
  bool Seen(const text::Text& path, As kind) {
    for (const auto& [earlier, earlierKind] : looked_) {
      if (earlierKind == kind && (earlier == path || platform::SameFile(earlier, path))) return true;
    }
    looked_.emplace_back(path, kind);
    return false;
  }

  // Named once, however often it was met.
  void PassOver(const text::Text& path) {
    for (const text::Text& named : *passedOver_) {
      if (named == path || platform::SameFile(named, path)) return;
    }
    passedOver_->push_back(path);
  }

  // The MaxMind DB file of the kind at path; none when nothing usable is there.
  std::unique_ptr<MaxMindFile> MaxMind(const text::Text& path, MaxMindFile::Kind kind,
                                       const std::vector<std::string>& languages) {
    if (path.empty() || Seen(path, kind == MaxMindFile::Kind::kCity ? As::kCity : As::kAsn)) {
      return nullptr;
    }
    std::unique_ptr<MaxMindFile> file;
    const MaxMindFile::Status status = MaxMindFile::Open(path, kind, languages, &file);
    if (status == MaxMindFile::Status::kForeign) PassOver(path);
    return file;
  }

 private:
  std::vector<std::pair<text::Text, As>> looked_;
  std::vector<text::Text>* passedOver_;
};

// The messenger's directory as its registry value gives it; the empty text when it names none.
text::Text MessengerDirectory(platform::RegistryFunctions* registry) {
  if (registry == nullptr) return {};
  return platform::RegistryValueText(platform::ReadRegistryValue(
      *registry, platform::kHkeyLocalMachine, u"SOFTWARE\\TENCENT\\QQ", u"Install"));
}

// Step 1: the user's qqwry.dat.
text::Text UserQqwry(const DiscoveryInputs& inputs, Candidates* candidates) {
  const auto usable = [&](const text::Text& path) {
    if (candidates->Seen(path, Candidates::As::kQqwry) || platform::OrdinaryFileName(path).empty()) {
      return false;
    }
    if (IsDatabaseFile(path)) return true;
    candidates->PassOver(path);
    return false;
  };
  const text::Text besideProgram = Join(inputs.programDirectory, kQqwryName);
  if (usable(besideProgram)) return besideProgram;
  // No separator goes in between: the stored directory is expected to end with one. A registry
  // that names nothing leaves the bare name: the starting directory's file.
  const text::Text messengerOrStartingDirectory = MessengerDirectory(inputs.registry) + text::Text(kQqwryName);
  usable(messengerOrStartingDirectory);  // named when damaged; the lookups test it every time
  return messengerOrStartingDirectory;
}

// Step 2: the user's own City file, in the places and by the names it may have.
std::unique_ptr<MaxMindFile> UserCityFile(const DiscoveryInputs& inputs,
                                          const std::vector<std::string>& languages,
                                          Candidates* candidates) {
  constexpr MaxMindFile::Kind kCity = MaxMindFile::Kind::kCity;
  if (auto file = candidates->MaxMind(inputs.mmdb, kCity, languages)) return file;
  std::vector<Folder> folders{{inputs.programDirectory, false}, {{}, true}};
  for (const text::Text& shared : inputs.sharedFolders) folders.push_back({shared, false});
  for (const Folder& folder : folders) {
    for (const text::TextView name : kCityNames) {
      if (auto file = candidates->MaxMind(folder.File(name), kCity, languages)) return file;
    }
    // The newest of the dated files: the last by name.
    const std::vector<text::Text> names = folder.Names();
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      if (name->starts_with(kDatedCityPrefix) && name->ends_with(kMaxMindSuffix)) {
        if (auto file = candidates->MaxMind(folder.File(*name), kCity, languages)) return file;
      }
    }
  }
  return nullptr;
}

// Step 3: the bundled world file.
std::unique_ptr<MaxMindFile> BundledWorldFile(const DiscoveryInputs& inputs,
                                              const std::vector<std::string>& languages,
                                              Candidates* candidates) {
  for (const text::Text& place : inputs.bundledPlaces) {
    const text::Text path = Join(inputs.programDirectory, place);
    if (auto file = candidates->MaxMind(path, MaxMindFile::Kind::kCity, languages)) return file;
  }
  return nullptr;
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

DiscoveryInputs SystemDiscoveryInputs(text::Text mmdb, text::Text asnMmdb) {
  DiscoveryInputs inputs;
  inputs.registry = &platform::SystemRegistry();
  inputs.programDirectory = platform::ProgramDirectory();
  inputs.sharedFolders = platform::SharedLocationFolders();
  inputs.bundledPlaces = BundledPlaces(kBundledWorldName);
  inputs.mmdb = std::move(mmdb);
  inputs.asnMmdb = std::move(asnMmdb);
  inputs.language = platform::UserLanguage();
  return inputs;
}

Discovery DiscoverDatabases(const DiscoveryInputs& inputs) {
  Discovery found;
  Candidates candidates(&found.passedOver);
  const std::vector<std::string> languages = NameLanguages(inputs.language);
  found.databases.qqwry = UserQqwry(inputs, &candidates);
  std::unique_ptr<MaxMindFile> city = UserCityFile(inputs, languages, &candidates);
  std::unique_ptr<MaxMindFile> asn =
      candidates.MaxMind(inputs.asnMmdb, MaxMindFile::Kind::kAsn, languages);
  if (city && !asn) {
    asn = candidates.MaxMind(FolderOf(city->Path()).File(kAsnName), MaxMindFile::Kind::kAsn,
                             languages);
  }
  if (!city) city = BundledWorldFile(inputs, languages, &candidates);
  if (city || asn) found.databases.world = std::make_shared<WorldStore>(std::move(city), std::move(asn));
  return found;
}

text::Text PassedOverMessage(const std::vector<text::Text>& passedOver) {
  if (passedOver.empty()) return {};
  text::Text message = u"Not a location database of this program's format, so left unused:";
  for (const text::Text& path : passedOver) message += u"\n" + path;
  return message;
}

}  // namespace location
