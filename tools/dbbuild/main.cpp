// qqwry-build: writes a location database file from a CSV of ranges, MaxMind DB files or libloc.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/ansi_code_page.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/encoding.h"
#include "tools/dbbuild/ipv6_database_builder.h"
#include "tools/dbbuild/libloc_conversion.h"
#include "tools/dbbuild/mmdb_conversion.h"
#include "tools/dbbuild/world_mmdb.h"

namespace {

// Turns one command line into one location database, or into a printed description of an existing
// one. main reads the options in a single pass, rejects combinations that do not belong together
// and hands the rest to the function for the chosen mode; the plain CSV conversion runs in main
// itself. A conversion compares its output with the inputs named on the command line before it
// reads or writes anything. Results go to standard output and problems to standard error, and the
// handlers' return value is the exit status: 0 for success, 1 from Failure, 2 from Usage.
constexpr const char* kUsage =
    "usage: qqwry-build [--ansi | --code-page N | --utf8] [--replace] INPUT.csv OUTPUT.dat\n"
    "       qqwry-build --from-mmdb CITY.mmdb [--asn ASN.csv|ASN.mmdb] [--lang LANG]\n"
    "                   [--source TEXT] OUTPUT.dat\n"
    "       qqwry-build --from-mmdb CITY6.mmdb [--asn ASN6.csv|ASN.mmdb] [--lang LANG]\n"
    "                   --ipv6 OUTPUT6.dat\n"
    "       qqwry-build --ipv6 INPUT.csv OUTPUT.dat\n"
    "       qqwry-build --from-libloc [LIBLOC.db] [--lang LANG] OUTPUT.dat\n"
    "       qqwry-build --from-libloc [LIBLOC.db] --info\n"
    "       qqwry-build --world-mmdb --city CITY.mmdb [--city CITY6.mmdb]\n"
    "                   [--asn ASN.csv|ASN.mmdb]... [--source TEXT] [--no-6to4] OUTPUT.mmdb\n"
    "       qqwry-build --world-mmdb --from-libloc [LIBLOC.db] OUTPUT.mmdb\n"
    "       qqwry-build --info DATABASE.dat|FILE.mmdb\n"
    "       qqwry-build --help | --version\n"
    "\n"
    "  INPUT.csv holds UTF-8 rows start,end,country,area (dotted addresses, quotes allowed;\n"
    "  a line starting with # is a comment).\n"
    "  The strings are stored in the ANSI code page that tracert-location reads on this\n"
    "  system, so that a file built and read on one machine always matches (on Linux the\n"
    "  Windows code page of the locale's language: 936 under zh_CN, 1251 under ru_RU, 1252\n"
    "  under en_US, UTF-8 under C.UTF-8). --ansi says so explicitly.\n"
    "  --code-page N  stores them in Windows code page N instead (936 for a Chinese file).\n"
    "  --utf8         stores them as UTF-8 (code page 65001).\n"
    "  A character the code page cannot hold is refused with its line; --replace writes '?'\n"
    "  for it instead.\n"
    "\n"
    "  --from-mmdb converts a MaxMind DB city file, of DB-IP's flat schema or the GeoIP2/\n"
    "  GeoLite2 City schema, into a world database: per range \"City, State, Country\" and the\n"
    "  autonomous system (\" AS15169 Google LLC\") from --asn, a CSV of first,last,number,\n"
    "  organisation rows (by its .csv name) or an ASN-schema MaxMind DB file. Where the format's\n"
    "  16 MiB of records cannot hold every city, the smallest places go to state or country\n"
    "  level; the country and the AS stay. Texts are ASCII, or with --lang LANG the language's\n"
    "  code page (names in LANG where the file has them). --source TEXT is kept in the file's\n"
    "  note, which --info DATABASE.dat prints with the data's dates.\n"
    "  With --ipv6 it writes the IPv6 companion file (qqwry6.dat) instead, from the city\n"
    "  file's IPv6 networks and IPv6 AS data (asn-ipv6.csv): the same texts, every range with\n"
    "  its city (the companion has no size limit), the IPv6 special-purpose ranges laid over\n"
    "  them; ASCII, or UTF-8 with --lang.\n"
    "\n"
    "  --world-mmdb writes one MaxMind DB file of IPv4 and IPv6 (the world file) in the GeoIP2\n"
    "  City schema with the GeoLite2 ASN fields in each record: city and state names in English,\n"
    "  country names in every language iso-codes translates them into, coordinates, AS number\n"
    "  and organisation. --city (DB-IP's flat schema or GeoIP2/GeoLite2 City) may be given for\n"
    "  each family; each family comes from the first file that has it. --asn (CSVs of either\n"
    "  family, or ASN MaxMind DB files) may be repeated. An address with a city and no AS keeps\n"
    "  its city, one with an AS and no city its AS. The special-purpose ranges get no record.\n"
    "  ::ffff:0:0/96 and (unless --no-6to4, or where the city file has networks there)\n"
    "  2002::/16 lead to the IPv4 addresses. The same inputs give the same bytes.\n"
    "  With --from-libloc the world file is written from a libloc database instead: IPv4\n"
    "  networks with their country and AS, no cities.\n"
    "\n"
    "  --ipv6 writes the IPv6 companion file (qqwry6.dat) from rows first,last,country,area\n"
    "  with IPv6 addresses; its strings stay UTF-8.\n"
    "\n"
    "  --from-libloc converts a libloc location database (default: the newest of@PLACES@;\n"
    "  \"location update\" refreshes the first) into a world database: per range the country's\n"
    "  name and the autonomous system (\" AS15169 GOOGLE\"), with the special-purpose ranges\n"
    "  (loopback, private...) laid over it. The strings are plain ASCII, the same under every\n"
    "  code page. --lang LANG (zh_CN, de, ru...) writes the country names in that language\n"
    "  from iso-codes' translations instead, in the language's Windows code page (936 for\n"
    "  zh_CN). The source's date is printed with every conversion; --info prints it and what\n"
    "  else the source says of itself, without converting.\n";

using dbbuild::kAnsiCodePage;

// Whether argv[*i] is one of the options that choose the strings' code page; a value it takes
// is consumed. *error says what is wrong with a bad one.
bool CodePageOption(int argc, char** argv, int* i, int* codePage, std::string* error) {
  const std::string option = argv[*i];
  if (option == "--ansi") {
    *codePage = kAnsiCodePage;
  } else if (option == "--utf8") {
    *codePage = 65001;
  } else if (option == "--code-page") {
    // The next argument is taken whatever it looks like: in "--code-page --utf8" the value is
    // "--utf8", which the digit test then refuses. With no argument left the value is empty and is
    // refused the same way.
    const std::string value = *i + 1 < argc ? argv[++*i] : "";
    // At most five digits reach std::stoi, so it can neither throw on text nor overflow: 99999 is
    // the largest number it sees. Everything else becomes -1.
    const bool digits = !value.empty() && value.size() <= 5 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    *codePage = digits ? std::stoi(value) : -1;
    // Encoding an empty text probes whether the system knows the code page at all. The first test
    // stops -1 and 0 before they reach that call.
    if (*codePage <= 0 || !platform::TextToCodePage(u"", *codePage)) {
      *error = "--code-page needs a code page this system can write, not \"" + value + "\"";
    }
  } else {
    // Not a code page option: *i, *codePage and *error are untouched, so main can go on to compare
    // the argument with its other options.
    return false;
  }
  // True means only that the option was recognised. A bad value also ends here, so the caller has
  // to look at *error before using *codePage.
  return true;
}

// "2022-10-29 06:39 UTC".
std::string UtcText(std::int64_t seconds) {
  using namespace std::chrono;
  // The count is taken as UTC since 1970, without any time zone or locale, so the same second
  // gives the same text on every machine.
  const sys_seconds at{std::chrono::seconds(seconds)};
  // floor rounds towards the past, also before 1970: -1 falls on 1969-12-31 at 23:59. Truncation
  // would pick 1970-01-01 and leave a negative time of day.
  const auto day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss time(at - day);
  char text[40];
  // Seconds are dropped, not rounded: 1667025540 to 1667025599 all print as "2022-10-29 06:39
  // UTC".
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  return text;
}

// The usage text with the default places of a libloc database.
std::string UsageText() {
  std::string places;
  // Two places a and b become "a and b"; the separator is added only once something stands before
  // it.
  for (const std::string& place : dbbuild::DefaultLiblocDatabases()) {
    places += (places.empty() ? "" : " and ") + place;
  }
  std::string usage = kUsage;
  const std::string mark = "@PLACES@";
  // The mark must stay in kUsage: without it find returns npos and replace throws
  // std::out_of_range. Only its first occurrence is replaced, so a second one would be printed as
  // it stands.
  usage.replace(usage.find(mark), mark.size(), "\n  " + places);
  return usage;
}

// For a command line that makes no sense: the problem is followed by the whole usage text.
// Returning the status lets callers write "return Usage(...)".
int Usage(const std::string& problem) {
  std::cerr << "qqwry-build: " << problem << "\n" << UsageText();
  return 2;
}

// For a well-formed command whose work failed, such as an unreadable input. It leaves out the
// usage text, which would bury the reason, and the status differs from Usage's so that scripts can
// tell the two apart.
int Failure(const std::string& problem) {
  std::cerr << "qqwry-build: " << problem << "\n";
  return 1;
}

// The output must not be one of the inputs, under any name: writing it would lose the input.
bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs) {
  // The overload with an error code does not throw. An output that does not exist yet gives false
  // here, which is the usual case of a first run.
  std::error_code ignored;
  for (const std::string& input : inputs) {
    // equivalent compares the files and not the spelling of their paths, so "./a.csv", a symbolic
    // link or a hard link to a.csv all match it. Empty names stand for options that were not given
    // and are skipped.
    if (!input.empty() && std::filesystem::equivalent(input, output, ignored)) return true;
  }
  return false;
}

