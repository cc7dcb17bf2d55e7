// qqwry-build: writes a location database file from a CSV of ranges (start,end,country,area).
#include <algorithm>
#include <cstdio>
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
    "       qqwry-build --help | --version\n"
    "  INPUT.csv holds UTF-8 rows start,end,country,area (dotted addresses, quotes allowed).\n"
    "  The strings are stored as UTF-8 bytes, which the reader decodes under a UTF-8 locale;\n"
    "  --ansi stores them in this system's ANSI code page instead (the locale's character set\n"
    "  on POSIX), as a file made for a double-byte code page would hold them.\n";

bool IsUtf8(const std::string& bytes) {
  return text::ToUtf8(text::FromUtf8(bytes)) == bytes;
}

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
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "qqwry-build (tracert-location) " TRACERT_LOCATION_VERSION "\n";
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
  if (!dbbuild::ReadCsv(in, &ranges, &error)) {
    std::cerr << "qqwry-build: " << files[0] << ": " << error << "\n";
    return 1;
  }
  for (dbbuild::Range& range : ranges) {
    for (std::string* field : {&range.country, &range.area}) {
      if (!IsUtf8(*field)) {
        std::cerr << "qqwry-build: " << files[0] << ": range starting at "
                  << dbbuild::DottedAddress(range.start) << " is not UTF-8 text\n";
        return 1;
      }
      if (ansi) *field = platform::TextToAnsi(text::FromUtf8(*field));
    }
  }

  std::vector<dbbuild::Range> sorted = ranges;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const dbbuild::Range& a, const dbbuild::Range& b) { return a.start < b.start; });
  for (std::size_t k = 1; k < sorted.size(); ++k) {
    if (sorted[k].start <= sorted[k - 1].end) {
      std::cerr << "qqwry-build: " << files[0] << ": ranges overlap at "
                << dbbuild::DottedAddress(sorted[k].start) << "\n";
      return 1;
    }
  }

  if (!dbbuild::WriteDatabase(files[1], ranges)) {
    std::cerr << "qqwry-build: cannot write " << files[1]
              << " (too large for 3-byte offsets, or not writable)\n";
    return 1;
  }
  std::cout << "qqwry-build: " << ranges.size() << " ranges written to " << files[1] << "\n";
  return 0;
}
