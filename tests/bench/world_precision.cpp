// Measures a world database against its sources, address by address: of the public IPv4
// addresses the city file places in a city (a state, a country), the share whose text names it,
// and of those the AS data give an AS, the share whose text names that AS.
// usage: world_precision CITY.mmdb ASN.csv WORLD.dat
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/dbbuild/country_names.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/mmdb_reader.h"
#include "tools/dbbuild/world_names.h"

namespace {

// The file's ranges as the reader sees them: first and last address, country and area text.
struct FileRange {
  // Both ends belong to the range.
  std::uint32_t first, last;
  std::string country, area;
};

// Reads width bytes as a number with the lowest byte first: 10 02 00 (hex) gives 0x210, or 528.
// The cast to unsigned char keeps bytes above 0x7F from being sign-extended.
std::uint32_t Number(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int k = width - 1; k >= 0; --k) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  }
  return value;
}

// A leading byte 2 marks a redirect: the next three bytes are the offset of the real string. *next
// then points just past these four bytes, where the record goes on, and not past the distant
// string, which is why the inner call gets nullptr.
std::string StringAt(const std::string& bytes, std::size_t at, std::size_t* next) {
  if (bytes[at] == 2) {
    if (next) *next = at + 4;
    return StringAt(bytes, Number(bytes, at + 1, 3), nullptr);
  }
  const std::size_t end = bytes.find('\0', at);
  if (next) *next = end + 1;
  return bytes.substr(at, end - at);
}

// The file opens with the offsets of its first and last index entries. Each entry has 7 bytes:
// four for the first address, three for the offset of a record, which begins with the last
// address.
std::vector<FileRange> ReadFile(const std::string& bytes) {
  const std::uint32_t first = Number(bytes, 0, 4);
  const std::uint32_t last = Number(bytes, 4, 4);
  std::vector<FileRange> ranges;
  // last is the offset of the final entry itself, hence the <=.
  for (std::uint32_t at = first; at <= last; at += 7) {
    std::size_t record = Number(bytes, at + 4, 3);
    FileRange range{Number(bytes, at, 4), Number(bytes, record, 4), {}, {}};
    std::size_t where = record + 4;
    // Byte 1 moves country and area together to another offset, so the area is then read from
    // there too. Byte 2 moves a single string and is left to StringAt.
    if (bytes[where] == 1) where = Number(bytes, where + 1, 3);
    std::size_t next = 0;
    range.country = StringAt(bytes, where, &next);
    range.area = StringAt(bytes, next, nullptr);
    ranges.push_back(std::move(range));
  }
  return ranges;
}

