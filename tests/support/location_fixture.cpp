// Temporary location database files for tests that need lookups to find something.
#include "tests/support/location_fixture.h"

#include <atomic>
#include <random>
#include <stdexcept>
#include <string>

#include "location/discovery.h"

namespace testing_support {

// Turns dotted addresses into numbers, and writes address ranges to a database file in a fresh
// directory. The directory lasts as long as the fixture object, whose destructor removes it with
// the file. A failure in either job is thrown, so a test does not go on with a bad address or an
// unwritten database.
std::uint32_t AddressNumber(std::string_view dotted) {
  std::uint32_t number = 0;
  std::uint32_t part = 0;
  int dots = 0;
  for (char c : dotted) {
    if (c == '.') {
      if (part > 255) break;
      number = number * 256 + part;
      part = 0;
      ++dots;
    } else if (c >= '0' && c <= '9') {
      part = part * 10 + static_cast<std::uint32_t>(c - '0');
      // Checking at each digit keeps part from overflowing on long input; the value over 255 is
      // then rejected after the loop.
      if (part > 255) break;
    } else {
      throw std::invalid_argument("not a dotted address: " + std::string(dotted));
    }
  }
  if (dots != 3 || part > 255) {
    throw std::invalid_argument("not a dotted address: " + std::string(dotted));
  }
  return number * 256 + part;
}

LocationDatabase::LocationDatabase(const std::vector<dbbuild::Range>& ranges) {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    directory_ = base / ("hop-location-" + std::to_string(seed()) + "-" +
                         std::to_string(counter++));
    if (std::filesystem::create_directory(directory_)) break;
    if (attempt == 100) throw std::runtime_error("no temporary directory for the database");
  }
  path_ = directory_ / "location.dat";
  std::string error;
  if (!dbbuild::WriteDatabase(path_.string(), ranges, &error)) {
    // The destructor does not run when the constructor throws, so the directory is removed here.
    std::filesystem::remove_all(directory_);
    throw std::runtime_error("cannot write the database fixture: " + error);
  }
}

LocationDatabase::~LocationDatabase() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

}  // namespace testing_support
