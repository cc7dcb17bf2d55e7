// qqwry-build: writes a location database file from a CSV of ranges, or from a libloc database.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/ipv6_database_builder.h"
#include "tools/dbbuild/libloc_conversion.h"

namespace {

constexpr const char* kUsage =
    "usage: qqwry-build [--ansi | --code-page N | --utf8] INPUT.csv OUTPUT.dat\n"
    "       qqwry-build --ipv6 INPUT.csv OUTPUT.dat\n"
    "       qqwry-build --from-libloc [LIBLOC.db] [--lang LANG] OUTPUT.dat\n"
    "       qqwry-build --from-libloc [LIBLOC.db] --info\n"
    "       qqwry-build --help | --version\n"
    "\n"
    "  INPUT.csv holds UTF-8 rows start,end,country,area (dotted addresses, quotes allowed).\n"
    "  The strings are stored in the ANSI code page that tracert-location reads on this\n"
    "  system, so that a file built and read on one machine always matches (on Linux the\n"
    "  Windows code page of the locale's language: 936 under zh_CN, 1251 under ru_RU, 1252\n"
    "  under en_US, UTF-8 under C.UTF-8). --ansi says so explicitly.\n"
    "  --code-page N  stores them in Windows code page N instead (936 for a Chinese file).\n"
    "  --utf8         stores them as UTF-8 (code page 65001).\n"
    "\n"
    "  --ipv6 writes the IPv6 companion file (qqwry6.dat) from rows first,last,country,area\n"
    "  with IPv6 addresses; its strings stay UTF-8.\n"
    "\n"
    "  --from-libloc converts a libloc location database (default: the newer of\n"
    "  /var/lib/location/database.db, which \"location update\" refreshes, and\n"
    "  /usr/share/libloc-location/location.db) into a world database: per range the country's\n"
    "  name and the autonomous system (\" AS15169 GOOGLE\"), with the special-purpose ranges\n"
    "  (loopback, private...) laid over it. The strings are plain ASCII, the same under every\n"
    "  code page. --lang LANG (zh_CN, de, ru...) writes the country names in that language\n"
    "  from iso-codes' translations instead, in the language's Windows code page (936 for\n"
    "  zh_CN). The source's date is printed with every conversion; --info prints it and what\n"
    "  else the source says of itself, without converting.\n";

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

// "2022-10-29 06:39 UTC".
std::string UtcText(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds at{std::chrono::seconds(seconds)};
  const auto day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss time(at - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  return text;
}

int Usage(const std::string& problem) {
  std::cerr << "qqwry-build: " << problem << "\n" << kUsage;
  return 2;
}

int FromIpv6Csv(const std::vector<std::string>& files) {
  if (files.size() != 2) return Usage("--ipv6 needs a CSV and an output file");
  std::ifstream in(files[0], std::ios::binary);
  if (!in) {
    std::cerr << "qqwry-build: cannot open " << files[0] << "\n";
    return 1;
  }
  std::vector<dbbuild::Ipv6Range> ranges;
  std::string error;
  if (!dbbuild::ReadIpv6Csv(in, &ranges, &error)) {
    std::cerr << "qqwry-build: " << files[0] << ": " << error << "\n";
    return 1;
  }
  if (!dbbuild::WriteIpv6Database(files[1], ranges, &error)) {
    std::cerr << "qqwry-build: " << error << "\n";
    return 1;
  }
  std::cout << "qqwry-build: " << ranges.size() << " IPv6 ranges written to " << files[1] << "\n";
  return 0;
}

int FromLibloc(dbbuild::LiblocOptions options, const std::vector<std::string>& files,
               bool info) {
  std::string error;
  if (info) {
    if (files.size() > 1) return Usage("--info takes the libloc database alone");
    if (!files.empty()) options.input = files[0];
    dbbuild::LiblocSource source;
    if (!dbbuild::DescribeLibloc(options, &source, &error)) {
      std::cerr << "qqwry-build: " << error << "\n";
      return 1;
    }
    std::cout << "source:      " << source.path << "\n"
              << "created:     " << UtcText(source.createdAt) << "\n"
              << "vendor:      " << source.vendor << "\n"
              << "description: " << source.description << "\n"
              << "license:     " << source.license << "\n";
    return 0;
  }
  if (files.empty() || files.size() > 2) return Usage("--from-libloc needs OUTPUT.dat");
  if (files.size() == 2) options.input = files[0];
  const std::string& output = files.back();
  dbbuild::LiblocConversion conversion;
  if (!dbbuild::ConvertLibloc(options, &conversion, &error)) {
    std::cerr << "qqwry-build: " << error << "\n";
    return 1;
  }
  std::cout << "qqwry-build: " << conversion.source.path << ": "
            << conversion.networks << " IPv4 networks, created "
            << UtcText(conversion.source.createdAt) << "\n";
  if (!dbbuild::WriteDatabase(output, conversion.ranges, &error)) {
    std::cerr << "qqwry-build: " << error << "\n";
    return 1;
  }
  std::cout << "qqwry-build: " << conversion.ranges.size() << " ranges (" << conversion.charset
            << ") written to " << output << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int codePage = kAnsiCodePage;
  bool codePageGiven = false;
  bool fromLibloc = false;
  bool info = false;
  bool ipv6 = false;
  dbbuild::LiblocOptions libloc;
  std::string optionError;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (CodePageOption(argc, argv, &i, &codePage, &optionError)) {
      if (!optionError.empty()) return Usage(optionError);
      codePageGiven = true;
    } else if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (argument == "--version") {
      std::cout << "qqwry-build (tracert-location) " TRACERT_LOCATION_VERSION "\n";
      return 0;
    } else if (argument == "--from-libloc") {
      fromLibloc = true;
    } else if (argument == "--ipv6") {
      ipv6 = true;
    } else if (argument == "--info") {
      info = true;
    } else if (argument == "--lang") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage("--lang needs a language");
      libloc.language = argv[++i];
    } else if (argument.size() > 1 && argument[0] == '-') {
      return Usage("unknown option " + argument);
    } else {
      files.push_back(argument);
    }
  }
  if (ipv6) {
    if (fromLibloc || codePageGiven || info || !libloc.language.empty()) {
      return Usage("--ipv6 takes a CSV and an output file alone");
    }
    return FromIpv6Csv(files);
  }
  if (fromLibloc) {
    if (codePageGiven) {
      return Usage("--from-libloc writes ASCII, or with --lang the language's code page");
    }
    return FromLibloc(libloc, files, info);
  }
  if (info || !libloc.language.empty()) return Usage("--info and --lang go with --from-libloc");
  if (files.size() != 2) return Usage("a CSV and an output file are needed");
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