// compare shortens the length to what text holds, so a text shorter than start is unequal and
// nothing is thrown.
bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}
// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// end.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: world_precision CITY.mmdb ASN.csv WORLD.dat\n";
    return 2;
  }
  std::string error;
  std::unordered_map<std::string, std::string> names;
  dbbuild::Encoder encode;
  std::string charset;
  if (!dbbuild::CountryNamesAndEncoder({}, &names, &encode, &charset, &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::vector<dbbuild::Range> special;
  if (!dbbuild::SpecialRanges(encode, &special, &error)) return 1;

  // The sources: city ranges with their records, AS ranges with their numbers.
  dbbuild::mmdb::File city;
  // Each network holds an index into city.Records(), so city must stay open through the sweep.
  std::vector<dbbuild::mmdb::Network> places;
  if (!city.Open(argv[1], "", &error) ||
      !city.Networks(dbbuild::mmdb::Family::kIPv4,
                     [&](const dbbuild::mmdb::Network& n) { places.push_back(n); }, &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::ifstream csv(argv[2], std::ios::binary);
  std::vector<dbbuild::Range> systems;
  if (!dbbuild::ReadCsv(csv, &systems, &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::ifstream in(argv[3], std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  const std::vector<FileRange> file = ReadFile(bytes);

  // One sweep over the three sorted lists, in pieces where none of them changes.
  std::uint64_t withCity = 0, cityKept = 0, withState = 0, stateKept = 0, withCountry = 0,
                countryKept = 0, withAs = 0, asKept = 0;
  // The indexes into places, systems and file only move forward, so each list is passed once; this
  // relies on all three being sorted by address.
  std::size_t p = 0, s = 0, f = 0;
  std::uint64_t cursor = 0;
  const std::string none;
  while (p < places.size()) {
    const dbbuild::mmdb::Network& place = places[p];
    // Jumps over a gap between places, but never moves back inside a place that is partly done.
    cursor = std::max<std::uint64_t>(cursor, place.first.V4());
    if (cursor > place.last.V4()) {
      ++p;
      continue;
    }
    std::uint64_t to = place.last.V4();
    while (f < file.size() && file[f].last < cursor) ++f;
    // Ranges that end before the cursor are skipped by now, so the start alone decides whether
    // this one holds it.
    const bool inFile = f < file.size() && file[f].first <= cursor;
    if (inFile) {
      to = std::min<std::uint64_t>(to, file[f].last);
    } else if (f < file.size()) {
      // In a gap of the file the piece stops just before the next range: with the cursor at 100, a
      // place up to 199 and the next range from 150, this piece is 100 to 149 and the next starts
      // at 150.
      to = std::min<std::uint64_t>(to, file[f].first - 1);
    }
    while (s < systems.size() && systems[s].end < cursor) ++s;
    const bool inAs = s < systems.size() && systems[s].start <= cursor;
    if (inAs) {
      to = std::min<std::uint64_t>(to, systems[s].end);
    } else if (s < systems.size()) {
      to = std::min<std::uint64_t>(to, std::uint64_t{systems[s].start} - 1);
    }
    // Only public addresses count: the overlap with each special range is taken off. A piece of
    // 256 addresses with 128 of them special counts 128.
    std::uint64_t count = to - cursor + 1;
    for (const dbbuild::Range& range : special) {
      const std::uint64_t a = std::max<std::uint64_t>(cursor, range.start);
      const std::uint64_t b = std::min<std::uint64_t>(to, range.end);
      if (a <= b) count -= b - a + 1;
    }
    const dbbuild::mmdb::Record& record = city.Records()[place.record];
    // Where the file has no range the text is empty, so the addresses enter the totals but do not
    // count as named.
    const std::string& text = inFile ? file[f].country : none;
    const std::string& area = inFile ? file[f].area : none;
    if (!record.city.empty()) {
      withCity += count;
      const std::string name = dbbuild::AsciiText(record.city);
      // The name must be the whole text or be followed by a comma, so "York" does not match
      // "Yorkton, ...".
      if (text == name || StartsWith(text, name + ", ")) cityKept += count;
    }
    if (!record.state.empty()) {
      withState += count;
      const std::string state = dbbuild::AsciiText(record.state);
      // The state may be the whole text, its first part, or a part between two commas after the
      // city.
      if (text == state || StartsWith(text, state + ", ") ||
          text.find(", " + state + ", ") != std::string::npos) {
        stateKept += count;
      }
    }
    if (!record.country.empty()) {
      withCountry += count;
      const auto name = names.find(record.country);
      // A country code without a known name is expected in the text as the code itself.
      if (EndsWith(text, dbbuild::AsciiText(name != names.end() ? name->second : record.country))) {
        countryKept += count;
      }
    }
    if (inAs) {
      withAs += count;
      // For the AS rows the country field holds the number. Requiring the end or a space after it
      // keeps AS12 from matching AS123.
      const std::string wanted = " AS" + systems[s].country;
      if (area == wanted || StartsWith(area, wanted + " ")) asKept += count;
    }
    cursor = to + 1;
  }
  const auto share = [](std::uint64_t part, std::uint64_t whole) {
    // With nothing to measure the share is 100%, which also avoids dividing by zero.
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100.0;
  };
  std::printf("of the public IPv4 addresses the sources place   share whose text names it\n");
  std::printf("  in a city     %12llu                            %6.2f%% (goal >= 85%%)\n",
              static_cast<unsigned long long>(withCity), share(cityKept, withCity));
  std::printf("  in a state    %12llu                            %6.2f%%\n",
              static_cast<unsigned long long>(withState), share(stateKept, withState));
  std::printf("  in a country  %12llu                            %6.2f%% (goal 100%%)\n",
              static_cast<unsigned long long>(withCountry), share(countryKept, withCountry));
  std::printf("  in an AS      %12llu                            %6.2f%% (goal 100%%)\n",
              static_cast<unsigned long long>(withAs), share(asKept, withAs));
  return 0;
}
