// The world store: MaxMind DB files in the GeoIP2 City and ASN schemas, open for a run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "location/ipv6_address.h"
#include "model/place.h"
#include "text/text.h"

namespace location {

// One MaxMind DB file, mapped while the object lives.
class MaxMindFile {
 public:
  // What a file has to hold to be used: a City file places addresses (its records carry a
  // country, a city or a location), an ASN file names their autonomous systems.
  enum class Kind { kCity, kAsn };
  // What the path turned out to be: nothing there, a usable file of the kind, or a file that does
  // not open as a MaxMind DB or lacks the fields of its kind (passed over and named to the user).
  enum class Status { kMissing, kOpened, kForeign };

  // Opens the file at path; *file holds it when the status is kOpened. languages: the name
  // languages in the order the user wants them (see NameLanguages).
  static Status Open(text::TextView path, Kind kind, const std::vector<std::string>& languages,
                     std::unique_ptr<MaxMindFile>* file);
  ~MaxMindFile();
  MaxMindFile(const MaxMindFile&) = delete;
  MaxMindFile& operator=(const MaxMindFile&) = delete;

  const text::Text& Path() const;
  Kind FileKind() const;
  // Whether the file's records carry the AS fields beside the place (the bundled file's do).
  bool HoldsSystems() const;
  // Fills in what the file's record for the address holds; false when it has none. ipv4: the
  // address is the IPv4 address in the last 4 bytes.
  bool Find(const Ipv6Address& address, bool ipv4, model::Place* place) const;
  // Whether the path now leads to another file, or to the same one changed, than was opened.
  bool Replaced() const;

 private:
  friend class WorldStore;  // opens a replaced file again as this one was opened
  struct State;
  explicit MaxMindFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// "zh_CN.UTF-8" or "zh-CN" -> "zh-CN", "zh", "en": the keys the names maps of the GeoIP2 schema use,
// the user's language first and English last.
std::vector<std::string> NameLanguages(text::TextView userLanguage);

// The City file, and the ASN file that names the systems where the City file's records do not.
class WorldStore {
 public:
  WorldStore(std::unique_ptr<MaxMindFile> city, std::unique_ptr<MaxMindFile> asn);

  // The place the files give the address; none where neither knows it.
  std::optional<model::Place> Find(const Ipv6Address& address, bool ipv4) const;
  // Opens again each file that was replaced since it was opened (an updater renames the new file
  // over the old one); a replacement that does not open as a file of its kind leaves the old one.
  void TakeUpReplacedFiles();

  const MaxMindFile* City() const { return city_.get(); }
  const MaxMindFile* Asn() const { return asn_.get(); }

 private:
  std::unique_ptr<MaxMindFile> city_;
  std::unique_ptr<MaxMindFile> asn_;
};

}  // namespace location