// Reports with Failure, not Usage: the command is well formed, and the usage text would not help.
int SameFile(const std::string& output) {
  return Failure("the output " + output +
                 " is one of the inputs; writing it would destroy that input");
}

// The note kept in a world database: what it was made from, and when.
std::string Note(const std::string& source, const std::vector<std::string>& lines) {
  // An empty source leaves out its line altogether. With source "X" and the line "a" the note is
  // "source: X", a newline, "a" and a newline; the source comes first, so it is the last to go
  // when a caller cuts the end off.
  std::string note = source.empty() ? std::string() : "source: " + source + "\n";
  for (const std::string& line : lines) note += line + "\n";
  return note;
}

// Reads the whole CSV before the output is written, so a bad row is reported without
// WriteIpv6Database being called.
int FromIpv6Csv(const std::vector<std::string>& files) {
  // The count is checked first because the lines below index files[0], the input, and files[1],
  // the output.
  if (files.size() != 2) return Usage("--ipv6 needs a CSV and an output file");
  if (OutputIsAnInput(files[1], {files[0]})) return SameFile(files[1]);
  std::ifstream in(files[0], std::ios::binary);
  if (!in) return Failure("cannot open " + files[0] + ": " + std::strerror(errno));
  std::vector<dbbuild::Ipv6Range> ranges;
  std::string error;
  if (!dbbuild::ReadIpv6Csv(in, &ranges, &error)) return Failure(files[0] + ": " + error);
  if (!dbbuild::WriteIpv6Database(files[1], ranges, &error)) return Failure(error);
  std::cout << "qqwry-build: " << ranges.size() << " IPv6 ranges written to " << files[1] << "\n";
  return 0;
}

