// Hand-laid database images and temporary files, for layouts and faults the builder never makes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"

namespace testing_support {

// An IPv4 address from its four parts, as the database and the builder hold it.
constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

// A fresh private directory under the system's temporary directory, removed with its contents.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to name inside the directory; returns the file's path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// A database file laid out byte by byte: the header is reserved at offset 0 and filled by Index.
class RawDatabase {
 public:
  RawDatabase() : bytes_(8, '\0') {}

  std::uint32_t Here() const { return static_cast<std::uint32_t>(bytes_.size()); }
  RawDatabase& Byte(unsigned char value);
  RawDatabase& Number(std::uint32_t value, int width);
  // The bytes and their NUL.
  RawDatabase& String(const std::string& value);
  // The bytes alone.
  RawDatabase& Bytes(const std::string& value);
  // Overwrites width bytes at offset with a little-endian number.
  void Patch(std::uint32_t offset, std::uint32_t value, int width);
  // Appends index records (start address, data record offset) and points the header at them.
  void Index(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& records);

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace testing_support
