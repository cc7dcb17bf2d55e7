// The MaxMind DB converter where the build has no libmaxminddb (the Windows cross build).
#include "tools/dbbuild/mmdb_conversion.h"
#include "tools/dbbuild/world_mmdb.h"

namespace dbbuild {

// Fails each of the converter's entry points with one message. ConvertMmdb sets *error and returns
// false, and the other four functions forward to it with empty options and a null result, which it
// can take because it reads neither. Results are left untouched, and error must not be null.
bool ConvertMmdb(const MmdbOptions&, MmdbConversion*, std::string* error) {
  *error = "this qqwry-build was built without libmaxminddb; build it on Linux with "
           "libmaxminddb-dev";
  return false;
}

bool ConvertMmdbIpv6(const MmdbOptions&, MmdbIpv6Conversion*, std::string* error) {
  return ConvertMmdb({}, nullptr, error);
}

bool DescribeMmdb(const std::string&, mmdb::Metadata*, std::string* error) {
  return ConvertMmdb({}, nullptr, error);
}

bool WriteWorldMmdb(const WorldOptions&, const std::string&, WorldSummary*, std::string* error) {
  return ConvertMmdb({}, nullptr, error);
}

bool WriteWorldMmdb(const std::vector<WorldPlace>&, const std::vector<WorldRange>&,
                    const std::unordered_map<std::uint32_t, std::string>&, const std::string&,
                    std::int64_t, const NameSources&, const std::string&, WorldSummary*,
                    std::string* error) {
  return ConvertMmdb({}, nullptr, error);
}

}  // namespace dbbuild
