// qqwry-build: writes a location database file from a CSV of ranges (start,end,country,area).
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"

namespace {

constexpr const char* kUsage =
    "usage: qqwry-build [--ansi | --code-page N | --utf8] INPUT.csv OUTPUT.dat\n"
    "  INPUT.csv holds UTF-8 rows start,end,country,area (dotted addresses, quotes allowed).\n"
    "  The strings are stored in the ANSI code page that tracert-location reads on this\n"
    "  system, so that a file built and read on one machine always matches (on Linux the\n"
    "  Windows code page of the locale's language: 936 under zh_CN, 1251 under ru_RU, 1252\n"
    "  under en_US, UTF-8 under C.UTF-8). --ansi says so explicitly.\n"
    "  --code-page N  stores them in Windows code page N instead (936 for a Chinese file).\n"
    "  --utf8         stores them as UTF-8 (code page 65001).\n";

constexpr int kAnsiCodePage = 0;

// Whether argv[*i] is one of the options that choose the strings' code page; a value it takes
// is consumed. *error says what is wrong with a bad one.
bool CodePageOption(int argc, char** argv, int* i, int* codePage, std::string* error) {
  const std::string option = argv[*i];
  if (option == "--ansi") {
    *codePage = kAnsiCodePage;
  } else if (option == "--utf8") {
    *codePage = 65001;
  } else if (option == "--code-page") {
    const std::string value = *i + 1 < argc ? argv[++*i] : "";
    const bool digits = !value.empty() && value.size() <= 5 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    *codePage = digits ? std::stoi(value) : -1;
    if (*codePage <= 0 || !platform::TextToCodePage(u"", *codePage)) {
      *error = "--code-page needs a code page this system can write, not \"" + value + "\"";
    }
  } else {
    return false;
  }
  return true;
}

std::string Encoded(const std::string& utf8, int codePage) {
  const text::Text value = text::FromUtf8(utf8);
  if (codePage == kAnsiCodePage) return platform::TextToAnsi(value);
  return platform::TextToCodePage(value, codePage).value_or(std::string());
}

}  // namespace

int main(int argc, char** argv) {
  int codePage = kAnsiCodePage;
  std::string optionError;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (CodePageOption(argc, argv, &i, &codePage, &optionError)) {
      if (!optionError.empty()) {
        std::cerr << "qqwry-build: " << optionError << "\n" << kUsage;
        return 2;
      }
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
  for (dbbuild::Range& range : ranges) {
    range.country = Encoded(range.country, codePage);
    range.area = Encoded(range.area, codePage);
  }
  if (!dbbuild::WriteDatabase(files[1], ranges, &error)) {
    std::cerr << "qqwry-build: " << error << "\n";
    return 1;
  }
  std::cout << "qqwry-build: " << ranges.size() << " ranges written to " << files[1] << "\n";
  return 0;
}
