// The IPv6 companion file: its size and build time, and lookups beside a bare-reads baseline.
// IPV6_BENCH_CSV=FILE (first,last,country,area rows, such as an AS list) measures over the file
// built from it instead of made-up ranges; IPV6_BENCH_DATABASE=FILE over a companion file as it
// stands (the bundled qqwry6-world.dat).
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "location/ipv6_format.h"
#include "location/location.h"
#include "platform/files.h"
#include "text/text.h"
#include "tools/dbbuild/ipv6_database_builder.h"

namespace {

namespace format = location::ipv6_format;
using location::Ipv6Address;

constexpr std::size_t kRanges = 1000000;
// The benchmarks cycle through this many prepared addresses. The count is even, so the two kinds
// of address split exactly 2048 to 2048.
constexpr std::size_t kAddresses = 4096;

struct Read {
  std::uint64_t offset;
  std::size_t size;
};

// Writes all eight groups and never shortens a run of zeros, so 2001:db8::1 comes out as
// 2001:db8:0:0:0:0:0:1.
std::string Hex(const Ipv6Address& address) {
  std::string text;
  for (int group = 0; group < 8; ++group) {
    // Holds a colon, four hex digits and the terminating NUL, the most a 16-bit group can need.
    char part[6];
    std::snprintf(part, sizeof part, group ? ":%x" : "%x",
                  address[2 * group] << 8 | address[2 * group + 1]);
    text += part;
  }
  return text;
}

// The constructor depends on its order: bytes is filled first, since Number and Plan index into
// it. Then addresses and plans grow together, so plans[k] always belongs to addresses[k].
struct Fixture {
  // Stays empty when an existing file is measured, which tells the destructor that there is
  // nothing to delete.
  std::filesystem::path directory;
  std::string bytes;
  std::vector<text::Text> addresses;
  std::vector<std::vector<Read>> plans;
  location::DatabasePaths databases;

