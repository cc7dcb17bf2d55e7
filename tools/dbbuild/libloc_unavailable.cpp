// The world database's converter where the build has no libloc (the Windows cross build).
#include "tools/dbbuild/libloc_conversion.h"

namespace dbbuild {
namespace {

bool Unavailable(std::string* error) {
  *error = "this qqwry-build was built without libloc; build it on Linux with libloc-dev";
  return false;
}

}  // namespace

bool DescribeLibloc(const LiblocOptions&, LiblocSource*, std::string* error) {
  return Unavailable(error);
}

bool ConvertLibloc(const LiblocOptions&, LiblocConversion*, std::string* error) {
  return Unavailable(error);
}

bool ReadLibloc(const LiblocOptions&, LiblocSource*, std::vector<SourceNetwork>*, WorldNames*,
                std::string* error) {
  return Unavailable(error);
}

}  // namespace dbbuild
