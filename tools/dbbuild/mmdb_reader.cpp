// MaxMind DB files: the search tree walked node by node, each distinct record decoded once.
#include "tools/dbbuild/mmdb_reader.h"

#include <maxminddb.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace dbbuild::mmdb {
namespace {

using Bits = unsigned __int128;

// A string value as UTF-8; empty for any other value.
std::string Utf8(const MMDB_entry_data_s& data) {
  // The library's strings point into the mapped file and have no NUL at their end, so data_size
  // sets the length. The copy stays valid after the file is closed.
  if (!data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING) return {};
  return std::string(data.utf8_string, data.data_size);
}

// The value at the path (NUL-terminated list of keys and array indexes as text).
bool Lookup(MMDB_entry_s entry, const char* const* path, MMDB_entry_data_s* data) {
  // A path that leads nowhere in the record and a value that cannot be decoded both give false, so
  // callers treat either as absent.
  return MMDB_aget_value(&entry, data, path) == MMDB_SUCCESS && data->has_data;
}

// The keys are copied because MMDB_aget_value needs a null pointer after the last one, which an
// initializer list does not carry.
std::string Text(MMDB_entry_s entry, std::initializer_list<const char*> keys) {
  std::vector<const char*> path(keys);
  path.push_back(nullptr);
  MMDB_entry_data_s data{};
  return Lookup(entry, path.data(), &data) ? Utf8(data) : std::string();
}

// A names map ("city", "names") in the first of the languages it holds.
std::string Name(MMDB_entry_s entry, std::vector<const char*> path,
                 const std::vector<std::string>& languages) {
  // With {"city", "names"} the path grows to four entries: index 2 takes each language in turn and
  // index 3 stays null as the terminator.
  path.push_back(nullptr);  // the language's place
  path.push_back(nullptr);
  for (const std::string& language : languages) {
    path[path.size() - 2] = language.c_str();
    MMDB_entry_data_s data{};
    if (Lookup(entry, path.data(), &data)) {
      std::string name = Utf8(data);
      // A name that is empty or not a string counts as missing, so the next language gets its
      // turn.
      if (!name.empty()) return name;
    }
  }
  return {};
}

// A float or double at the path; false where there is none.
bool Real(MMDB_entry_s entry, std::initializer_list<const char*> keys, double* value) {
  std::vector<const char*> path(keys);
  path.push_back(nullptr);
  MMDB_entry_data_s data{};
  if (!Lookup(entry, path.data(), &data)) return false;
  if (data.type == MMDB_DATA_TYPE_DOUBLE) {
    *value = data.double_value;
  } else if (data.type == MMDB_DATA_TYPE_FLOAT) {
    // The double nearest the float's shortest decimal (39.9236, not 39.92359924316406): the
    // same float again for every reader, and the figure the source meant for a reader that
    // prints doubles, as the route's documents do.
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, data.float_value);
    if (std::from_chars(digits, written.ptr, *value).ec != std::errc()) *value = data.float_value;
  } else {
    return false;
  }
  return true;
}

// Zero stands for no number: an absent key, another type, a negative value or one beyond 32 bits
// all end there. 4294967296 gives 0 instead of being cut to its low bits.
std::uint32_t Number(MMDB_entry_s entry, const char* key) {
  const char* path[] = {key, nullptr};
  MMDB_entry_data_s data{};
  if (!Lookup(entry, path, &data)) return 0;
  switch (data.type) {
    case MMDB_DATA_TYPE_UINT16: return data.uint16;
    case MMDB_DATA_TYPE_UINT32: return data.uint32;
    case MMDB_DATA_TYPE_INT32: return data.int32 > 0 ? static_cast<std::uint32_t>(data.int32) : 0;
    case MMDB_DATA_TYPE_UINT64:
      return data.uint64 <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(data.uint64) : 0;
    default: return 0;
  }
}

// "zh_CN.UTF-8" -> "zh-CN", "zh", "en": the keys the nested schema's names maps use.
std::vector<std::string> NameLanguages(const std::string& language) {
  // Encoding and modifier are cut off first: "de_DE@euro" becomes "de_DE", then "de-DE", and the
  // list is "de-DE", "de", "en".
  std::string tag = language.substr(0, language.find_first_of(".@"));
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  std::vector<std::string> languages;
  if (!tag.empty()) languages.push_back(tag);
  const std::string base = tag.substr(0, tag.find('-'));
  if (!base.empty() && base != tag) languages.push_back(base);
  // English closes the list exactly once: "en_US" gives "en-US", "en", while an empty language
  // gives "en" alone.
  if (base != "en") languages.push_back("en");
  return languages;
}

}  // namespace