// Handles both the description and the conversion. The options are taken by value because the
// database named among the files is filled in here.
int FromLibloc(dbbuild::LiblocOptions options, const std::vector<std::string>& files,
               bool info) {
  std::string error;
  if (info) {
    // No file is allowed too: options.input then stays empty and the default places are searched.
    if (files.size() > 1) return Usage("--info takes the libloc database alone");
    if (!files.empty()) options.input = files[0];
    dbbuild::LiblocSource source;
    if (!dbbuild::DescribeLibloc(options, &source, &error)) return Failure(error);
    std::cout << "source:      " << source.path << "\n"
              << "created:     " << UtcText(source.createdAt) << "\n"
              << "vendor:      " << source.vendor << "\n"
              << "description: " << source.description << "\n"
              << "license:     " << source.license << "\n";
    return 0;
  }
  if (files.empty() || files.size() > 2) return Usage("--from-libloc needs OUTPUT.dat");
  // The database is optional and the output comes last. One file is the output alone; two are the
  // input and then the output, so back() is the output in both cases.
  if (files.size() == 2) options.input = files[0];
  const std::string& output = files.back();
  if (OutputIsAnInput(output, {options.input})) return SameFile(output);
  dbbuild::LiblocConversion conversion;
  if (!dbbuild::ConvertLibloc(options, &conversion, &error)) return Failure(error);
  // Printed from what the conversion returned and not from the options, since with an empty input
  // only the conversion knows which of the default databases it chose.
  std::cout << "qqwry-build: " << conversion.source.path << ": "
            << conversion.networks << " IPv4 networks, created "
            << UtcText(conversion.source.createdAt) << "\n";
  const std::string note =
      Note("libloc database " + conversion.source.path,
           {"data:   " + conversion.source.vendor + ", created " +
                UtcText(conversion.source.createdAt),
            "texts:  country and AS, " + conversion.charset});
  if (!dbbuild::WriteDatabase(output, conversion.ranges, &error, note)) return Failure(error);
  std::cout << "qqwry-build: " << conversion.ranges.size() << " ranges (" << conversion.charset
            << ") written to " << output << "\n";
  return 0;
}

