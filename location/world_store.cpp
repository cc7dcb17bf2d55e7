// The world store over libmaxminddb: one mapped file per kind, records read field by field.
#include "location/world_store.h"

#include <maxminddb.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file_identity.h"
#include "platform/file_names.h"
#include "platform/files.h"

namespace location {
namespace {

// A schema check needs a few records; a tree walk to them stops after this many nodes, so that
// a damaged tree cannot keep discovery busy.
constexpr int kNodesToProbe = 4096;
constexpr int kRecordsToProbe = 8;

bool Value(MMDB_entry_s entry, const char* const* path, MMDB_entry_data_s* data) {
  return MMDB_aget_value(&entry, data, path) == MMDB_SUCCESS && data->has_data;
}

// A name as text; it ends at a NUL, which the list box and the clipboard would take as its end.
text::Text Utf8Text(const MMDB_entry_data_s& data) {
  if (data.type != MMDB_DATA_TYPE_UTF8_STRING) return {};
  const std::string_view bytes(data.utf8_string, data.data_size);
  return text::FromUtf8(bytes.substr(0, bytes.find('\0')));
}

// The map at the end of the path as an entry of its own, so that its keys are found from there
// without walking the path again for every language.
bool Map(MMDB_entry_s entry, const char* const* path, MMDB_entry_s* map) {
  MMDB_entry_data_s data{};
  if (!Value(entry, path, &data) || data.type != MMDB_DATA_TYPE_MAP) return false;
  *map = MMDB_entry_s{entry.mmdb, data.offset};
  return true;
}

// The name in the first of the languages that the names map at the path holds.
text::Text Name(MMDB_entry_s entry, const char* const* path,
                const std::vector<std::string>& languages) {
  MMDB_entry_s names{};
  if (!Map(entry, path, &names)) return {};
  for (const std::string& language : languages) {
    const char* key[] = {language.c_str(), nullptr};
    MMDB_entry_data_s data{};
    if (Value(names, key, &data)) {
      text::Text name = Utf8Text(data);
      if (!name.empty()) return name;
    }
  }
  return {};
}

std::optional<double> Number(MMDB_entry_s entry, const char* const* path) {
  MMDB_entry_data_s data{};
  if (!Value(entry, path, &data)) return std::nullopt;
  switch (data.type) {
    case MMDB_DATA_TYPE_DOUBLE: return data.double_value;
    case MMDB_DATA_TYPE_FLOAT: return data.float_value;
    case MMDB_DATA_TYPE_UINT16: return data.uint16;
    case MMDB_DATA_TYPE_UINT32: return data.uint32;
    case MMDB_DATA_TYPE_INT32: return data.int32;
    case MMDB_DATA_TYPE_UINT64: return static_cast<double>(data.uint64);
    default: return std::nullopt;
  }
}

// Whether the record has the key, with a value of the type.
bool Has(MMDB_entry_s entry, const char* key, std::uint32_t type) {
  const char* path[] = {key, nullptr};
  MMDB_entry_data_s data{};
  return Value(entry, path, &data) && data.type == type;
}

// Whether a record carries the fields of the kind: a City record a country, a registered
// country, a city or a location, each a map; an ASN record an AS number.
bool RecordOfKind(MMDB_entry_s entry, MaxMindFile::Kind kind) {
  if (kind == MaxMindFile::Kind::kAsn) {
    return Has(entry, "autonomous_system_number", MMDB_DATA_TYPE_UINT32) ||
           Has(entry, "autonomous_system_number", MMDB_DATA_TYPE_UINT16) ||
           Has(entry, "autonomous_system_number", MMDB_DATA_TYPE_UINT64);
  }
  for (const char* key : {"country", "registered_country", "city", "location"}) {
    if (Has(entry, key, MMDB_DATA_TYPE_MAP)) return true;
  }
  return false;
}

// Walks the search tree from its root, depth first, to the first few records that hold data, and
// says whether any of them is of the kind; a file whose records all lack its fields is another
// schema (a DB-IP lite file's flat records, an ASN file offered as a City file).
bool OfKind(MMDB_s* mmdb, MaxMindFile::Kind kind) {
  std::vector<std::uint32_t> pending{0};
  int nodes = 0;
  int records = 0;
  while (!pending.empty() && nodes < kNodesToProbe && records < kRecordsToProbe) {
    const std::uint32_t node = pending.back();
    pending.pop_back();
    ++nodes;
    MMDB_search_node_s read{};
    if (MMDB_read_node(mmdb, node, &read) != MMDB_SUCCESS) return false;
    // Right first onto the stack, so that the left (lower) half is walked first.
    const struct {
      std::uint64_t record;
      std::uint8_t type;
      MMDB_entry_s entry;
    } sides[] = {{read.right_record, read.right_record_type, read.right_record_entry},
                 {read.left_record, read.left_record_type, read.left_record_entry}};
    for (const auto& side : sides) {
      if (side.type == MMDB_RECORD_TYPE_SEARCH_NODE) {
        pending.push_back(static_cast<std::uint32_t>(side.record));
      } else if (side.type == MMDB_RECORD_TYPE_DATA) {
        ++records;
        if (RecordOfKind(side.entry, kind)) return true;
      } else if (side.type == MMDB_RECORD_TYPE_INVALID) {
        return false;
      }
    }
  }
  return false;
}

// The user's languages that the file names, in the user's order; all of them when the file's
// metadata lists none.
std::vector<std::string> LanguagesOfFile(const MMDB_s& mmdb,
                                         const std::vector<std::string>& wanted) {
  const auto& listed = mmdb.metadata.languages;
  if (listed.count == 0) return wanted;
  std::vector<std::string> languages;
  for (const std::string& language : wanted) {
    for (std::size_t k = 0; k < listed.count; ++k) {
      if (listed.names[k] != nullptr && language == listed.names[k]) {
        languages.push_back(language);
        break;
      }
    }
  }
  return languages;
}

}  // namespace

struct MaxMindFile::State {
  text::Text path;
  Kind kind = Kind::kCity;
  std::vector<std::string> wanted;     // the user's languages
  std::vector<std::string> languages;  // those of them the file names
  std::optional<platform::FileIdentity> identity;
  bool systems = false;
  MMDB_s mmdb{};
  bool open = false;
  ~State() {
    if (open) MMDB_close(&mmdb);
  }
};

MaxMindFile::MaxMindFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
MaxMindFile::~MaxMindFile() = default;

MaxMindFile::Status MaxMindFile::Open(text::TextView path, Kind kind,
                                      const std::vector<std::string>& languages,
                                      std::unique_ptr<MaxMindFile>* file) {
  auto state = std::make_unique<State>();
  state->path = text::Text(path);
  state->kind = kind;
  state->wanted = languages;
  // Taken before the file is opened: should it be replaced in between, the next check sees a
  // change and opens it again, rather than keeping a stale file for good.
  state->identity = platform::IdentifyFile(path);
  if (!state->identity) return Status::kMissing;
  const std::string name = platform::TextToLibraryFileName(path);
  if (name.empty() || name.find('\0') != std::string::npos) return Status::kMissing;
  if (MMDB_open(name.c_str(), MMDB_MODE_MMAP, &state->mmdb) != MMDB_SUCCESS) {
    // A directory or an unreadable file is not there for this program; anything else that
    // exists but does not open is some other file.
    return platform::OrdinaryFileName(path).empty() ? Status::kMissing : Status::kForeign;
  }
  state->open = true;
  if (!OfKind(&state->mmdb, kind)) return Status::kForeign;
  state->languages = LanguagesOfFile(state->mmdb, languages);
  state->systems = kind == Kind::kAsn || OfKind(&state->mmdb, Kind::kAsn);
  file->reset(new MaxMindFile(std::move(state)));
  return Status::kOpened;
}

const text::Text& MaxMindFile::Path() const { return state_->path; }
MaxMindFile::Kind MaxMindFile::FileKind() const { return state_->kind; }
bool MaxMindFile::HoldsSystems() const { return state_->systems; }

bool MaxMindFile::Replaced() const { return platform::IdentifyFile(state_->path) != state_->identity; }

bool MaxMindFile::Find(const Ipv6Address& address, bool ipv4, model::Place* place) const {
  MMDB_s* mmdb = &state_->mmdb;
  int error = MMDB_SUCCESS;
  MMDB_lookup_result_s found{};
  if (ipv4) {
    sockaddr_in socket{};
    socket.sin_family = AF_INET;
    std::memcpy(&socket.sin_addr, address.data() + 12, 4);
    found = MMDB_lookup_sockaddr(mmdb, reinterpret_cast<const sockaddr*>(&socket), &error);
  } else {
    sockaddr_in6 socket{};
    socket.sin6_family = AF_INET6;
    std::memcpy(&socket.sin6_addr, address.data(), 16);
    found = MMDB_lookup_sockaddr(mmdb, reinterpret_cast<const sockaddr*>(&socket), &error);
  }
  if (error != MMDB_SUCCESS || !found.found_entry) return false;
  const MMDB_entry_s entry = found.entry;
  if (!RecordOfKind(entry, state_->kind) && !(state_->systems && RecordOfKind(entry, Kind::kAsn))) {
    return false;
  }
  if (state_->kind == Kind::kCity) {
    const std::vector<std::string>& languages = state_->languages;
    static const char* const kCity[] = {"city", "names", nullptr};
    static const char* const kState[] = {"subdivisions", "0", "names", nullptr};
    static const char* const kCountry[] = {"country", "names", nullptr};
    static const char* const kCountryCode[] = {"country", "iso_code", nullptr};
    static const char* const kRegistered[] = {"registered_country", "names", nullptr};
    static const char* const kRegisteredCode[] = {"registered_country", "iso_code", nullptr};
    static const char* const kLatitude[] = {"location", "latitude", nullptr};
    static const char* const kLongitude[] = {"location", "longitude", nullptr};
    place->city = Name(entry, kCity, languages);
    place->state = Name(entry, kState, languages);
    MMDB_entry_data_s data{};
    const bool placed = Has(entry, "country", MMDB_DATA_TYPE_MAP);
    // Where the data place the address in no country, the country it is registered in stands in.
    place->countryCode = Value(entry, placed ? kCountryCode : kRegisteredCode, &data)
                             ? Utf8Text(data)
                             : text::Text();
    place->country = Name(entry, placed ? kCountry : kRegistered, languages);
    const std::optional<double> latitude = Number(entry, kLatitude);
    const std::optional<double> longitude = Number(entry, kLongitude);
    if (latitude && longitude && *latitude >= -90 && *latitude <= 90 && *longitude >= -180 &&
        *longitude <= 180) {
      place->coordinates = model::Coordinates{*latitude, *longitude};
    }
  }
  if (state_->systems) {
    static const char* const kNumber[] = {"autonomous_system_number", nullptr};
    static const char* const kOrganisation[] = {"autonomous_system_organization", nullptr};
    const std::optional<double> number = Number(entry, kNumber);
    if (number && *number >= 1 && *number <= 4294967295.0) {
      place->asNumber = static_cast<std::uint32_t>(*number);
      MMDB_entry_data_s data{};
      place->asOrganisation = Value(entry, kOrganisation, &data) ? Utf8Text(data) : text::Text();
    }
  }
  return true;
}

std::vector<std::string> NameLanguages(text::TextView userLanguage) {
  std::string tag;
  for (const char16_t c : userLanguage.substr(0, userLanguage.find_first_of(u".@"))) {
    if (c > 0x7F) return {"en"};
    tag += c == u'_' ? '-' : static_cast<char>(c);
  }
  std::vector<std::string> languages;
  // GeoIP2 keys Chinese and Brazilian Portuguese by region ("zh-CN", "pt-BR"), every other
  // language by its base alone; both are tried.
  const std::string base = tag.substr(0, tag.find('-'));
  if (!tag.empty() && tag != "en") languages.push_back(tag);
  if (!base.empty() && base != tag && base != "en") languages.push_back(base);
  languages.push_back("en");
  return languages;
}

WorldStore::WorldStore(std::unique_ptr<MaxMindFile> city, std::unique_ptr<MaxMindFile> asn)
    : city_(std::move(city)), asn_(std::move(asn)) {}

std::optional<model::Place> WorldStore::Find(const Ipv6Address& address, bool ipv4) const {
  model::Place place;
  bool found = city_ && city_->Find(address, ipv4, &place);
  if (asn_) {
    model::Place system;
    if (asn_->Find(address, ipv4, &system)) {
      place.asNumber = system.asNumber;
      place.asOrganisation = system.asOrganisation;
      found = true;
    }
  }
  if (!found) return std::nullopt;
  return place;
}

void WorldStore::TakeUpReplacedFiles() {
  for (std::unique_ptr<MaxMindFile>* file : {&city_, &asn_}) {
    if (!*file || !(*file)->Replaced()) continue;
    std::unique_ptr<MaxMindFile> renewed;
    if (MaxMindFile::Open((*file)->Path(), (*file)->FileKind(), (*file)->state_->wanted,
                          &renewed) == MaxMindFile::Status::kOpened) {
      *file = std::move(renewed);
    }
  }
}

}  // namespace location