struct File::State {
  MMDB_s db{};
  bool open = false;
  Metadata info;
  std::vector<std::string> languages;
  std::vector<Record> records;
  std::unordered_map<std::uint32_t, std::uint32_t> recordAt;  // data offset -> record index

  // Only a database that MMDB_open accepted may be closed, hence the flag, which Open sets after
  // success.
  ~State() {
    if (open) MMDB_close(&db);
  }

  std::uint32_t RecordOf(MMDB_entry_s entry) {
    const auto [found, added] =
        recordAt.emplace(entry.offset, static_cast<std::uint32_t>(records.size()));
    if (!added) return found->second;
    Record record;
    MMDB_entry_data_s data{};
    const char* flatCity[] = {"city", nullptr};
    if (Lookup(entry, flatCity, &data) && data.type == MMDB_DATA_TYPE_UTF8_STRING) {
      // The flat schema: texts at the top.
      record.city = Utf8(data);
      record.country = Text(entry, {"country_code"});
      record.state = Text(entry, {"state1"});
      record.located = Real(entry, {"latitude"}, &record.latitude) &&
                       Real(entry, {"longitude"}, &record.longitude);
    } else {
      record.city = Name(entry, {"city", "names"}, languages);
      record.state = Name(entry, {"subdivisions", "0", "names"}, languages);
      record.country = Text(entry, {"country", "iso_code"});
      // A network the source places in no country still has the country it is registered in.
      if (record.country.empty()) record.country = Text(entry, {"registered_country", "iso_code"});
      if (record.country.empty()) record.country = Text(entry, {"country_code"});
      record.located = Real(entry, {"location", "latitude"}, &record.latitude) &&
                       Real(entry, {"location", "longitude"}, &record.longitude);
    }
    record.asn = Number(entry, "autonomous_system_number");
    record.organisation = Text(entry, {"autonomous_system_organization"});
    records.push_back(std::move(record));
    return found->second;
  }
};

File::File() : state_(std::make_unique<State>()) {}
File::~File() = default;

bool File::Open(const std::string& path, const std::string& language, std::string* error) {
  state_ = std::make_unique<State>();
  // libmaxminddb does not keep the system's reason; asking first gives it.
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &state_->db);
  if (status != MMDB_SUCCESS) {
    *error = "cannot read " + path + ": " + MMDB_strerror(status);
    return false;
  }
  state_->open = true;
  const MMDB_metadata_s& metadata = state_->db.metadata;
  Metadata& info = state_->info;
  info.databaseType = metadata.database_type ? metadata.database_type : "";
  info.buildEpoch = static_cast<std::int64_t>(metadata.build_epoch);
  info.ipVersion = metadata.ip_version;
  info.nodeCount = metadata.node_count;
  info.recordSize = metadata.record_size;
  for (std::size_t k = 0; k < metadata.languages.count; ++k) {
    if (metadata.languages.names[k]) info.languages.push_back(metadata.languages.names[k]);
  }
  for (std::size_t k = 0; k < metadata.description.count; ++k) {
    const MMDB_description_s* description = metadata.description.descriptions[k];
    if (!description || !description->description) continue;
    const bool english = description->language && std::string(description->language) == "en";
    if (info.description.empty() || english) info.description = description->description;
  }
  state_->languages = NameLanguages(language);
  return true;
}

const Metadata& File::Info() const { return state_->info; }

const std::vector<Record>& File::Records() const { return state_->records; }

