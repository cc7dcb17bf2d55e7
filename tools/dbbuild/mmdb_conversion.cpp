// The world database from MaxMind DB files: the sources read once, the precision chosen, the
// ranges for the database's writer.
#include "tools/dbbuild/mmdb_conversion.h"

#include "tools/dbbuild/mmdb_precision.h"
#include "tools/dbbuild/mmdb_sources.h"
#include "tools/dbbuild/world_names.h"

namespace dbbuild {

bool DescribeMmdb(const std::string& path, mmdb::Metadata* info, std::string* error) {
  mmdb::File file;
  if (!file.Open(path, "", error)) return false;
  *info = file.Info();
  return true;
}

bool ConvertMmdb(const MmdbOptions& options, MmdbConversion* conversion, std::string* error) {
  PlaceTexts texts;
  if (!texts.Prepare(options.names, &conversion->charset, error)) return false;
  std::vector<Range> special;
  if (!SpecialRanges(texts.encode, &special, error)) return false;

  CitySource city;
  if (!ReadCitySource(options.city, options.names.language, &city, error)) return false;
  conversion->cityType = city.type;
  conversion->cityBuilt = city.built;
  conversion->cityNetworks = city.ranges.size();
  AsSource as;
  if (!ReadAsSource(options.asn, city, &as, error)) return false;
  conversion->asnSource = as.type;
  conversion->asnBuilt = as.built;
  conversion->asRanges = as.ranges.size();
  return ChoosePrecision(city, as, texts, special, options.limit, conversion, error);
}

}  // namespace dbbuild