// Starting with 100.0 makes the arithmetic floating point: 1 of 3 gives "33.3%", where integers
// would give 0. A whole of zero counts as 100.0% and avoids the division. The one decimal is
// rounded, so 999999 of 1000000 also reads "100.0%".
std::string Share(std::uint64_t part, std::uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", whole ? 100.0 * part / whole : 100.0);
  return text;
}

// The options are taken by value because the limit is lowered below, for this conversion only.
int FromMmdb(dbbuild::MmdbOptions options, const std::vector<std::string>& files,
             const std::string& source) {
  if (files.size() != 1) return Usage("--from-mmdb needs CITY.mmdb and OUTPUT.dat");
  const std::string& output = files[0];
  if (OutputIsAnInput(output, {options.city, options.asn})) return SameFile(output);
  // Room for the note, which is written before the records.
  constexpr std::uint32_t kNoteRoom = 4096;
  // The converter has to fit its records under the lowered limit, which keeps 4096 bytes free for
  // the note. This must happen before ConvertMmdb, which decides with it how many cities can stay.
  options.limit -= kNoteRoom;
  dbbuild::MmdbConversion conversion;
  std::string error;
  if (!dbbuild::ConvertMmdb(options, &conversion, &error)) return Failure(error);
  std::string asData = "none";
  // The value "CSV" marks AS data that came from a text file, which has no build date of its own,
  // so the note names the file without its directories: "/data/asn.csv" becomes "asn.csv (CSV)".
  // Any other non-empty value is described with its build time, and an empty one leaves "none".
  if (conversion.asnSource == "CSV") {
    asData = std::filesystem::path(options.asn).filename().string() + " (CSV)";
  } else if (!conversion.asnSource.empty()) {
    asData = conversion.asnSource + ", built " + UtcText(conversion.asnBuilt);
  }
  const dbbuild::MmdbPrecision& p = conversion.precision;
  std::string note = Note(source, {"city:   " + conversion.cityType + ", built " +
                                       UtcText(conversion.cityBuilt),
                                   "AS:     " + asData,
                                   "texts:  city, state, country and AS, " + conversion.charset,
                                   "cities: " + Share(p.cityKept, p.withCity) + " of the " +
                                       "addresses placed in a city name it, states " +
                                       Share(p.stateKept, p.withState)});
  // Keeps the note within the room reserved above, counting kNoteMark and one more byte. A long
  // --source text can push it over; the end is cut then, so the lines about cities and texts go
  // before the source does.
  note = note.substr(0, kNoteRoom - dbbuild::kNoteMark.size() - 1);
  std::cout << "qqwry-build: " << options.city << ": " << conversion.cityNetworks
            << " IPv4 ranges, built " << UtcText(conversion.cityBuilt) << "; AS data: "
            << conversion.asRanges << " ranges\n";
  std::cout << "qqwry-build: of the public addresses placed in a city, " << Share(p.cityKept, p.withCity)
            << " keep it; in a state, " << Share(p.stateKept, p.withState) << "; every country ("
            << p.withCountry << " addresses) and AS (" << p.withAs << ") kept\n";
  if (!dbbuild::WriteDatabase(output, conversion.ranges, &error, note)) return Failure(error);
  std::cout << "qqwry-build: " << conversion.ranges.size() << " ranges (" << conversion.charset
            << ", " << conversion.dataBytes << " bytes of records) written to " << output << "\n";
  return 0;
}

