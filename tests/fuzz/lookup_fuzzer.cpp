// Fuzzes the lookups: arbitrary bytes as the qqwry.dat and MaxMind DB files, arbitrary address texts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "location/location.h"
#include "location/world_store.h"
#include "tests/fuzz/lookup_fuzz_input.h"
#include "text/text.h"

namespace {

// A private file for the database, made once per fuzzing process.
const std::string& DatabaseFile() {
  static const std::string path = [] {
    char directory[] = "/tmp/lookup-fuzz-XXXXXX";
    if (mkdtemp(directory) == nullptr) std::abort();
    const std::string file = std::string(directory) + "/qqwry.dat";
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& path = DatabaseFile();
  std::size_t used = 1;
  text::Text address;
  if (data[0] & fuzz_input::kTextAddress) {
    const std::size_t length = std::min<std::size_t>(data[0] & 31u, size - 1);
    address = text::FromUtf8(std::string(reinterpret_cast<const char*>(data + 1), length));
    used += length;
  } else if (data[0] & fuzz_input::kIpv6Address) {
    if (size < 17) return 0;
    std::string hex;
    for (int group = 0; group < 8; ++group) {
      char part[6];
      std::snprintf(part, sizeof part, group ? ":%x" : "%x", data[1 + 2 * group] << 8 | data[2 + 2 * group]);
      hex += part;
    }
    address = text::FromAscii(hex);
    used += 16;
  } else {
    if (size < 5) return 0;
    address = text::FromAscii(std::to_string(data[1]) + "." + std::to_string(data[2]) + "." +
                              std::to_string(data[3]) + "." + std::to_string(data[4]));
    used += 4;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data + used, 1, size - used, file);
  std::fclose(file);

  // The file is the user's qqwry.dat and, where it opens as one, the world store's City file (and
  // its ASN file): each reader meets the other's files as well as its own.
  const text::Text databaseFile = text::FromAscii(path);
  location::Databases databases{databaseFile, nullptr};
  std::unique_ptr<location::MaxMindFile> city;
  std::unique_ptr<location::MaxMindFile> asn;
  location::MaxMindFile::Open(databaseFile, location::MaxMindFile::Kind::kCity, {"zh-CN", "en"}, &city);
  location::MaxMindFile::Open(databaseFile, location::MaxMindFile::Kind::kAsn, {"en"}, &asn);
  if (city || asn) databases.world = std::make_shared<location::WorldStore>(std::move(city), std::move(asn));
  const text::Text location = location::LookupLocation(databases, address);
  // Never a NUL, from either reader.
  if (location.find(u'\0') != text::Text::npos) std::abort();
  const std::optional<model::Place> place = location::LookupPlace(databases, address);
  if (place && place->coordinates &&
      (!(std::abs(place->coordinates->latitude) <= 90) ||
       !(std::abs(place->coordinates->longitude) <= 180))) {
    std::abort();
  }
  // Without the world store only the qqwry.dat reader answers, within its limits.
  const text::Text alone = location::LookupLocation({databaseFile, nullptr}, address);
  if (alone.find(u'\0') != text::Text::npos || alone.size() > 2 * 1024) std::abort();
  return 0;
}
