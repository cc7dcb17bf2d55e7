// qqwry-build: writes a location database file from a CSV of ranges (start,end,country,area).
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"

namespace {

constexpr const char* kUsage =
    "usage: qqwry-build [--ansi] INPUT.csv OUTPUT.dat\n"
    "  INPUT.csv holds UTF-8 rows start,end,country,area (dotted addresses, quotes allowed).\n"
    "  The strings are stored as UTF-8 bytes, which the reader decodes under a UTF-8 locale;\n"
    "  --ansi stores them in this system's ANSI code page instead (the locale's character set\n"
    "  on POSIX), as a file made for a double-byte code page would hold them.\n";

}  // namespace

int main(int argc, char** argv) {
  bool ansi = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ansi") == 0) {
      ansi = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return 0;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }

  std::ifstream in(files[0], std::ios::binary);
  if (!in) {
    std::cerr << "qqwry-build: cannot open " << files[0] << "\n";
    return 1;
  }
  std::vector<dbbuild::Range> ranges;
  std::string error;
  if (!dbbuild::ReadCsv(in, &ranges, &error) || !dbbuild::CheckRanges(ranges, &error)) {
    std::cerr << "qqwry-build: " << files[0] << ": " << error << "\n";
    return 1;
  }
  if (ansi) {
    for (dbbuild::Range& range : ranges) {
      range.country = platform::TextToAnsi(text::FromUtf8(range.country));
      range.area = platform::TextToAnsi(text::FromUtf8(range.area));
    }
  }
  if (!dbbuild::WriteDatabase(files[1], ranges, &error)) {
    std::cerr << "qqwry-build: " << error << "\n";
    return 1;
  }
  std::cout << "qqwry-build: " << ranges.size() << " ranges written to " << files[1] << "\n";
  return 0;
}
