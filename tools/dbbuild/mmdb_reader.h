// MaxMind DB files read through libmaxminddb: the networks of either family with their records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbbuild::mmdb {

// An address of either family: IPv4 in the low 32 bits of low, IPv6 as its two halves.
struct Address {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::uint32_t V4() const { return static_cast<std::uint32_t>(low); }
  bool operator==(const Address&) const = default;
};

enum class Family { kIPv4, kIPv6 };

// What one data record of the file says, as far as a location needs it; texts in UTF-8, empty
// where the record has none. Read from either schema: the flat one (country_code, state1, city)
// or the nested one (country.iso_code, subdivisions[0].names, city.names), and from AS records
// (autonomous_system_number, autonomous_system_organization).
struct Record {
  std::string country;  // ISO 3166-1 alpha-2 code, "US"
  std::string state;    // the first subdivision, "California"
  std::string city;     // "Mountain View"
  std::uint32_t asn = 0;
  std::string organisation;  // of the AS, "Google LLC"
  // The coordinates: the flat schema's latitude and longitude, the nested one's location map.
  bool located = false;
  double latitude = 0;
  double longitude = 0;
};

// One range of addresses sharing one record: neighbouring networks of the tree with the same
// record come as one range. record indexes File::Records().
struct Network {
  Address first;
  Address last;
  std::uint32_t record;
};

// What the file says of itself.
struct Metadata {
  std::string databaseType;  // "DBIP-City-Lite", "GeoLite2-City", "GeoLite2-ASN"...
  std::string description;   // the English description, else the first
  std::int64_t buildEpoch = 0;  // seconds since 1970-01-01 UTC
  int ipVersion = 0;            // 4: IPv4 only; 6: both families
  std::vector<std::string> languages;  // of the names maps
  std::uint64_t nodeCount = 0;
  int recordSize = 0;                  // bits
};

// An open MaxMind DB file.
class File {
 public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens and maps the file. language ("zh_CN", "de", "pt_BR", or empty for English) chooses the
  // names of the nested schema: that language's where a record has it, else English. False,
  // with the reason in *error, for a file libmaxminddb refuses.
  bool Open(const std::string& path, const std::string& language, std::string* error);

  const Metadata& Info() const;

  // Calls visit for the ranges of the family in address order, each once. Empty parts of the
  // tree are left out. IPv4 comes from an IPv4 file's tree or an IPv6 file's ::/96; IPv6 leaves
  // out that subtree and the aliases that lead back into it (::ffff:0:0/96, 2002::/16), so that
  // no IPv4 network is reported twice. False, with the reason, for a tree that leads outside the
  // file.
  bool Networks(Family family, const std::function<void(const Network&)>& visit,
                std::string* error);

  // The records that Networks has named so far, by index; each distinct record of the file is
  // decoded once.
  const std::vector<Record>& Records() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dbbuild::mmdb
