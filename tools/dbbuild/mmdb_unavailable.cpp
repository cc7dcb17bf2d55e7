// The MaxMind DB converter where the build has no libmaxminddb (the Windows cross build).
#include "tools/dbbuild/mmdb_conversion.h"

namespace dbbuild {

bool ConvertMmdb(const MmdbOptions&, MmdbConversion*, std::string* error) {
  *error = "this qqwry-build was built without libmaxminddb; build it on Linux with "
           "libmaxminddb-dev";
  return false;
}

bool ConvertMmdbIpv6(const MmdbOptions&, MmdbIpv6Conversion*, std::string* error) {
  return ConvertMmdb({}, nullptr, error);
}

}  // namespace dbbuild