  Fixture() {
    // The seed is fixed, so the same input gives the same ranges and addresses on each run and
    // results can be compared.
    std::mt19937_64 random(20261215);
    if (const char* database = std::getenv("IPV6_BENCH_DATABASE"); database && *database) {
      directory.clear();
      std::ifstream in(database, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
      // Number indexes bytes without a bounds check, so a file shorter than the header is turned
      // away before its fields are read.
      if (bytes.size() < format::kHeaderSize ||
          bytes.compare(0, format::kMagic.size(), format::kMagic) != 0) {
        throw std::runtime_error(std::string(database) + " is no companion file");
      }
      databases.ipv6 = text::FromUtf8(database);
      std::fprintf(stderr, "companion file: %s, %llu ranges, %zu bytes (%.1f MiB)\n", database,
                   static_cast<unsigned long long>(Number(format::kCountAt)), bytes.size(),
                   bytes.size() / 1048576.0);
    } else {
      Build(random);
    }
    const std::uint64_t count = Number(format::kCountAt);
    const std::uint64_t firstRange = Number(format::kFirstRangeAt);
    // Half the addresses inside a range, half anywhere in the global unicast space.
    for (std::size_t k = 0; k < kAddresses; ++k) {
      Ipv6Address address{};
      if (k % 2 == 0) {
        // The remainder is taken first, giving a record index below count, and only then scaled to
        // a byte offset.
        const std::uint64_t at = firstRange + random() % count * format::kRangeRecordSize;
        std::memcpy(address.data(), bytes.data() + at, address.size());
        // Sets some of the low four bits, moving at most 15 addresses up from the range's first.
        // Made-up ranges are /48 or larger and start with those bits zero, so the result stays
        // inside.
        address[15] = static_cast<std::uint8_t>(address[15] | (random() & 0x0F));
      } else {
        for (auto& byte : address) byte = static_cast<std::uint8_t>(random());
        // Keeps the low four bits and forces the high ones: 0xA7 becomes 0x27, so the first byte
        // runs from 0x20 to 0x2F.
        address[0] = static_cast<std::uint8_t>(0x20 | (address[0] & 0x0F));
      }
      addresses.push_back(text::FromAscii(Hex(address)));
      plans.push_back(Plan(address));
    }
  }

  // The companion file built from the CSV or made-up ranges, with the time that took.
  void Build(std::mt19937_64& random) {
    std::vector<dbbuild::Ipv6Range> ranges;
    // The time reported covers reading the CSV or making the ranges as well as writing the file,
    // but not reading it back below.
    const auto started = std::chrono::steady_clock::now();
    if (const char* csv = std::getenv("IPV6_BENCH_CSV"); csv && *csv) {
      std::ifstream in(csv, std::ios::binary);
      std::string error;
      if (!dbbuild::ReadIpv6Csv(in, &ranges, &error)) throw std::runtime_error(error);
    } else {
      MakeRanges(random, &ranges);
    }
    directory = std::filesystem::temp_directory_path() /
                ("ipv6-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directory(directory);
    const auto path = directory / "qqwry6.dat";
    std::string error;
    if (!dbbuild::WriteIpv6Database(path.string(), ranges, &error)) {
      throw std::runtime_error(error);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The written file is read back so that the plans are worked out from the same bytes the
    // lookups will open.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    databases.ipv6 = path.u16string();
    std::fprintf(stderr, "companion file: %zu ranges, %zu bytes (%.1f MiB), built in %.2f s\n",
                 ranges.size(), bytes.size(), bytes.size() / 1048576.0, seconds);
  }
  ~Fixture() {
    // The overload taking an error code is used because an exception must not leave a destructor;
    // a failed removal is ignored.
    std::error_code ignored;
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }

  // Allocations of /32 to /48 in order, as registries hand them out, a few countries and areas.
  static void MakeRanges(std::mt19937_64& random, std::vector<dbbuild::Ipv6Range>* ranges) {
    ranges->reserve(kRanges);
    // The upper 64 bits of the next free address. Ranges are whole /64 networks, so the lower half
    // needs no counting.
    std::uint64_t high = 0x2001000000000000u;
    for (std::size_t k = 0; k < kRanges; ++k) {
      const int prefix = 32 + static_cast<int>(random() % 17);
      // The block's size in /64 networks: a /32 holds 2^32 of them and a /48 holds 2^16.
      const std::uint64_t size = std::uint64_t{1} << (64 - prefix);
      // Rounds up to a multiple of size, because a prefix must start on its own boundary. With a
      // /32 next, 0x2001000000010000 moves to 0x2001000100000000.
      high = (high + size - 1) / size * size;
      Ipv6Address first{};
      Ipv6Address last{};
      for (int b = 0; b < 8; ++b) {
        // The most significant byte goes first, so that the memcmp calls in Plan order addresses
        // as numbers.
        first[b] = static_cast<std::uint8_t>(high >> (56 - 8 * b));
        last[b] = static_cast<std::uint8_t>((high + size - 1) >> (56 - 8 * b));
        last[8 + b] = 0xFF;
      }
      ranges->push_back({first, last, "Country " + std::to_string(random() % 250),
                         " AS" + std::to_string(random() % 60000)});
      // A factor of 1 continues right after this block, while 2 or 3 skip one or two blocks of its
      // size. Even a million of the largest steps keep the top 16 bits below 0x2040, so high
      // cannot wrap.
      high += size * (1 + random() % 3);  // gaps between some
    }
  }

  // Reads eight bytes with the lowest first, so 01 02 followed by zeros gives 0x0201, or 513. The
  // cast keeps bytes from 0x80 up from being sign-extended. The caller must make sure that at + 7
  // lies within bytes.
  std::uint64_t Number(std::uint64_t at) const {
    std::uint64_t value = 0;
    for (int k = 7; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
  }

  // The reader's reads for one address, worked out from the bytes in memory.
  std::vector<Read> Plan(const Ipv6Address& address) const {
    std::vector<Read> reads = {{0, format::kHeaderSize}};
    const std::uint64_t count = Number(format::kCountAt);
    const std::uint64_t first = Number(format::kFirstRangeAt);
    std::uint64_t lo = 0;
    std::uint64_t hi = count;
    // Binary search over the half-open span from lo to hi. A million ranges take at most 20
    // probes, and an address in a gap leaves the loop with lo equal to hi and no location read
    // planned.
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      const std::uint64_t at = first + mid * format::kRangeRecordSize;
      reads.push_back({at, format::kRangeRecordSize});
      const char* record = bytes.data() + at;
      // Bytes 0 to 15 of a record are the range's first address and 16 to 31 its last, both
      // inclusive, so an address equal to either one counts as a hit.
      if (std::memcmp(record, address.data(), 16) > 0) {
        hi = mid;
      } else if (std::memcmp(record + 16, address.data(), 16) < 0) {
        lo = mid + 1;
      } else {
        // One read large enough for two strings of the greatest length, each with one byte more.
        reads.push_back({Number(at + format::kLocationAt), 2 * (format::kMaxStringLength + 1)});
        break;
      }
    }
    return reads;
  }
};

// The fixture is built on the first call and then shared by both benchmarks. They call this before
// their timed loops, so building it is not measured.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_Ipv6LookupLocation(benchmark::State& state) {
  Fixture& fixture = Shared();
  // Starts at 0 in each run, so this benchmark and the baseline walk the addresses in the same
  // order.
  std::size_t k = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const text::Text location = location::LookupLocation(fixture.databases, fixture.addresses[k++ % kAddresses]);
    found += !location.empty();
    benchmark::DoNotOptimize(location);
  }
  state.SetItemsProcessed(state.iterations());
  // The share of lookups that gave a non-empty text: 3 out of 4 shows as 0.75.
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// Replays the planned reads without searching or decoding anything, so the gap to the lookup
// benchmark is what the lookup costs beyond its file access. Opening and closing are inside the
// loop and count too.
void BM_Ipv6BaselineSameReads(benchmark::State& state) {
  Fixture& fixture = Shared();
  // Must stay as large as the location read that Plan asks for.
  unsigned char buffer[2 * (format::kMaxStringLength + 1)];
  std::size_t k = 0;
  for (auto _ : state) {
    platform::ReadOnlyFile file;
    file.Open(fixture.databases.ipv6);
    for (const Read& read : fixture.plans[k++ % kAddresses]) {
      benchmark::DoNotOptimize(file.ReadAt(read.offset, buffer, read.size));
    }
    file.Close();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Ipv6LookupLocation);
BENCHMARK(BM_Ipv6BaselineSameReads);

}  // namespace

BENCHMARK_MAIN();
