// The world database from a libloc database, read through libloc; names from iso-codes.
#include "tools/dbbuild/libloc_conversion.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fstream>
#include <optional>
#include <utility>

#include "tools/dbbuild/world_names.h"
#include "tools/dbbuild/world_ranges.h"

// Only libloc.h says extern "C" itself. The file layout's structures are private to libloc; the
// header's is read here to check a file before libloc maps it.
extern "C" {
#define LIBLOC_PRIVATE
#include <libloc/format.h>
#undef LIBLOC_PRIVATE
#include <libloc/as.h>
#include <libloc/country.h>
#include <libloc/database.h>
#include <libloc/libloc.h>
#include <libloc/network.h>
}

namespace dbbuild {
namespace {


struct CtxUnref {
  void operator()(loc_ctx* ctx) const { loc_unref(ctx); }
};
struct DatabaseUnref {
  void operator()(loc_database* db) const { loc_database_unref(db); }
};
struct EnumeratorUnref {
  void operator()(loc_database_enumerator* e) const { loc_database_enumerator_unref(e); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Enumerator = std::unique_ptr<loc_database_enumerator, EnumeratorUnref>;

// libloc reports its own failures on standard error; ours say more, so its are left out.
void Quiet(loc_ctx*, int, const char*, int, const char*, const char*, va_list) {}

// Whether the file's header is a libloc database's and its sections lie within the file. libloc
// maps the sections as the header places them and reads them without checking, so a file cut
// short (a download broken off) would crash it.
bool CheckLayout(std::FILE* file, const std::string& path, std::string* error) {
  const auto damaged = [&] {
    *error = path + " is no libloc database, or a damaged one";
    return false;
  };
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return damaged();
  const auto size = static_cast<std::uint64_t>(info.st_size);
  unsigned char bytes[sizeof(loc_database_magic) + sizeof(loc_database_header_v1)];
  if (size < sizeof bytes || std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
    return damaged();
  }
  std::rewind(file);
  const auto* magic = reinterpret_cast<const loc_database_magic*>(bytes);
  if (std::memcmp(magic->magic, LOC_DATABASE_MAGIC, sizeof magic->magic) != 0) return damaged();
  if (magic->version != LOC_DATABASE_VERSION_1) {
    *error = path + " is a libloc database of version " + std::to_string(magic->version) +
             ", which this converter does not know";
    return false;
  }
  const unsigned char* header = bytes + sizeof(loc_database_magic);
  // Numbers in the file are big-endian.
  const auto number = [&](std::size_t at) {
    return std::uint64_t{header[at]} << 24 | std::uint64_t{header[at + 1]} << 16 |
           std::uint64_t{header[at + 2]} << 8 | header[at + 3];
  };
  const std::pair<std::size_t, std::size_t> sections[] = {
      {offsetof(loc_database_header_v1, as_offset), offsetof(loc_database_header_v1, as_length)},
      {offsetof(loc_database_header_v1, network_data_offset),
       offsetof(loc_database_header_v1, network_data_length)},
      {offsetof(loc_database_header_v1, network_tree_offset),
       offsetof(loc_database_header_v1, network_tree_length)},
      {offsetof(loc_database_header_v1, countries_offset),
       offsetof(loc_database_header_v1, countries_length)},
      {offsetof(loc_database_header_v1, pool_offset),
       offsetof(loc_database_header_v1, pool_length)},
  };
  for (const auto& [offset, length] : sections) {
    if (number(offset) + number(length) > size) return damaged();
  }
  return true;
}

// An open libloc database and what it says of itself.
class Source {
 public:
  bool Open(const std::string& path, std::string* error) {
    info_.path = path;
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) {
      *error = "cannot open the libloc database " + path + ": " + std::strerror(errno);
      return false;
    }
    if (!CheckLayout(file_.get(), path, error)) return false;
    loc_ctx* ctx = nullptr;
    if (loc_new(&ctx) != 0) {
      *error = "libloc cannot start";
      return false;
    }
    ctx_.reset(ctx);
    loc_set_log_fn(ctx, Quiet);
    loc_database* db = nullptr;
    if (loc_database_new(ctx, &db, file_.get()) != 0 || !db) {
      *error = path + " is no libloc database, or a damaged one";
      return false;
    }
    db_.reset(db);
    info_.createdAt = static_cast<std::int64_t>(loc_database_created_at(db));
    info_.vendor = Text(loc_database_get_vendor(db));
    info_.description = Text(loc_database_get_description(db));
    info_.license = Text(loc_database_get_license(db));
    return true;
  }

  const LiblocSource& Info() const { return info_; }

  // The names of the autonomous systems and, for codes beyond ISO 3166-1, of the countries.
  bool Names(WorldNames* names, std::string* error) {
    Enumerator systems = Enumerate(LOC_DB_ENUMERATE_ASES, error);
    if (!systems) return false;
    for (;;) {
      loc_as* system = nullptr;
      if (loc_database_enumerator_next_as(systems.get(), &system) != 0) return Damaged(error);
      if (!system) break;
      names->systems.emplace(loc_as_get_number(system), Text(loc_as_get_name(system)));
      loc_as_unref(system);
    }
    Enumerator countries = Enumerate(LOC_DB_ENUMERATE_COUNTRIES, error);
    if (!countries) return false;
    for (;;) {
      loc_country* country = nullptr;
      if (loc_database_enumerator_next_country(countries.get(), &country) != 0) {
        return Damaged(error);
      }
      if (!country) break;
      names->countries.emplace(Text(loc_country_get_code(country)),
                               Text(loc_country_get_name(country)));
      loc_country_unref(country);
    }
    return true;
  }

  // Every IPv4 network as the database stores it, nested ones included. libloc can flatten them
  // itself, but takes over 15 s for the full database where Flatten takes a fraction of one.
  bool Networks(std::vector<SourceNetwork>* networks, std::string* error) {
    Enumerator all = Enumerate(LOC_DB_ENUMERATE_NETWORKS, error);
    if (!all) return false;
    if (loc_database_enumerator_set_family(all.get(), AF_INET) != 0) return Damaged(error);
    for (;;) {
      loc_network* network = nullptr;
      if (loc_database_enumerator_next_network(all.get(), &network) != 0) return Damaged(error);
      if (!network) break;
      if (loc_network_address_family(network) == AF_INET) {
        SourceNetwork entry{V4(loc_network_get_first_address(network)),
                            V4(loc_network_get_last_address(network))};
        const char* code = loc_network_get_country_code(network);
        if (code) std::string_view(code).copy(entry.country, sizeof entry.country - 1);
        entry.asn = loc_network_get_asn(network);
        entry.anycast = loc_network_has_flag(network, LOC_NETWORK_FLAG_ANYCAST);
        entry.satellite = loc_network_has_flag(network, LOC_NETWORK_FLAG_SATELLITE_PROVIDER);
        entry.anonymousProxy = loc_network_has_flag(network, LOC_NETWORK_FLAG_ANONYMOUS_PROXY);
        networks->push_back(std::move(entry));
      }
      loc_network_unref(network);
    }
    return true;
  }

 private:
  static std::string Text(const char* value) { return value ? value : ""; }

  // IPv4 addresses come as IPv4-mapped IPv6 addresses: the last four bytes.
  static std::uint32_t V4(const in6_addr* address) {
    const unsigned char* bytes = address->s6_addr;
    return std::uint32_t{bytes[12]} << 24 | std::uint32_t{bytes[13]} << 16 |
           std::uint32_t{bytes[14]} << 8 | bytes[15];
  }

  bool Damaged(std::string* error) const {
    *error = "cannot read " + info_.path + ": damaged, or of a format this libloc does not know";
    return false;
  }

  Enumerator Enumerate(loc_database_enumerator_mode mode, std::string* error) {
    loc_database_enumerator* e = nullptr;
    if (loc_database_enumerator_new(&e, db_.get(), mode, 0) != 0 || !e) {
      Damaged(error);
      return nullptr;
    }
    return Enumerator(e);
  }

  // Released in this order: the database before the context it was made in, the file last.
  std::unique_ptr<std::FILE, FileClose> file_;
  std::unique_ptr<loc_ctx, CtxUnref> ctx_;
  std::unique_ptr<loc_database, DatabaseUnref> db_;
  LiblocSource info_;
};

// The source the options name, or the newest default one, opened in source, which is not yet open.
bool OpenSource(const LiblocOptions& options, Source* source, std::string* error) {
  if (!options.input.empty()) return source->Open(options.input, error);
  // The newest so far is kept open rather than opened again. emplace destroys the one it
  // replaces, which releases its database before its context and file; a move assignment would not.
  std::optional<Source> best;
  std::string firstError;
  for (const std::string& path : options.defaultInputs) {
    if (!std::ifstream(path)) continue;
    Source candidate;
    std::string why;
    if (!candidate.Open(path, &why)) {
      if (firstError.empty()) firstError = why;
      continue;
    }
    if (!best || candidate.Info().createdAt > best->Info().createdAt) {
      best.emplace(std::move(candidate));
    }
  }
  if (!best) {
    if (!firstError.empty()) {
      *error = firstError;
    } else {
      std::string places;
      for (const std::string& path : options.defaultInputs) {
        places += (places.empty() ? "" : " or ") + path;
      }
      *error = "no libloc database at " + places +
               " (install the libloc-database package, or run \"location update\")";
    }
    return false;
  }
  *source = std::move(*best);
  return true;
}

}  // namespace

bool DescribeLibloc(const LiblocOptions& options, LiblocSource* source, std::string* error) {
  Source opened;
  if (!OpenSource(options, &opened, error)) return false;
  *source = opened.Info();
  return true;
}

bool ConvertLibloc(const LiblocOptions& options, LiblocConversion* conversion,
                   std::string* error) {
  // The names first: a language without translations fails before the long read.
  WorldNames names;
  Encoder encode;
  const NameSources sources{options.language, options.isoCodesJson, options.localeDirectory};
  if (!CountryNamesAndEncoder(sources, &names.countries, &encode, &conversion->charset, error)) {
    return false;
  }

  Source source;
  if (!OpenSource(options, &source, error)) return false;
  conversion->source = source.Info();
  // iso-codes' names come first; libloc's fill in the codes beyond ISO 3166-1 (XK, EU...).
  std::vector<SourceNetwork> networks;
  if (!source.Names(&names, error) || !source.Networks(&networks, error)) return false;
  conversion->networks = networks.size();

  std::vector<Range> special;
  if (!SpecialRanges(encode, &special, error)) return false;

  // One step a statement, so that each step's input is freed before the next: a full database
  // holds a million networks.
  std::vector<SourceNetwork> pieces = Flatten(std::move(networks));
  std::vector<Range> located = LocatedRanges(pieces, names, encode);
  std::vector<SourceNetwork>().swap(pieces);
  conversion->ranges = Overlay(located, special);
  std::vector<Range>().swap(located);
  MergeAdjacent(&conversion->ranges);
  return true;
}

}  // namespace dbbuild

namespace dbbuild {

bool ReadLibloc(const LiblocOptions& options, LiblocSource* source,
                std::vector<SourceNetwork>* pieces, WorldNames* names, std::string* error) {
  Source opened;
  if (!OpenSource(options, &opened, error)) return false;
  *source = opened.Info();
  std::vector<SourceNetwork> networks;
  if (!opened.Names(names, error) || !opened.Networks(&networks, error)) return false;
  *pieces = Flatten(std::move(networks));
  return true;
}

}  // namespace dbbuild
