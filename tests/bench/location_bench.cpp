// Lookups per second over a full-size database, beside a baseline that makes the same reads bare.
// LOCATION_BENCH_DATABASE=FILE measures over that file instead of a made-up one.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "location/location.h"
#include "platform/files.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"

namespace {

// Times LookupLocation over a database and, next to it, bare file reads at the offsets a lookup
// would touch. One Fixture, built on first use and shared by both benchmarks, takes or makes the
// database, draws the addresses and walks the bytes in memory to plan each address's reads. Both
// benchmarks step through the same index, so entry k of the addresses and entry k of the plans
// must belong together.
constexpr std::uint32_t kRanges = 500000;
constexpr std::size_t kAddresses = 4096;

struct Read {
  std::uint64_t offset;
  std::size_t size;
};

struct Fixture {
  std::filesystem::path directory;
  std::string bytes;
  std::vector<text::Text> addresses;
  std::vector<std::vector<Read>> plans;  // per address, the reads a lookup makes
  location::Databases databases;

  Fixture() {
    // The fixed seed repeats the same ranges and addresses on each run. MakeDatabase draws from it
    // first, so a given file is measured with other addresses than the made-up one.
    std::mt19937 random(20240601);
    if (const char* given = std::getenv("LOCATION_BENCH_DATABASE"); given && *given) {
      std::ifstream in(given, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
      if (bytes.size() < 8) throw std::runtime_error("no database in " + std::string(given));
      databases.ipv4 = std::filesystem::absolute(given).u16string();
    } else {
      MakeDatabase(random);
    }
    for (std::size_t k = 0; k < kAddresses; ++k) {
      const std::uint32_t number = random() | 1u;  // never a fourth part 0
      addresses.push_back(text::FromAscii(text::DottedAddress(number)));
      plans.push_back(Plan(number));
    }
  }
  ~Fixture() {
    std::error_code ignored;
    // Empty when a given file is measured, so only a directory made here is removed.
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }

  void MakeDatabase(std::mt19937& random) {
    std::vector<dbbuild::Range> ranges;
    ranges.reserve(kRanges);
    // The step is 8589. Range 0 runs from 0 to 8588 and touches range 1, which runs from 8589 to
    // 12883 and leaves a gap up to 17177. About two thirds of all addresses are covered.
    const std::uint32_t step = 0xFFFFFFFFu / kRanges;
    for (std::uint32_t k = 0; k < kRanges; ++k) {
      const std::uint32_t start = k * step;
      // Some ranges touch the next one, some leave a gap.
      const std::uint32_t end = start + (k % 3 == 0 ? step - 1 : step / 2);
      // Few countries and a few thousand areas: the pairs repeat, so every redirect form occurs.
      const std::uint32_t country = random() % 250;
      const std::uint32_t area = random() % 4000;
      ranges.push_back({start, end, "Country " + std::to_string(country),
                        area % 7 == 0 ? "" : " Area " + std::to_string(area)});
    }
    bytes = dbbuild::BuildDatabase(ranges);
    if (bytes.empty()) throw std::runtime_error("the database does not fit");
    directory = std::filesystem::temp_directory_path() /
                ("location-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directory(directory);
    const auto path = directory / "qqwry.dat";
    // The plans come from the bytes in memory but are replayed on this file, so both are built
    // from the same ranges.
    if (!dbbuild::WriteDatabase(path.string(), ranges)) throw std::runtime_error("write failed");
    databases.ipv4 = path.u16string();
  }

  // Little-endian, from the highest byte down: 01 02 03 gives 0x030201. The width may be at most
  // 4.
  std::uint32_t Number(std::uint64_t at, int width) const {
    std::uint32_t value = 0;
    for (int k = width - 1; k >= 0; --k) {
      value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    }
    return value;
  }

  // The reader's reads for one address, worked out from the bytes in memory.
  std::vector<Read> Plan(std::uint32_t number) const {
    std::vector<Read> reads = {{0, 4}, {4, 4}};
    const std::uint32_t first = Number(0, 4);
    // An index entry is 7 bytes, a 4-byte start address and a 3-byte record offset. The header
    // names the first and last entries, so a distance of 14 means 3 entries.
    const double count = (Number(4, 4) - first) / 7.0 + 1;
    std::int64_t lo = 0;
    double hi = count;
    std::uint64_t record = 0;
    bool found = false;
    while (true) {
      const double middle = std::nearbyint((lo + hi) / 2);
      // Halves round to even, so the middle can land on hi, which starts one past the last entry:
      // with 2 entries and lo at 1, 1.5 becomes 2.
      if (middle >= count) break;
      const auto mid = static_cast<std::int64_t>(middle);
      const std::uint64_t at = first + 7 * static_cast<std::uint64_t>(mid);
      reads.push_back({at, 4});
      if (Number(at, 4) > number) {
        // Without this stop the bounds would no longer move: lo 1 and hi 2 give 2 again and again.
        if (mid == lo || middle == hi) break;
        hi = middle;
        continue;
      }
      reads.push_back({at + 4, 3});
      record = Number(at + 4, 3);
      reads.push_back({record, 4});
      // A record opens with the last address of its range, inclusive. An address in a gap fails
      // here and the search goes on upwards until lo stays put.
      if (Number(record, 4) >= number) {
        found = true;
        break;
      }
      if (lo == mid) break;
      lo = mid;
    }
    if (!found) return reads;
    std::uint64_t at = record + 4;
    reads.push_back({at, 1025});
    // 0x01 sends both country and area elsewhere. 0x02 sends only the country, and the area then
    // follows the flag and its 3-byte offset, hence the 4.
    if (bytes[at] == 0x01) {
      at = Number(at + 1, 3);
      reads.push_back({at, 1025});
    }
    std::uint64_t area = 0;
    if (bytes[at] == 0x02) {
      reads.push_back({Number(at + 1, 3), 1025});
      area = at + 4;
    } else {
      // A country stored in place ends in a zero byte: from 100 with 9 characters, the area starts
      // at 110.
      area = at + bytes.find('\0', at) - at + 1;
    }
    reads.push_back({area, 1025});
    if (bytes[area] == 0x02) reads.push_back({Number(area + 1, 3), 1025});
    return reads;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_LookupLocation(benchmark::State& state) {
  // Fetched before the timed loop, so that building the fixture is not counted.
  Fixture& fixture = Shared();
  std::size_t k = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const text::Text location = location::LookupLocation(fixture.databases, fixture.addresses[k++ % kAddresses]);
    found += !location.empty();
    benchmark::DoNotOptimize(location);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_BaselineSameReads(benchmark::State& state) {
  Fixture& fixture = Shared();
  // As long as the longest planned read; a longer one in Plan needs a larger buffer here.
  unsigned char buffer[1025];
  std::size_t k = 0;
  for (auto _ : state) {
    platform::ReadOnlyFile file;
    file.Open(fixture.databases.ipv4);
    for (const Read& read : fixture.plans[k++ % kAddresses]) {
      benchmark::DoNotOptimize(file.ReadAt(read.offset, buffer, read.size));
    }
    file.Close();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LookupLocation);
BENCHMARK(BM_BaselineSameReads);

}  // namespace

BENCHMARK_MAIN();
