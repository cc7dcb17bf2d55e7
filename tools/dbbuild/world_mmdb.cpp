// The world file written: the city files' networks streamed in address order and joined with the
// AS ranges, each (place, AS) pair one record, the special-purpose ranges cut out of the tree.
#include "tools/dbbuild/world_mmdb.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "tools/dbbuild/country_names.h"
#include "tools/dbbuild/csv_reader.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/gettext_catalogue.h"
#include "tools/dbbuild/mmdb_reader.h"
#include "tools/dbbuild/source_ranges.h"
#include "tools/dbbuild/mmdb_writer.h"
#include "tools/dbbuild/special_ranges.h"

namespace dbbuild {
namespace {

using mmdb::Bits;
using mmdb::Value;

// Stands for "no place" in Emit and RecordOf, and for "record not looked at yet" in a file's
// placeOf table. Place ids count up from 0, so the largest 32-bit number is free for this.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// IPv4 takes the numbers 0 to this one in the tree, so comparing an address with it tells the two
// families apart.
constexpr Bits kIpv4Last = 0xFFFFFFFFu;
constexpr Bits kMappedFirst = Bits{0xFFFF} << 32;  // ::ffff:0:0/96, which leads to IPv4
constexpr Bits kMappedLast = kMappedFirst | 0xFFFFFFFFu;
// Adding 1 to this wraps round to 0, which is why the loops below test for the end of a range
// before they step past it.
constexpr Bits kLast = ~Bits{0};

// A stretch of the tree's addresses (IPv4 in the low 32 bits) with a number: an AS, or nothing.
struct Span {
  // Both ends are included, so a single address has first equal to last.
  Bits first;
  Bits last;
  std::uint32_t value;
};

// A dotted IPv4 address or an IPv6 one, as the tree numbers it.
bool ParseAddress(const std::string& text, Bits* value, bool* ipv6) {
  unsigned char bytes[16];
  *ipv6 = text.find(':') != std::string::npos;
  if (inet_pton(*ipv6 ? AF_INET6 : AF_INET, text.c_str(), bytes) != 1) return false;
  *value = 0;
  for (int k = 0; k < (*ipv6 ? 16 : 4); ++k) *value = *value << 8 | bytes[k];
  return true;
}

// Rows "first,last,..." of either family, blank lines and '#' comments skipped; row gets the
// range and the remaining fields. An IPv6 row inside ::/96 or ::ffff:0:0/96 (IPv4's places) is
// left out.
bool ReadRows(std::istream& in, const std::string& name,
              const std::function<bool(const Span&, const std::vector<std::string>&, std::string*)>&
                  row,
              std::string* error) {
  CsvReader reader(in);
  std::vector<std::string> fields;
  std::size_t line = 0;
  // The caller must pass an empty error: whatever it holds after a row is read counts as that
  // row's failure.
  while (reader.Row(&fields, &line, error)) {
    const auto fail = [&](const std::string& why) {
      *error = name + ": line " + std::to_string(line) + ": " + why;
      return false;
    };
    if (!error->empty()) return fail(*error);
    // A blank line may come as no fields at all or as one empty field.
    if (fields.empty() || (fields.size() == 1 && fields[0].empty()) ||
        (!fields[0].empty() && fields[0][0] == '#')) {
      continue;
    }
    // At least one field must remain once the range is taken off, so a callback may read fields[0]
    // without checking.
    if (fields.size() < 3) return fail("a row needs first,last and more");
    Span span{};
    bool firstSix = false, lastSix = false;
    if (!ParseAddress(fields[0], &span.first, &firstSix) ||
        !ParseAddress(fields[1], &span.last, &lastSix) || firstSix != lastSix) {
      return fail("\"" + fields[0] + "\",\"" + fields[1] + "\" are no addresses of one family");
    }
    if (span.last < span.first) return fail("the range ends before it starts");
    // For ::ffff:0:0/96 the test is for an overlap, so a row that only reaches into it is left out
    // whole.
    if (firstSix && (span.last <= kIpv4Last || (span.first <= kMappedLast && span.last >= kMappedFirst))) {
      continue;
    }
    // The callback counts its fields from the third column: for an AS row, fields[0] is the number
    // and fields[1] the organisation.
    fields.erase(fields.begin(), fields.begin() + 2);
    // Kept apart from error so that fail can put the name and line in front of the callback's
    // reason.
    std::string why;
    if (!row(span, fields, &why)) return fail(why);
  }
  return true;
}



// The special-purpose ranges of both families and ::ffff:0:0/96, joined where they touch: the
// addresses that the tree leaves without a record of their own.
bool Holes(std::vector<Span>* holes, std::string* error) {
  for (const std::string_view csv : {kSpecialRangesCsv, kSpecialIpv6RangesCsv}) {
    std::istringstream in{std::string(csv)};
    if (!ReadRows(in, "the special-purpose ranges built in",
                  [&](const Span& span, const std::vector<std::string>&, std::string*) {
                    // The spans keep their value of 0; for a hole only the two ends count.
                    holes->push_back(span);
                    return true;
                  },
                  error)) {
      return false;
    }
  }
  // Added by hand, because ReadRows drops IPv6 rows that touch this range. As a hole it receives
  // no networks, and Finish can then lead it to IPv4.
  holes->push_back({kMappedFirst, kMappedLast, 0});
  std::sort(holes->begin(), holes->end(),
            [](const Span& a, const Span& b) { return a.first < b.first; });
  std::vector<Span> joined;
  for (const Span& hole : *holes) {
    if (!joined.empty() && (joined.back().last == kLast || hole.first <= joined.back().last + 1)) {
      // The larger end is kept, since a hole may lie wholly inside the one before it.
      joined.back().last = std::max(joined.back().last, hole.last);
    } else {
      joined.push_back(hole);
    }
  }
  holes->swap(joined);
  return true;
}

// "2026-06-05".
std::string DateText(std::int64_t seconds) {
  using namespace std::chrono;
  // Rounding down, not towards zero, puts times before 1970 on the right day: 86399 gives
  // 1970-01-01 and -1 gives 1969-12-31.
  const year_month_day date{floor<days>(sys_seconds{std::chrono::seconds(seconds)})};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// A catalogue's folder name as GeoIP2 writes a language: "zh_CN" -> "zh-CN", "sr@latin" ->
// "sr-Latn".
std::string LanguageKey(std::string folder) {
  std::string variant;
  // The variant comes off before the underscores are replaced and goes back on last: "sr_RS@latin"
  // becomes "sr-RS-Latn". A variant other than the two below is kept as written, so "ca@valencia"
  // becomes "ca-valencia".
  if (const std::size_t at = folder.find('@'); at != std::string::npos) {
    variant = folder.substr(at + 1);
    folder.erase(at);
    if (variant == "latin") variant = "Latn";
    if (variant == "cyrillic") variant = "Cyrl";
  }
  std::replace(folder.begin(), folder.end(), '_', '-');
  return variant.empty() ? folder : folder + "-" + variant;
}

// The world file being made: places and AS ranges in, records and the tree out.
class Builder {
 public:
  // The calls have an order: Prepare and SetAs first, then for each family BeginFamily, City with
  // ascending ranges and EndFamily, and Finish last. IPv4 must go before IPv6, because h_ moves
  // only forward through the holes. Place may be called at any point before the City call that
  // uses its id.
  Builder() : writer_(6) {}

  // Country names in English and every language iso-codes' catalogues translate them into.
  bool Prepare(const NameSources& sources, std::string* error) {
    if (!Holes(&holes_, error)) return false;
    std::vector<IsoCountry> countries;
    std::string why;
    if (!ReadIsoCountries(sources.isoCodesJson, &countries, error)) return false;
    english_ = CountryNames(countries, nullptr);
    std::vector<std::pair<std::string, std::filesystem::path>> catalogues;
    std::error_code ignored;
    // A locale folder that cannot be opened gives no entries and no error; the file then has
    // English country names alone.
    for (const auto& entry : std::filesystem::directory_iterator(sources.localeDirectory, ignored)) {
      const std::filesystem::path mo = entry.path() / "LC_MESSAGES" / "iso_3166-1.mo";
      if (std::filesystem::is_regular_file(mo, ignored)) {
        catalogues.emplace_back(LanguageKey(entry.path().filename().string()), mo);
      }
    }
    // By key, so that the file does not depend on the order the folder lists them in.
    std::sort(catalogues.begin(), catalogues.end());
    languages_ = {"en"};
    for (const auto& [key, path] : catalogues) {
      const std::optional<std::string> mo = ReadWholeFile(path.string());
      Catalogue catalogue;
      // A catalogue that cannot be read or parsed is passed over, and its reason dropped, so one
      // bad translation does not stop the build. "en" is passed over because Country writes that
      // key itself, and a map should not hold it twice.
      if (!mo || !ParseCatalogue(*mo, &catalogue, &why) || key == "en") continue;
      bool any = false;
      for (auto& [code, name] : CountryNames(countries, &catalogue)) {
        // A name equal to the English one is not stored, which saves space. A language in which
        // every name is equal is not listed in languages_ either.
        if (name == english_[code]) continue;
        translated_[code].emplace_back(key, std::move(name));
        any = true;
      }
      if (any) languages_.push_back(key);
    }
    for (auto& [code, names] : translated_) std::sort(names.begin(), names.end());
    // The keys first, where the shortest pointers reach them: every record points to its keys.
    for (const char* key : {"city", "country", "location", "subdivisions", "names", "en",
                            "iso_code", "latitude", "longitude", "autonomous_system_number",
                            "autonomous_system_organization"}) {
      writer_.Data().Store(Value::String(key));
    }
    return true;
  }

  const std::vector<std::string>& Languages() const { return languages_; }

  std::uint32_t Place(const WorldPlace& place) {
    // The zero byte after each text keeps the borders apart, so state "ab" with city "c" does not
    // meet state "a" with city "bc".
    std::string key = place.country + '\0' + place.state + '\0' + place.city + '\0';
    if (place.located) {
      // The coordinates go in as raw bytes, so places match only when these are identical. A place
      // without coordinates has a shorter key and stays distinct from one at 0, 0.
      key.append(reinterpret_cast<const char*>(&place.latitude), sizeof place.latitude);
      key.append(reinterpret_cast<const char*>(&place.longitude), sizeof place.longitude);
    }
    // The id is the place's index in places_. For a place already known, emplace changes nothing
    // and the earlier id is returned.
    const auto [found, added] = placeIds_.emplace(std::move(key), places_.size());
    if (added) places_.push_back(place);
    return static_cast<std::uint32_t>(found->second);
  }

  void SetAs(std::vector<Span> systems, std::unordered_map<std::uint32_t, std::string> names) {
    // The search in BeginFamily and the walk by j_ need ranges that are sorted and do not overlap.
    // With 10-20 for AS 1 and 15-30 for AS 2, AS 2 keeps 21-30; a range wholly inside an earlier
    // one disappears. For equal first addresses the one read first wins, so the order of the
    // sources matters.
    SortAndClip(&systems);
    as_ = std::move(systems);
    organisations_ = std::move(names);
  }
  std::size_t AsRanges(bool ipv6) const {
    return static_cast<std::size_t>(std::count_if(as_.begin(), as_.end(), [&](const Span& span) {
      // A range is counted under the family of its first address.
      return (span.first > kIpv4Last) == ipv6;
    }));
  }

  void BeginFamily(bool ipv6) {
    // IPv6 starts right after ::/96, where the tree keeps IPv4.
    cursor_ = ipv6 ? kIpv4Last + 1 : 0;
    end_ = ipv6 ? kLast : kIpv4Last;
    done_ = false;
    // Finds the first AS range that does not end before the family starts, by a binary search over
    // the sorted as_.
    j_ = static_cast<std::size_t>(
        std::partition_point(as_.begin(), as_.end(),
                             [&](const Span& span) { return span.last < cursor_; }) -
        as_.begin());
  }

  // A range of a city file, in address order; the addresses before it since the last get their
  // AS alone. ownAsn: the AS the city record names itself, for addresses the AS data leave out.
  bool City(Bits first, Bits last, std::uint32_t place, std::uint32_t ownAsn, std::string* error) {
    // Once the family's last address is handled, cursor_ cannot move past it, so done_ has to turn
    // away further ranges.
    if (done_ || last < cursor_) return true;
    // Addresses before cursor_ are already settled. A range that overlaps an earlier one keeps
    // only the part after it, and a range wholly before the cursor was dropped above.
    first = std::max(first, cursor_);
    last = std::min(last, end_);
    if (first > last) return true;
    if (first > cursor_ && !AsOnly(cursor_, first - 1, error)) return false;
    Bits at = first;
    // Cuts the range wherever the AS changes. For a city range 0-99 and AS 7 at 20-29, the pieces
    // are 0-19 with ownAsn, 20-29 with AS 7 and 30-99 with ownAsn.
    while (true) {
      while (j_ < as_.size() && as_[j_].last < at) ++j_;
      Bits to = last;
      bool ok;
      if (j_ < as_.size() && as_[j_].first <= at) {
        to = std::min(last, as_[j_].last);
        ok = Emit(at, to, place, as_[j_].value, error);
      } else {
        // The next AS range starts further on within this one, so the piece without AS data stops
        // just before it.
        if (j_ < as_.size() && as_[j_].first <= last) to = as_[j_].first - 1;
        ok = Emit(at, to, place, ownAsn, error);
      }
      if (!ok) return false;
      // Tested before the step, since to + 1 wraps to 0 when to is the last IPv6 address.
      if (to == last) break;
      at = to + 1;
    }
    if (last == end_) {
      done_ = true;
    } else {
      cursor_ = last + 1;
    }
    return true;
  }

  bool EndFamily(std::string* error) {
    // The addresses after the last city range still get their AS. A family without any city range
    // goes through here as a whole.
    if (!done_ && !AsOnly(cursor_, end_, error)) return false;
    done_ = true;
    // Emptying the pending piece here also keeps the end of IPv4 from being joined to the start of
    // IPv6, whose numbers follow directly.
    return Flush(error);
  }

  bool Finish(const mmdb::WriterMetadata& metadata, bool alias6to4, const std::string& output,
              WorldSummary* summary, std::string* error) {
    // Does nothing after EndFamily, which leaves no piece pending.
    if (!Flush(error)) return false;
    std::string why;
    // Without IPv4 networks there is nothing to alias; the file still reads.
    if (writer_.AliasIpv4(kMappedFirst, 96, &why) && alias6to4) {
      // 0x2002 shifted by 112 fills the top 16 of the 128 bits, which is the prefix 2002::/16. A
      // refusal is no error: aliased6to4 stays false and the file is written all the same.
      summary->aliased6to4 = writer_.AliasIpv4(Bits{0x2002} << 112, 16, &why);
    }
    summary->networks = writer_.NetworkCount();
    summary->records = records_.size();
    summary->nodes = writer_.NodeCount();
    summary->languages = languages_.size();
    const std::string bytes = writer_.Finish(metadata, error);
    // Empty bytes are the writer's sign of failure, so nothing is written to output then.
    if (bytes.empty()) return false;
    summary->bytes = bytes.size();
    return WriteBytes(output, bytes, error);
  }

 private:
  bool AsOnly(Bits from, Bits to, std::string* error) {
    while (j_ < as_.size() && as_[j_].last < from) ++j_;
    // Walks with k and leaves j_ in place, because the last AS range may run on into the city
    // range that follows. With an AS at 0-100 and a city at 50-59, this emits 0-49 and City needs
    // the same range again. Addresses between the AS ranges get nothing.
    for (std::size_t k = j_; k < as_.size() && as_[k].first <= to; ++k) {
      if (!Emit(std::max(from, as_[k].first), std::min(to, as_[k].last), kNone, as_[k].value,
                error)) {
        return false;
      }
    }
    return true;
  }

  // A piece with one record, joined to the one before where they touch and agree.
  bool Emit(Bits first, Bits last, std::uint32_t place, std::uint32_t asn, std::string* error) {
    // Nothing is known of these addresses, so they stay out of the tree. The gap also keeps the
    // pieces on either side from being joined.
    if (place == kNone && asn == 0) return true;
    const std::uint32_t record = RecordOf(place, asn);
    // Equal records mean an equal place and AS, so 0-19 and 20-29 with one record go to the tree
    // as the single range 0-29.
    if (pending_ && pendingRecord_ == record && pendingLast_ + 1 == first) {
      pendingLast_ = last;
      return true;
    }
    // The piece before has to go into the tree before its fields are overwritten.
    if (!Flush(error)) return false;
    pending_ = true;
    pendingFirst_ = first;
    pendingLast_ = last;
    pendingRecord_ = record;
    return true;
  }

  // The pending piece into the tree, the holes cut out of it.
  bool Flush(std::string* error) {
    if (!pending_) return true;
    // Cleared first, so that no way out of this function leaves the piece to be inserted again.
    pending_ = false;
    while (h_ < holes_.size() && holes_[h_].last < pendingFirst_) ++h_;
    Bits at = pendingFirst_;
    for (std::size_t k = h_; k < holes_.size() && holes_[k].first <= pendingLast_; ++k) {
      if (holes_[k].first > at &&
          !writer_.InsertRange(at, holes_[k].first - 1, pendingRecord_, error)) {
        return false;
      }
      // The hole covers the rest of the piece. Leaving here also avoids last + 1 for a hole that
      // ends at the last address.
      if (holes_[k].last >= pendingLast_) return true;
      at = std::max(at, holes_[k].last + 1);
    }
    return writer_.InsertRange(at, pendingLast_, pendingRecord_, error);
  }

  std::uint32_t Country(const std::string& code) {
    // Each code is stored once. The 0 holds the slot until Store gives the real value below, and
    // later calls return that.
    const auto [found, added] = countries_.emplace(code, 0);
    if (!added) return found->second;
    const auto name = english_.find(code);
    // A code that iso-codes does not list gets the code itself as its English name.
    std::vector<std::pair<std::string, Value>> names{
        {"en", Value::String(name != english_.end() ? name->second : code)}};
    for (const auto& [language, text] : translated_[code]) {
      names.emplace_back(language, Value::String(text));
    }
    found->second = writer_.Data().Store(Value::Map(
        {{"iso_code", Value::String(code)}, {"names", Value::Map(std::move(names))}}));
    return found->second;
  }

  static Value English(const std::string& name) {
    return Value::Map({{"names", Value::Map({{"en", Value::String(name)}})}});
  }

  std::uint32_t RecordOf(std::uint32_t place, std::uint32_t asn) {
    // The place fills the upper half and the AS the lower, so different pairs cannot share a key:
    // place 2 with AS 15169 gives 2 * 2^32 + 15169.
    const std::uint64_t key = std::uint64_t{place} << 32 | asn;
    const auto [found, added] = records_.emplace(key, 0);
    if (!added) return found->second;
    // The parts go in whole: the first record of a place holds them, and every later one
    // points to them there (the data section finds their bytes again), which saves a pointer
    // a place over storing them apart.
    std::vector<std::pair<std::string, Value>> pairs;
    // Must come before places_ is indexed, as kNone is no index. A field that is not known is left
    // out of the record, not written empty.
    if (place != kNone) {
      const WorldPlace& p = places_[place];
      if (!p.city.empty()) pairs.emplace_back("city", English(p.city));
      if (!p.country.empty()) pairs.emplace_back("country", Value::Stored(Country(p.country)));
      if (p.located) {
        pairs.emplace_back("location", Value::Map({{"latitude", Value::Double(p.latitude)},
                                                   {"longitude", Value::Double(p.longitude)}}));
      }
      if (!p.state.empty()) pairs.emplace_back("subdivisions", Value::Array({English(p.state)}));
    }
    if (asn != 0) {
      pairs.emplace_back("autonomous_system_number", Value::Uint32(asn));
      const auto organisation = organisations_.find(asn);
      // An AS without a known name keeps its number alone.
      if (organisation != organisations_.end() && !organisation->second.empty()) {
        pairs.emplace_back("autonomous_system_organization", Value::String(organisation->second));
      }
    }
    found->second = writer_.Data().Store(Value::Map(std::move(pairs)));
    return found->second;
  }

  mmdb::Writer writer_;
  // Sorted, apart from one another, and with at least one address between neighbours, as Holes
  // leaves them.
  std::vector<Span> holes_;
  // The first hole that may still reach the pending piece or a later one. It is not set back
  // between the families.
  std::size_t h_ = 0;
  std::unordered_map<std::string, std::string> english_;
  // By country code, pairs of language and name, just where the name differs from the English one.
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> translated_;
  std::vector<std::string> languages_;
  std::unordered_map<std::string, std::size_t> placeIds_;
  std::vector<WorldPlace> places_;
  std::unordered_map<std::string, std::uint32_t> countries_;
  std::unordered_map<std::uint64_t, std::uint32_t> records_;
  std::vector<Span> as_;
  std::unordered_map<std::uint32_t, std::string> organisations_;
  // The first AS range that may still reach the addresses to come; BeginFamily sets it for each
  // family.
  std::size_t j_ = 0;
  // The family's first address not yet settled; without meaning once done_ is set.
  Bits cursor_ = 0;
  Bits end_ = 0;
  bool done_ = false;
  // While this is set, the three fields below hold a piece that has not gone into the tree yet,
  // since the next one may extend it.
  bool pending_ = false;
  Bits pendingFirst_ = 0;
  Bits pendingLast_ = 0;
  std::uint32_t pendingRecord_ = 0;
};

bool EndsWith(const std::string& value, std::string_view suffix) {
  // The length is checked first, as the subtraction below would wrap for a value shorter than the
  // suffix.
  return value.size() >= suffix.size() &&
         value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The AS data of every source, with their organisations' names.
bool ReadAs(const std::vector<std::string>& paths, std::vector<Span>* systems,
            std::unordered_map<std::uint32_t, std::string>* names,
            std::vector<WorldSource>* sources, std::string* error) {
  for (const std::string& path : paths) {
    // The ending is compared exactly, so a file named ".CSV" is opened as a MaxMind DB.
    if (EndsWith(path, ".csv")) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
      }
      const bool read = ReadRows(
          in, path,
          [&](const Span& span, const std::vector<std::string>& fields, std::string* why) {
            std::uint32_t asn = 0;
            if (!ParseAsNumber(fields[0], &asn)) {
              *why = "\"" + fields[0] + "\" is no AS number";
              return false;
            }
            // 0 means "no AS" throughout, so such a row is skipped. Kept, it could take addresses
            // from a later range that names a real AS.
            if (asn == 0) return true;
            systems->push_back({span.first, span.last, asn});
            // emplace keeps the first name seen for a number, so earlier sources win here too.
            if (fields.size() > 1 && !fields[1].empty()) names->emplace(asn, fields[1]);
            return true;
          },
          error);
      if (!read) return false;
      sources->push_back({path, "CSV", 0});
      continue;
    }
    mmdb::File file;
    if (!file.Open(path, "", error)) return false;
    sources->push_back({path, file.Info().databaseType, file.Info().buildEpoch});
    for (const mmdb::Family family : {mmdb::Family::kIPv4, mmdb::Family::kIPv6}) {
      const bool read = file.Networks(
          family,
          [&](const mmdb::Network& network) {
            const mmdb::Record& record = file.Records()[network.record];
            if (record.asn == 0) return;
            const Bits first = Bits{network.first.high} << 64 | network.first.low;
            const Bits last = Bits{network.last.high} << 64 | network.last.low;
            // IPv6 networks within IPv4's places are not IPv6 networks.
            if (family == mmdb::Family::kIPv6 && (first <= kMappedLast)) return;
            systems->push_back({first, last, record.asn});
            if (!record.organisation.empty()) names->emplace(record.asn, record.organisation);
          },
          error);
      if (!read) {
        *error = path + ": " + *error;
        return false;
      }
    }
  }
  return true;
}

// A city file's range with its place and the AS its own record names.
struct CityRange {
  Bits first;
  Bits last;
  std::uint32_t place;
  std::uint32_t asn;
};

// The ranges of both, sorted; later's only where earlier has none.
std::vector<CityRange> Combine(std::vector<CityRange> earlier, std::vector<CityRange> later) {
  // Both lists must be sorted and free of overlaps within themselves; the result then is as well.
  // With 10-19 in earlier and 0-29 in later, the later range is cut to 0-9 and 20-29.
  std::vector<CityRange> kept;
  kept.reserve(later.size());
  std::size_t e = 0;
  for (const CityRange& range : later) {
    while (e < earlier.size() && earlier[e].last < range.first) ++e;
    Bits at = range.first;
    bool left = true;  // addresses of the range remain from at on
    for (std::size_t k = e; left && k < earlier.size() && earlier[k].first <= range.last; ++k) {
      if (earlier[k].first > at) kept.push_back({at, earlier[k].first - 1, range.place, range.asn});
      // The earlier range covers everything up to the end, so nothing is left. This also avoids
      // stepping past the last address of the tree.
      if (earlier[k].last >= range.last) {
        left = false;
      } else {
        at = std::max(at, earlier[k].last + 1);
      }
    }
    if (left) kept.push_back({at, range.last, range.place, range.asn});
  }
  std::vector<CityRange> merged;
  merged.reserve(earlier.size() + kept.size());
  // The two lists share no address by now, so ordering them by first address is enough.
  std::merge(earlier.begin(), earlier.end(), kept.begin(), kept.end(), std::back_inserter(merged),
             [](const CityRange& a, const CityRange& b) { return a.first < b.first; });
  return merged;
}

std::string Describe(const WorldSummary& summary, const std::string& source) {
  std::string text =
      "tracert-location's world file: IPv4 and IPv6 networks with their city, state, country, "
      "coordinates and autonomous system. City data:";
  bool dbip = false;
  for (const WorldSource& city : summary.cities) {
    text += " " + std::filesystem::path(city.path).filename().string() + " (" + city.type +
            ", built " + DateText(city.built) + ")";
    std::string lower = city.type + " " + city.path;
    // Lower case lets the search below find "dbip" however the type or path spells it. The
    // character goes through unsigned char because tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("dbip") != std::string::npos) dbip = true;
  }
  if (dbip) text += ": IP Geolocation by DB-IP (https://db-ip.com), CC BY 4.0";
  text += ". AS data:";
  if (summary.asns.empty()) text += " the city files' own";
  for (const WorldSource& as : summary.asns) {
    text += " " + std::filesystem::path(as.path).filename().string();
    // A source without a build time, such as a CSV, is named by its file name alone.
    if (as.built != 0) text += " (" + as.type + ", built " + DateText(as.built) + ")";
  }
  text += ". Country names: iso-codes.";
  if (!source.empty()) text += " " + source;
  return text;
}

mmdb::WriterMetadata WorldMetadata(const Builder& builder, const WorldSummary& summary,
                             const std::string& description) {
  mmdb::WriterMetadata metadata;
  metadata.databaseType = "tracert-location-World";
  metadata.languages = builder.Languages();
  metadata.description = {{"en", description}};
  // The caller must have set the summary's build time, and the builder must have been prepared,
  // before this is called.
  metadata.buildEpoch = summary.buildEpoch;
  return metadata;
}

}  // namespace

bool WriteWorldMmdb(const WorldOptions& options, const std::string& output,
                    WorldSummary* summary, std::string* error) {
  *summary = {};
  if (options.cities.empty()) {
    *error = "the world file needs a city file";
    return false;
  }
  Builder builder;
  if (!builder.Prepare(options.names, error)) return false;
  std::vector<Span> systems;
  std::unordered_map<std::uint32_t, std::string> organisations;
  if (!ReadAs(options.asns, &systems, &organisations, &summary->asns, error)) return false;
  builder.SetAs(std::move(systems), std::move(organisations));
  // Counted after SetAs, so these are the ranges left once overlaps are settled, not the rows
  // read.
  summary->asRanges[0] = builder.AsRanges(false);
  summary->asRanges[1] = builder.AsRanges(true);

  std::vector<std::unique_ptr<mmdb::File>> files;
  for (const std::string& path : options.cities) {
    files.push_back(std::make_unique<mmdb::File>());
    // Every city file is opened before the first network is read, so a file that cannot be opened
    // stops the work early.
    if (!files.back()->Open(path, "", error)) return false;
    const mmdb::Metadata& info = files.back()->Info();
    summary->cities.push_back({path, info.databaseType, info.buildEpoch});
  }
  for (int family = 0; family < 2; ++family) {
    const bool ipv6 = family == 1;
    // The files that can hold the family: one is streamed into the tree; of several, the ranges
    // are gathered first, each file's filling only what the files before it leave open.
    std::vector<std::size_t> candidates;
    for (std::size_t f = 0; f < files.size(); ++f) {
      // Every file may hold IPv4, but just those of IP version 6 can hold IPv6. With no candidate
      // at all, EndFamily still writes the AS ranges of the family.
      if (!ipv6 || files[f]->Info().ipVersion == 6) candidates.push_back(f);
    }
    builder.BeginFamily(ipv6);
    std::vector<CityRange> gathered;
    for (const std::size_t f : candidates) {
      mmdb::File& file = *files[f];
      std::vector<std::uint32_t> placeOf;  // the file's records by their place, each found once
      std::vector<CityRange> ranges;
      std::size_t count = 0;
      bool ok = true;
      std::string failure;
      const bool read = file.Networks(
          ipv6 ? mmdb::Family::kIPv6 : mmdb::Family::kIPv4,
          [&](const mmdb::Network& network) {
            // The callback has no return value to stop the walk with, so after a failure it lets
            // the remaining networks pass.
            if (!ok) return;
            const std::vector<mmdb::Record>& records = file.Records();
            // Checked at each network, because the file's list of records may have grown since the
            // last one.
            if (placeOf.size() < records.size()) placeOf.resize(records.size(), kNone);
            const mmdb::Record& record = records[network.record];
            std::uint32_t& place = placeOf[network.record];
            if (place == kNone) {
              place = builder.Place({record.country, record.state, record.city, record.located,
                                     record.latitude, record.longitude});
            }
            // Counts the networks as read, before overlaps and special ranges take anything away.
            ++count;
            const CityRange range{Bits{network.first.high} << 64 | network.first.low,
                                  Bits{network.last.high} << 64 | network.last.low, place,
                                  record.asn};
            // A single file needs no comparing, so its ranges go straight to the builder and are
            // not held in memory.
            if (candidates.size() == 1) {
              ok = builder.City(range.first, range.last, range.place, range.asn, &failure);
            } else {
              ranges.push_back(range);
            }
          },
          error);
      if (!read) {
        *error = options.cities[f] + ": " + *error;
        return false;
      }
      if (!ok) {
        *error = failure;
        return false;
      }
      summary->cityRanges[family] += count;
      // The ranges gathered so far come first and win, so the order of the city files is their
      // priority.
      if (candidates.size() > 1) gathered = Combine(std::move(gathered), std::move(ranges));
    }
    for (const CityRange& range : gathered) {
      if (!builder.City(range.first, range.last, range.place, range.asn, error)) return false;
    }
    if (!builder.EndFamily(error)) return false;
  }
  for (const WorldSource& source : summary->cities) {
    // A negative build time is raised to 0 before the conversion, since -1 would otherwise become
    // the largest 64-bit number and win as the newest.
    summary->buildEpoch = std::max<std::uint64_t>(summary->buildEpoch,
                                                  static_cast<std::uint64_t>(std::max<std::int64_t>(source.built, 0)));
  }
  for (const WorldSource& source : summary->asns) {
    summary->buildEpoch = std::max<std::uint64_t>(summary->buildEpoch,
                                                  static_cast<std::uint64_t>(std::max<std::int64_t>(source.built, 0)));
  }
  const std::string description = Describe(*summary, options.source);
  return builder.Finish(WorldMetadata(builder, *summary, description), options.alias6to4, output,
                        summary, error);
}

bool WriteWorldMmdb(const std::vector<WorldPlace>& places, const std::vector<WorldRange>& ranges,
                    const std::unordered_map<std::uint32_t, std::string>& organisations,
                    const std::string& description, std::int64_t built,
                    const NameSources& names, const std::string& output, WorldSummary* summary,
                    std::string* error) {
  *summary = {};
  Builder builder;
  if (!builder.Prepare(names, error)) return false;
  // There are no AS ranges here, so City falls back to the number each range brings itself.
  builder.SetAs({}, organisations);
  std::vector<std::uint32_t> placeIds;
  placeIds.reserve(places.size());
  // Equal places share one id in the builder, so the caller's indexes have to be translated
  // through this table.
  for (const WorldPlace& place : places) placeIds.push_back(builder.Place(place));
  builder.BeginFamily(false);
  // The ranges must be in ascending order: City drops what lies before the end of an earlier one.
  for (const WorldRange& range : ranges) {
    // An index beyond the list counts as no place; the range then keeps its AS alone, or is left
    // out if that is 0.
    const std::uint32_t place = range.place < placeIds.size() ? placeIds[range.place] : kNone;
    if (!builder.City(range.first, range.last, place, range.asn, error)) return false;
  }
  if (!builder.EndFamily(error)) return false;
  summary->cityRanges[0] = ranges.size();
  summary->buildEpoch = static_cast<std::uint64_t>(std::max<std::int64_t>(built, 0));
  return builder.Finish(WorldMetadata(builder, *summary, description), true, output, summary,
                        error);
}

}  // namespace dbbuild
