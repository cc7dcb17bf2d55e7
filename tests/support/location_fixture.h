// A location database written to a temporary file for a test, and the paths that name it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "location/location.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"

namespace testing_support {

// The address number of a dotted IPv4 text, for writing ranges (the text must be well formed).
std::uint32_t AddressNumber(std::string_view dotted);

// Writes the ranges into a fresh file in a private temporary directory; the destructor removes
// the directory.
class LocationDatabase {
 public:
  explicit LocationDatabase(const std::vector<dbbuild::Range>& ranges);
  ~LocationDatabase();
  LocationDatabase(const LocationDatabase&) = delete;
  LocationDatabase& operator=(const LocationDatabase&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The file as the lookups take it: the user's qqwry.dat, with no world store.
  location::Databases databases() const { return {path_.u16string(), nullptr}; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path path_;
};

}  // namespace testing_support
