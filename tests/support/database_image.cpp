// Hand-laid database images and temporary files for the reader's tests.
#include "tests/support/database_image.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

#include "location/database_format.h"
#include "location/discovery.h"

namespace testing_support {

// Gives tests a scratch directory to write files into, and a byte buffer in which a database image
// grows piece by piece. The appending calls return the buffer itself so that they chain, and its
// length is the offset of whatever comes next. Index takes the offsets of data records, appends
// the index at the current end and then patches the header reserved at the front.
TempDirectory::TempDirectory() {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    path_ = base / ("location-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
    // False means that the name already exists, so the loop draws another; other errors throw from
    // here.
    if (std::filesystem::create_directory(path_)) return;
    if (attempt == 100) throw std::runtime_error("no temporary directory");
  }
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDirectory::Write(const std::string& name,
                                           const std::string& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a write error that shows only now is still caught by the
  // test below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

RawDatabase& RawDatabase::Byte(unsigned char value) {
  bytes_.push_back(static_cast<char>(value));
  return *this;
}

RawDatabase& RawDatabase::Number(std::uint32_t value, int width) {
  // Lowest byte first: 0x010203 with width 3 appends 03 02 01. The width must not exceed 4, the
  // bytes in value.
  for (int k = 0; k < width; ++k) bytes_.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  return *this;
}

RawDatabase& RawDatabase::String(const std::string& value) {
  bytes_ += value;
  bytes_.push_back('\0');
  return *this;
}

RawDatabase& RawDatabase::Bytes(const std::string& value) {
  bytes_ += value;
  return *this;
}

void RawDatabase::Patch(std::uint32_t offset, std::uint32_t value, int width) {
  for (int k = 0; k < width; ++k) {
    // at() throws past the end, so a patch can change laid bytes but never grow the image.
    bytes_.at(offset + k) = static_cast<char>((value >> (8 * k)) & 0xFF);
  }
}

void RawDatabase::Index(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& records) {
  const std::uint32_t first = Here();
  namespace format = location::format;
  constexpr int kAddress = static_cast<int>(format::kAddressSize);
  constexpr auto kRecord = static_cast<std::uint32_t>(format::kIndexRecordSize);
  for (const auto& [start, record] : records) {
    Number(start, kAddress).Number(record, static_cast<int>(format::kOffsetSize));
  }
  Patch(format::kFirstIndexAt, first, kAddress);
  const auto count = static_cast<std::uint32_t>(records.size());
  // The header takes the start of the last record, not the end of the index: with first 100 and
  // three records of 7 bytes, 100 + 21 - 7 = 114.
  Patch(format::kLastIndexAt, first + kRecord * count - kRecord, kAddress);
}

}  // namespace testing_support