// The companion file from the city file's IPv6 networks.
int FromMmdbIpv6(const dbbuild::MmdbOptions& options, const std::vector<std::string>& files) {
  if (files.size() != 1) return Usage("--from-mmdb with --ipv6 needs CITY.mmdb and OUTPUT6.dat");
  const std::string& output = files[0];
  if (OutputIsAnInput(output, {options.city, options.asn})) return SameFile(output);
  dbbuild::MmdbIpv6Conversion conversion;
  std::string error;
  if (!dbbuild::ConvertMmdbIpv6(options, &conversion, &error)) return Failure(error);
  std::cout << "qqwry-build: " << options.city << ": " << conversion.cityNetworks
            << " IPv6 ranges, built " << UtcText(conversion.cityBuilt) << "; AS data: "
            << conversion.asRanges << " ranges\n";
  // Counted now because the spans are moved into BuildIpv6Database below and cannot be relied on
  // afterwards. The locations are not moved, so their size can still be read for the last message.
  const std::size_t ranges = conversion.spans.size();
  const std::string bytes =
      dbbuild::BuildIpv6Database(std::move(conversion.spans), conversion.locations, &error);
  // An empty result is how the builder reports failure, with the reason in error. The same
  // variable takes the reason of a failed write, so one return serves both.
  if (bytes.empty() || !dbbuild::WriteBytes(output, bytes, &error)) return Failure(error);
  std::cout << "qqwry-build: " << ranges << " IPv6 ranges (" << conversion.charset << ", "
            << conversion.locations.size() << " locations, " << bytes.size()
            << " bytes) written to " << output << "\n";
  return 0;
}

int WorldMmdb(dbbuild::WorldOptions options, const std::vector<std::string>& files) {
  if (files.size() != 1) return Usage("--world-mmdb needs OUTPUT.mmdb");
  // The AS files may be left out, but without a city file there is nothing to do here. A world
  // file without cities is made by WorldMmdbFromLibloc.
  if (options.cities.empty()) return Usage("--world-mmdb needs --city CITY.mmdb");
  const std::string& output = files[0];
  // City and AS files are checked together: both options may be repeated, and the output may match
  // none of them.
  std::vector<std::string> inputs = options.cities;
  inputs.insert(inputs.end(), options.asns.begin(), options.asns.end());
  if (OutputIsAnInput(output, inputs)) return SameFile(output);
  dbbuild::WorldSummary summary;
  std::string error;
  if (!dbbuild::WriteWorldMmdb(options, output, &summary, &error)) return Failure(error);
  // In both arrays element 0 counts IPv4 and element 1 IPv6.
  std::cout << "qqwry-build: city data: " << summary.cityRanges[0] << " IPv4 and "
            << summary.cityRanges[1] << " IPv6 ranges; AS data: " << summary.asRanges[0]
            << " IPv4 and " << summary.asRanges[1] << " IPv6 ranges\n";
  std::cout << "qqwry-build: " << summary.networks << " networks, " << summary.records
            << " records, " << summary.nodes << " nodes, country names in " << summary.languages
            << " languages, built " << UtcText(static_cast<std::int64_t>(summary.buildEpoch))
            << (summary.aliased6to4 ? "" : "; 2002::/16 not aliased") << "\n";
  std::cout << "qqwry-build: " << summary.bytes << " bytes written to " << output << "\n";
  return 0;
}

// The world file from a libloc database: countries and ASes of its IPv4 networks.
int WorldMmdbFromLibloc(dbbuild::LiblocOptions libloc, const dbbuild::NameSources& names,
                        const std::vector<std::string>& files) {
  if (files.empty() || files.size() > 2) return Usage("--world-mmdb --from-libloc needs OUTPUT.mmdb");
  // As in FromLibloc, a first of two files is the database; with one file the input stays empty
  // and the default places are searched.
  if (files.size() == 2) libloc.input = files[0];
  const std::string& output = files.back();
  if (OutputIsAnInput(output, {libloc.input})) return SameFile(output);
  dbbuild::LiblocSource source;
  std::vector<dbbuild::SourceNetwork> pieces;
  dbbuild::WorldNames worldNames;
  std::string error;
  if (!dbbuild::ReadLibloc(libloc, &source, &pieces, &worldNames, &error)) return Failure(error);
  std::vector<dbbuild::WorldPlace> places;
  // Maps a country to its index in places, so that each country is stored once and the ranges
  // refer to it by number.
  std::unordered_map<std::string, std::uint32_t> placeOf;
  std::vector<dbbuild::WorldRange> ranges;
  ranges.reserve(pieces.size());
  for (const dbbuild::SourceNetwork& piece : pieces) {
    const std::string country(piece.country);
    // Stays in the range when the piece has no country, and so stands for "no place". Such a range
    // is still added, which keeps its AS number.
    std::uint32_t place = 0xFFFFFFFFu;
    if (!country.empty()) {
      // The size of places before the insertion is the index the new entry will get. For pieces in
      // CN, US and CN again, emplace gives 0, then 1, then finds 0 and adds nothing.
      const auto [found, added] =
          placeOf.emplace(country, static_cast<std::uint32_t>(places.size()));
      // Must follow at once for a newly added country, or the indexes in placeOf and the positions
      // in places drift apart. Only the country is filled in, as this source gives no cities.
      if (added) places.push_back({country, "", "", false, 0, 0});
      place = found->second;
    }
    ranges.push_back({piece.first, piece.last, place, piece.asn});
  }
  const std::string description =
      "tracert-location's world file: IPv4 networks with their country and autonomous system, "
      "from the libloc database " + source.path + " (" + source.vendor + ", created " +
      UtcText(source.createdAt) + "; " + source.license + "). Country names: iso-codes.";
  dbbuild::WorldSummary summary;
  // The AS names come from ReadLibloc and the sources of the country names from main. The
  // database's own creation time is passed on rather than the current time.
  if (!dbbuild::WriteWorldMmdb(places, ranges, worldNames.systems, description, source.createdAt,
                               names, output, &summary, &error)) {
    return Failure(error);
  }
  std::cout << "qqwry-build: " << source.path << ": " << pieces.size()
            << " IPv4 ranges, created " << UtcText(source.createdAt) << "\n";
  std::cout << "qqwry-build: " << summary.networks << " networks, " << summary.records
            << " records, country names in " << summary.languages << " languages; "
            << summary.bytes << " bytes written to " << output << "\n";
  return 0;
}

