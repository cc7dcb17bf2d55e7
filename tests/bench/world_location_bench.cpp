// The world store's lookups: address text to location text with the file open, beside the qqwry.dat
// reader on the same addresses; the cost of opening the files; the median of single lookups.
// WORLD_BENCH_MMDB=FILE measures over that file instead of the build's bundled world file.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "location/ipv6_address.h"
#include "location/location.h"
#include "location/world_store.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"

namespace {

constexpr std::size_t kAddresses = 4096;

std::string WorldFile() {
  const char* given = std::getenv("WORLD_BENCH_MMDB");
  return given && *given ? given : WORLD_BENCH_DEFAULT;
}

std::shared_ptr<location::WorldStore> OpenWorld() {
  std::unique_ptr<location::MaxMindFile> city;
  const text::Text path = text::FromUtf8(WorldFile());
  if (location::MaxMindFile::Open(path, location::MaxMindFile::Kind::kCity, {"en"}, &city) !=
      location::MaxMindFile::Status::kOpened) {
    throw std::runtime_error("no world file at " + WorldFile());
  }
  return std::make_shared<location::WorldStore>(std::move(city), nullptr);
}

struct Fixture {
  std::filesystem::path directory;
  location::Databases world;   // the world store alone
  location::Databases tested;  // with a qqwry.dat looked for (and missing) at every lookup
  location::Databases qqwry;   // a qqwry.dat of 500,000 ranges
  std::vector<text::Text> ipv4;
  std::vector<text::Text> ipv6;

  Fixture() {
    world.world = OpenWorld();
    tested = {u"qqwry-bench-missing.dat", world.world};
    std::mt19937 random(20270102);
    // Public addresses that the file places, as a trace's hops mostly are.
    while (ipv4.size() < kAddresses) {
      const text::Text address = text::FromAscii(text::DottedAddress(random() | 1u));
      if (location::LookupPlace(world, address)) ipv4.push_back(address);
    }
    for (int tries = 0; ipv6.size() < kAddresses && tries < 4000000; ++tries) {
      location::Ipv6Address bytes{};
      // Within 2001::/16 to 2a0f::/16, where the allocated networks lie thick.
      const std::uint32_t high = random();
      bytes[0] = 0x20;
      bytes[1] = static_cast<std::uint8_t>(std::array<int, 4>{0x01, 0x03, 0x06, 0x0a}[high % 4]);
      for (int k = 2; k < 16; ++k) bytes[k] = static_cast<std::uint8_t>(random());
      text::Text address;
      for (int group = 0; group < 8; ++group) {
        char part[6];
        std::snprintf(part, sizeof part, group ? ":%x" : "%x", bytes[2 * group] << 8 | bytes[2 * group + 1]);
        address += text::FromAscii(part);
      }
      if (location::LookupPlace(world, address)) ipv6.push_back(address);
    }
    std::vector<dbbuild::Range> ranges;
    constexpr std::uint32_t kRanges = 500000;
    const std::uint32_t step = 0xFFFFFFFFu / kRanges;
    for (std::uint32_t k = 0; k < kRanges; ++k) {
      ranges.push_back({k * step, k * step + step - 1, "Country " + std::to_string(random() % 250),
                        " Area " + std::to_string(random() % 4000)});
    }
    directory = std::filesystem::temp_directory_path() /
                ("world-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directory(directory);
    const auto path = directory / "qqwry.dat";
    if (!dbbuild::WriteDatabase(path.string(), ranges)) throw std::runtime_error("write failed");
    qqwry = {path.u16string(), nullptr};
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Each lookup timed alone: the median and the 99th percentile in microseconds, as counters.
void Lookups(benchmark::State& state, const location::Databases& databases,
             const std::vector<text::Text>& addresses) {
  std::vector<double> times;
  times.reserve(1 << 20);
  std::size_t k = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const text::Text location = location::LookupLocation(databases, addresses[k++ % addresses.size()]);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(location);
    found += !location.empty();
    if (times.size() < times.capacity()) {
      times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void BM_WorldIpv4(benchmark::State& state) { Lookups(state, Shared().world, Shared().ipv4); }
void BM_WorldIpv6(benchmark::State& state) { Lookups(state, Shared().world, Shared().ipv6); }
// As the program runs without a user's qqwry.dat: the relative name is looked for every time.
void BM_WorldIpv4QqwryTested(benchmark::State& state) {
  Lookups(state, Shared().tested, Shared().ipv4);
}
// The qqwry.dat reader on the same addresses (opened and closed at every lookup).
void BM_QqwryIpv4(benchmark::State& state) { Lookups(state, Shared().qqwry, Shared().ipv4); }

// What discovery pays once per run and a replaced file once per trace: open, check, close.
void BM_OpenWorldFile(benchmark::State& state) {
  const text::Text path = text::FromUtf8(WorldFile());
  for (auto _ : state) {
    std::unique_ptr<location::MaxMindFile> file;
    benchmark::DoNotOptimize(
        location::MaxMindFile::Open(path, location::MaxMindFile::Kind::kCity, {"en"}, &file));
  }
}

// The check as a trace starts: is the file still the one opened?
void BM_TakeUpReplacedFiles(benchmark::State& state) {
  for (auto _ : state) location::TakeUpReplacedFiles(Shared().world);
}

BENCHMARK(BM_WorldIpv4);
BENCHMARK(BM_WorldIpv6);
BENCHMARK(BM_WorldIpv4QqwryTested);
BENCHMARK(BM_QqwryIpv4);
BENCHMARK(BM_OpenWorldFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TakeUpReplacedFiles);

}  // namespace

BENCHMARK_MAIN();
