// Writes an IPv6 companion file from a CSV, for the tests of the companion's reader, which
// qqwry-build no longer writes: write_ipv6_companion INPUT.csv OUTPUT.dat
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/dbbuild/ipv6_database_builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: write_ipv6_companion INPUT.csv OUTPUT.dat\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<dbbuild::Ipv6Range> ranges;
  std::string error;
  if (!in || !dbbuild::ReadIpv6Csv(in, &ranges, &error) ||
      !dbbuild::WriteIpv6Database(argv[2], ranges, &error)) {
    std::cerr << "write_ipv6_companion: " << argv[1] << ": " << (in ? error : "cannot open") << "\n";
    return 1;
  }
  return 0;
}