// A MaxMind DB file's metadata; false where the file is none.
bool MmdbInfo(const std::string& path) {
  dbbuild::mmdb::Metadata info;
  std::string error;
  // The reason is dropped on purpose of the fallback: Info calls this first for whatever file it
  // gets, and a false answer sends it on to the other format.
  if (!dbbuild::DescribeMmdb(path, &info, &error)) return false;
  std::string languages;
  for (const std::string& language : info.languages) {
    languages += (languages.empty() ? "" : " ") + language;
  }
  // A file of IP version 6 is shown as "IPv6 and IPv4", one of version 4 as "IPv4" alone.
  std::cout << "file:        " << path << " (MaxMind DB, IPv" << info.ipVersion
            << (info.ipVersion == 6 ? " and IPv4" : "") << ", " << info.nodeCount << " nodes, "
            << info.recordSize << "-bit records)\n"
            << "type:        " << info.databaseType << "\n"
            << "built:       " << UtcText(info.buildEpoch) << "\n"
            << "languages:   " << (languages.empty() ? "none" : languages) << "\n"
            << "description: " << info.description << "\n";
  return true;
}

int Info(const std::string& path) {
  if (MmdbInfo(path)) return 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure("cannot open " + path + ": " + std::strerror(errno));
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // The two header numbers take bytes 0 to 7; without this test number() would read past the end
  // of a shorter file.
  if (bytes.size() < 8) return Failure(path + " is no location database: too short");
  const auto number = [&](std::size_t at) {
    std::uint32_t value = 0;
    // Little-endian, built from the highest byte down: the bytes 08 01 00 00 give 0x108, or 264.
    // The cast keeps bytes from 0x80 up from being extended with their sign, which would set all
    // the higher bits.
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
  };
  const std::uint32_t first = number(0);
  const std::uint32_t last = number(4);
  // first and last are the offsets of the first and the last index entry, 7 bytes each, both after
  // the 8-byte header. last < first is tested before the subtraction, which would wrap. 7ull makes
  // the sum 64 bits wide, so an offset close to 4 GiB cannot wrap round to a small one and pass.
  if (first < 8 || last < first || (last - first) % 7 != 0 || last + 7ull > bytes.size()) {
    return Failure(path + " is no location database: its header leads outside it");
  }
  // One is added because last points at the start of the last entry: first 8 and last 22 are 14
  // bytes apart, which makes 3 ranges, and the file needs at least 29 bytes.
  std::cout << "file:   " << path << " (" << bytes.size() << " bytes, "
            << (last - first) / 7 + 1 << " ranges)\n";
  const std::string note = dbbuild::ReadNote(bytes);
  if (note.empty()) {
    std::cout << "note:   none (not written by this qqwry-build's conversions)\n";
  } else {
    std::cout << note;
  }
  return 0;
}

