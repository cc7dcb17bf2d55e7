// Writes the fuzzer's seed corpus: the test fixtures' layouts, MaxMind DB files and the demo ranges, each with an address.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/lookup_fuzz_input.h"
#include "tests/support/database_image.h"
#include "tools/dbbuild/database_builder.h"

namespace {

using testing_support::Ip;

// Writes numbered seed files, each a leading byte, an address and a database image, in the order
// the fuzzer takes them apart. The images come in turn from a small built database, an empty one,
// records laid by hand, the MaxMind DB fixtures and, if a second argument is given, a CSV of
// ranges. One counter runs through all of them, so every seed of a run gets its own name.
void Write(const std::filesystem::path& directory, int& count, const std::string& address,
           const std::string& database) {
  std::string input;
  input.push_back(static_cast<char>(fuzz_input::kTextAddress | address.size()));
  input += address;
  input += database;
  std::ofstream(directory / ("seed-" + std::to_string(count++)), std::ios::binary) << input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: lookup_fuzz_seeds DIRECTORY [RANGES.csv]\n";
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  int count = 0;

  // Neighbouring ranges repeat both texts, then only the first, then only the second. The last
  // pair starts with the bytes 1 and 2, which mark redirects in the hand-laid records below.
  std::vector<dbbuild::Range> shared = {
      {Ip(1, 0, 0, 1), Ip(1, 0, 0, 9), "Land", "Town"},
      {Ip(1, 0, 0, 10), Ip(1, 0, 0, 19), "Land", "Town"},
      {Ip(1, 0, 0, 20), Ip(1, 0, 0, 29), "Land", "Village"},
      {Ip(1, 0, 0, 30), Ip(1, 0, 0, 39), "Sea", "Village"},
      {Ip(1, 0, 0, 40), Ip(1, 0, 0, 49), "\x01odd", "\x02odd"},
  };
  const std::string built = dbbuild::BuildDatabase(shared);
  // One address inside each of the five ranges, one past the last range, and two irregular
  // spellings.
  for (const char* address : {"1.0.0.5", "1.0.0.15", "1.0.0.25", "1.0.0.35", "1.0.0.45",
                              "1.0.0.99", " 1.0.0.+7", "1..0.1"}) {
    Write(directory, count, address, built);
  }
  Write(directory, count, "1.2.3.4", dbbuild::BuildDatabase({}));

  // Hand-laid records: full redirect to a string redirect, area redirect, long strings.
  testing_support::RawDatabase layout;
  // Each offset is taken just before its piece is laid, so the redirects further down can point
  // back to it.
  const auto country = layout.Here();
  layout.String("Far");
  const auto area = layout.Here();
  layout.String("Region");
  const auto x = layout.Here();
  layout.Byte(0x02).Number(country, 3).Byte(0x02).Number(area, 3);
  const auto record = layout.Here();
  layout.Number(Ip(1, 0, 0, 255), 4).Byte(0x01).Number(x, 3);
  const auto cut = layout.Here();
  layout.Number(Ip(2, 0, 0, 255), 4).Bytes(std::string(1100, 'L')).String("a");
  // The index pairs a range's first address with its record's offset; the last address stands at
  // the start of the record itself.
  layout.Index({{Ip(1, 0, 0, 1), record}, {Ip(2, 0, 0, 1), cut}});
  Write(directory, count, "1.0.0.7", layout.bytes());
  Write(directory, count, "2.0.0.7", layout.bytes());

  // The MaxMind DB files of the world store's tests, whole and with records damaged: every address
  // the fixtures place, the special ranges, and the last address of all.
  const std::filesystem::path fixtures = WORLD_FIXTURES;
  for (const char* name : {"world.mmdb", "city.mmdb", "asn.mmdb", "flat.mmdb"}) {
    std::ifstream in(fixtures / name, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* address : {"8.8.8.8", "61.148.143.1", "45.0.0.1", "192.168.1.1",
                                "2001:4860::8888", "2a00:1450::1", "::ffff:8.8.8.8", "::1"}) {
      Write(directory, count, address, file);
    }
    // Written directly because Write always sets the text flag; here the address is 16 raw bytes,
    // all ones.
    std::ofstream(directory / ("seed-" + std::to_string(count++)), std::ios::binary)
        << static_cast<char>(fuzz_input::kIpv6Address) << std::string(16, '\xff') << file;
    // A record's bytes overwritten in the middle of the data section.
    std::string damaged = file;
    // Overwrites up to 16 bytes from the midpoint, 500 to 515 in a file of 1000; the second bound
    // covers very short files.
    for (std::size_t k = damaged.size() / 2; k < damaged.size() / 2 + 16 && k < damaged.size(); ++k) {
      damaged[k] = '\xff';
    }
    Write(directory, count, "8.8.8.8", damaged);
  }
  // The IPv4-mapped spelling of an address in the second built range.
  Write(directory, count, "::ffff:1.0.0.15", built);

  if (argc > 2) {
    std::ifstream csv(argv[2], std::ios::binary);
    std::vector<dbbuild::Range> ranges;
    std::string error;
    // A CSV that cannot be read fails the run, but the seeds already written stay in the
    // directory.
    if (!dbbuild::ReadCsv(csv, &ranges, &error)) {
      std::cerr << "lookup_fuzz_seeds: " << error << "\n";
      return 1;
    }
    const std::string demo = dbbuild::BuildDatabase(ranges);
    for (const char* address : {"10.1.2.3", "192.168.1.1", "255.255.255.255", "8.8.8.8"}) {
      Write(directory, count, address, demo);
    }
  }
  std::cout << "lookup_fuzz_seeds: " << count << " seeds in " << directory.string() << "\n";
  return 0;
}