// Walks the tree depth first and hands visit joined ranges. Each range's record is already in
// Records() when visit runs, but later records may move that vector, so callers should keep the
// index, not a reference. Indexes stay valid across calls for both families. Damage may be found
// after some ranges have been visited.
bool File::Networks(Family family, const std::function<void(const Network&)>& visit,
                    std::string* error) {
  MMDB_s& db = state_->db;
  const std::uint32_t nodes = db.metadata.node_count;
  const auto damaged = [&] {
    *error = "the file's search tree is damaged";
    return false;
  };
  const int treeBits = db.metadata.ip_version == 6 ? 128 : 32;
  if (family == Family::kIPv6 && treeBits != 128) return true;
  const int bits = family == Family::kIPv4 ? 32 : 128;

  // Where IPv4 lives in an IPv6 tree: 96 zero bits down. A record met on the way holds all of it.
  std::uint32_t start = 0;
  std::uint8_t startType = MMDB_RECORD_TYPE_SEARCH_NODE;
  MMDB_entry_s startEntry{};
  std::uint32_t ipv4Node = nodes;  // none
  if (treeBits == 128) {
    std::uint32_t node = 0;
    std::uint8_t type = MMDB_RECORD_TYPE_SEARCH_NODE;
    MMDB_entry_s entry{};
    // The walk ends early at a record or an empty branch. Still being at a search node afterwards
    // means that all 96 bits were followed, and that node is the root of IPv4.
    for (int depth = 0; depth < 96 && type == MMDB_RECORD_TYPE_SEARCH_NODE; ++depth) {
      MMDB_search_node_s read{};
      if (MMDB_read_node(&db, node, &read) != MMDB_SUCCESS) return damaged();
      node = static_cast<std::uint32_t>(read.left_record);
      type = read.left_record_type;
      entry = read.left_record_entry;
    }
    if (type == MMDB_RECORD_TYPE_SEARCH_NODE) ipv4Node = node;
    if (family == Family::kIPv4) {
      start = node;
      startType = type;
      startEntry = entry;
    }
  }

  bool pending = false;
  Network range{};
  const auto emit = [&](const Bits& first, const Bits& last, MMDB_entry_s entry) {
    const std::uint32_t record = state_->RecordOf(entry);
    const Address from{static_cast<std::uint64_t>(first >> 64), static_cast<std::uint64_t>(first)};
    const Address to{static_cast<std::uint64_t>(last >> 64), static_cast<std::uint64_t>(last)};
    if (pending && record == range.record) {
      const Bits end = (Bits{range.last.high} << 64) | range.last.low;
      if (end + 1 == first) {
        range.last = to;
        return;
      }
    }
    if (pending) visit(range);
    range = {from, to, record};
    pending = true;
  };
  const Bits all = bits == 128 ? ~Bits{0} : (Bits{1} << 32) - 1;

  if (startType == MMDB_RECORD_TYPE_DATA) {
    emit(0, all, startEntry);
  } else if (startType == MMDB_RECORD_TYPE_SEARCH_NODE && start < nodes) {
    // A node to read, or a record the tree reached (leaf), with the depth bits that lead to it.
    struct Step {
      std::uint32_t node;
      int depth;
      Bits prefix;
      bool leaf;
      MMDB_entry_s entry;
    };
    std::vector<Step> stack{{start, 0, 0, false, {}}};
    while (!stack.empty()) {
      const Step step = stack.back();
      stack.pop_back();
      if (step.leaf) {
        const int shift = bits - step.depth;
        const Bits first = shift == 128 ? 0 : step.prefix << shift;
        const Bits size = shift == 128 ? ~Bits{0} : (Bits{1} << shift) - 1;
        emit(first, first | size, step.entry);
        continue;
      }
      // The depth test also ends the walk in a tree whose nodes form a loop, since no path may be
      // longer than an address.
      if (step.depth >= bits || step.node >= nodes) return damaged();
      MMDB_search_node_s read{};
      if (MMDB_read_node(&db, step.node, &read) != MMDB_SUCCESS) return damaged();
      // The right branch is stacked first so that the left one, lower addresses, comes out first.
      const std::uint64_t next[] = {read.right_record, read.left_record};
      const std::uint8_t types[] = {read.right_record_type, read.left_record_type};
      const MMDB_entry_s entries[] = {read.right_record_entry, read.left_record_entry};
      for (int side = 0; side < 2; ++side) {
        const Bits prefix = (step.prefix << 1) | (side == 0 ? 1 : 0);
        const int depth = step.depth + 1;
        if (types[side] == MMDB_RECORD_TYPE_INVALID) return damaged();
        if (types[side] == MMDB_RECORD_TYPE_EMPTY) continue;
        if (family == Family::kIPv6 && depth == 96 && prefix == 0) continue;  // IPv4's subtree
        if (types[side] == MMDB_RECORD_TYPE_DATA) {
          // A leaf is stacked, not emitted at once: a right-hand leaf has to wait until everything
          // under its left neighbour has come out, or the order and the joining in emit would
          // break.
          stack.push_back({nodes, depth, prefix, true, entries[side]});
        } else if (family == Family::kIPv6 && next[side] == ipv4Node) {
          // Recognised by node number, as an alias points at the very node that the 96 zero bits
          // led to.
          continue;  // an alias of IPv4's subtree
        } else {
          stack.push_back({static_cast<std::uint32_t>(next[side]), depth, prefix, false, {}});
        }
      }
    }
  }
  // The last range has no successor to push it out.
  if (pending) visit(range);
  return true;
}

}  // namespace dbbuild::mmdb