// The CSV's ranges with their texts in the code page; a character the code page cannot hold is
// refused with its line unless replace is given.
bool EncodeRanges(std::vector<dbbuild::Range>* ranges, int codePage, bool replace,
                  std::string* error) {
  // The texts are converted in place. On false the ranges before the bad one are already encoded
  // and the rest are not, so the caller must not use the list; nor may a list be passed through
  // twice.
  for (dbbuild::Range& range : *ranges) {
    for (const auto& [name, field] :
         {std::pair{"country", &range.country}, std::pair{"area", &range.area}}) {
      // This way cannot fail, so with replace the function returns true for any input.
      if (replace) {
        *field = dbbuild::EncodeReplacing(*field, codePage);
        continue;
      }
      std::optional<std::string> bytes = dbbuild::EncodeExactly(*field, codePage);
      // The field still holds its original text here, because it is overwritten only after this
      // test; the message can therefore quote it as it stood in the CSV.
      if (!bytes) {
        *error = "line " + std::to_string(range.line) + ": the " + name + " \"" + *field +
                 "\" has characters that " +
                 (codePage == kAnsiCodePage ? std::string("this system's ANSI code page")
                                            : "code page " + std::to_string(codePage)) +
                 " cannot hold (choose another with --code-page or --utf8, or --replace to "
                 "write '?' for them)";
        return false;
      }
      *field = std::move(*bytes);
    }
  }
  return true;
}

}  // namespace

