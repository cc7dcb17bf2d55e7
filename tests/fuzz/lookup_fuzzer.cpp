// Fuzzes the lookups: arbitrary bytes as the database files and arbitrary address texts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "location/location.h"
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

  const text::Text databaseFile = text::FromAscii(path);
  const text::Text location = location::LookupLocation({databaseFile, nullptr}, address);
  // Nothing from beyond the strings: never a NUL, and never longer than two whole strings.
  if (location.find(u'\0') != text::Text::npos || location.size() > 2 * 1024) std::abort();
  return 0;
}