// Nothing is converted while the options are read, so they may come in any order. The checks after
// the loop depend on their own order: each mode returns, and the later tests count on the earlier
// modes being gone.
int main(int argc, char** argv) {
  int codePage = kAnsiCodePage;
  // Kept apart from codePage because --ansi sets the value codePage already has; without the flag,
  // --ansi could not be refused in modes that choose their own encoding.
  bool codePageGiven = false;
  bool replace = false;
  bool fromLibloc = false;
  bool fromMmdb = false;
  bool info = false;
  std::string language;
  std::string source;
  dbbuild::MmdbOptions mmdb;
  dbbuild::WorldOptions world;
  bool worldMmdb = false;
  bool ipv6 = false;
  std::string optionError;
  std::vector<std::string> files;
  // The option's value, the next argument, which must not be empty.
  const auto value = [&](int* i, std::string* into) {
    // Tests argc first, so argv[*i + 1] is a real argument. A following option is not recognised
    // as one: "--asn --info" takes "--info" as the file name.
    if (*i + 1 >= argc || argv[*i + 1][0] == '\0') return false;
    *into = argv[++*i];
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Asked first, since it may consume a value. Where several code page options are given, the
    // last one wins.
    if (CodePageOption(argc, argv, &i, &codePage, &optionError)) {
      if (!optionError.empty()) return Usage(optionError);
      codePageGiven = true;
    } else if (argument == "--help" || argument == "-h") {
      // Acts as soon as it is reached: later arguments are not looked at, while a mistake before
      // it has already been reported.
      std::cout << UsageText();
      return 0;
    } else if (argument == "--version") {
      std::cout << "qqwry-build (tracert-location) " TRACERT_LOCATION_VERSION "\n";
      return 0;
    } else if (argument == "--from-libloc") {
      // Takes no value, because the database is optional: its name goes into files like the
      // output's, and the handler tells them apart by their number. --from-mmdb needs its file and
      // takes it at once.
      fromLibloc = true;
    } else if (argument == "--from-mmdb") {
      if (!value(&i, &mmdb.city)) return Usage("--from-mmdb needs CITY.mmdb");
      fromMmdb = true;
    } else if (argument == "--asn") {
      if (!value(&i, &mmdb.asn)) return Usage("--asn needs ASN.csv or ASN.mmdb");
      // Stored in both places because the mode may only become known later: mmdb.asn holds the
      // last file given, world.asns all of them.
      world.asns.push_back(mmdb.asn);
    } else if (argument == "--world-mmdb") {
      worldMmdb = true;
    } else if (argument == "--city") {
      std::string city;
      if (!value(&i, &city)) return Usage("--city needs CITY.mmdb");
      world.cities.push_back(city);
    } else if (argument == "--no-6to4") {
      world.alias6to4 = false;
    } else if (argument == "--source") {
      if (!value(&i, &source)) return Usage("--source needs a text");
    } else if (argument == "--replace") {
      replace = true;
    } else if (argument == "--ipv6") {
      ipv6 = true;
    } else if (argument == "--info") {
      info = true;
    } else if (argument == "--lang") {
      if (!value(&i, &language)) return Usage("--lang needs a language");
    } else if (argument.size() > 1 && argument[0] == '-') {
      return Usage("unknown option " + argument);
    } else {
      files.push_back(argument);
    }
  }
  // Comes before the plain --world-mmdb branch, which does not look at fromLibloc and would ask
  // for --city.
  if (worldMmdb && fromLibloc) {
    if (fromMmdb || ipv6 || codePageGiven || replace || info || !language.empty() ||
        !world.cities.empty() || !world.asns.empty() || !source.empty()) {
      return Usage("--world-mmdb --from-libloc takes a libloc database and OUTPUT.mmdb alone");
    }
    return WorldMmdbFromLibloc({}, world.names, files);
  }
  if (worldMmdb) {
    if (fromMmdb || ipv6 || codePageGiven || replace || info || !language.empty()) {
      return Usage("--world-mmdb takes --city, --asn, --source and --no-6to4 alone");
    }
    world.source = source;
    return WorldMmdb(world, files);
  }
  // From here on --world-mmdb was not given. alias6to4 is false once --no-6to4 has been read, so
  // it serves as the sign that the option was used.
  if (!world.cities.empty() || !world.alias6to4) {
    return Usage("--city and --no-6to4 go with --world-mmdb");
  }
  // world.asns keeps the count that mmdb.asn cannot show, as each --asn overwrites the one before.
  // Without this test all but the last would be dropped silently.
  if (world.asns.size() > 1) return Usage("--asn is given once, except with --world-mmdb");
  // Has to stand before the test of --ipv6 alone, which reads a CSV and would otherwise take this
  // case too.
  if (ipv6 && fromMmdb) {
    if (fromLibloc || codePageGiven || replace || info || !source.empty()) {
      return Usage("--from-mmdb with --ipv6 takes --asn and --lang alone");
    }
    mmdb.names.language = language;
    return FromMmdbIpv6(mmdb, files);
  }
  if (ipv6) {
    if (fromLibloc || codePageGiven || replace || info || !language.empty() ||
        !mmdb.asn.empty() || !source.empty()) {
      return Usage("--ipv6 takes a CSV and an output file alone");
    }
    return FromIpv6Csv(files);
  }
  if (fromLibloc && fromMmdb) return Usage("--from-libloc and --from-mmdb exclude each other");
  const bool conversion = fromLibloc || fromMmdb;
  if (conversion && (codePageGiven || replace)) {
    return Usage(std::string(fromLibloc ? "--from-libloc" : "--from-mmdb") +
                 " writes ASCII, or with --lang the language's code page");
  }
  // Reached by the libloc mode and by the CSV and --info modes as well, none of which uses these
  // two values; they are refused rather than ignored.
  if (!fromMmdb && (!mmdb.asn.empty() || !source.empty())) {
    return Usage("--asn and --source go with --from-mmdb");
  }
  if (fromLibloc) {
    dbbuild::LiblocOptions libloc;
    libloc.language = language;
    // --info is passed on instead of refused, since FromLibloc can describe its database; the
    // MaxMind mode below has no such form.
    return FromLibloc(libloc, files, info);
  }
  if (fromMmdb) {
    if (info) return Usage("--info takes a database file alone");
    mmdb.names.language = language;
    return FromMmdb(mmdb, files, source);
  }
  // Only the CSV conversion and --info on a file are left now. Neither translates names.
  if (!language.empty()) return Usage("--lang goes with --from-libloc or --from-mmdb");
  if (info) {
    // The number of files is tested here because Info is given files[0] directly.
    if (files.size() != 1 || codePageGiven || replace) {
      return Usage("--info needs DATABASE.dat alone, or --from-libloc");
    }
    return Info(files[0]);
  }
  if (files.size() != 2) return Usage("a CSV and an output file are needed");
  if (OutputIsAnInput(files[1], {files[0]})) return SameFile(files[1]);
  std::ifstream in(files[0], std::ios::binary);
  if (!in) return Failure("cannot open " + files[0] + ": " + std::strerror(errno));
  std::vector<dbbuild::Range> ranges;
  std::string error;
  // The order matters: the ranges are read, then checked, then encoded in place. The || chain
  // stops at the first step that fails, so error holds that step's reason and the half-encoded
  // ranges are never written.
  if (!dbbuild::ReadCsv(in, &ranges, &error) || !dbbuild::CheckRanges(ranges, &error) ||
      !EncodeRanges(&ranges, codePage, replace, &error)) {
    return Failure(files[0] + ": " + error);
  }
  // Called only once every row has been accepted, so an input refused above leaves an existing
  // output file as it was.
  if (!dbbuild::WriteDatabase(files[1], ranges, &error)) return Failure(error);
  std::cout << "qqwry-build: " << ranges.size() << " ranges written to " << files[1] << "\n";
  return 0;
}
