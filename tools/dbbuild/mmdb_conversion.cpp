// The world database from MaxMind DB files, as fine as the format's 16 MiB of records can hold.
//
// The rule of precision. Every range's text is one of three: "City, State, Country",
// "State, Country" or "Country", each with its AS as the area. The data are grouped: a run is a
// stretch of neighbouring addresses with one city text and one AS, a state block a stretch of
// runs with one state and AS, a country block a stretch of state blocks with one country and AS.
// A country block is written whole at country level (one range), or each of its state blocks
// is written with every run at city level (a range each) or at state level (neighbouring runs
// at state level share a range). Each choice is worth 4 for every address whose city the text
// names and 1 for every address whose state it names, and costs what its ranges are reckoned to
// take: 8 bytes each, plus a share of every new string and new pair of texts, split among the
// runs that would share it. For a price per byte, each country block takes the choice of
// greatest worth less price times cost (ties to the coarser); the price is the lowest at which
// the reckoned bytes fit, found by bisection, and the measured size of the result corrects the
// bytes not reckoned (the ASes' names) until it fits. One price for all means that a place
// whose finer text is worth less per byte than that price stays coarse even where a few bytes
// are left over. Countries and ASes are in every text, so no address loses them; the same data
// give the same file.
#include "tools/dbbuild/mmdb_conversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/ansi_code_page.h"
#include "tools/dbbuild/country_names.h"
#include "tools/dbbuild/encoding.h"
#include "tools/dbbuild/mmdb_reader.h"
#include "tools/dbbuild/world_ranges.h"

namespace dbbuild {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kRangeBytes = 8;  // a record's last address and a full redirect

struct SourceRange {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t value;  // a record index, or an AS number
};

// A range of the result by the numbers of its texts.
struct Piece {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t text;
  std::uint32_t area;
};

// Interned texts: each distinct encoded text once, by number.
class Texts {
 public:
  std::uint32_t Id(std::string value) {
    const auto [found, added] = ids_.emplace(value, static_cast<std::uint32_t>(values_.size()));
    if (added) values_.push_back(std::move(value));
    return found->second;
  }
  const std::string& operator[](std::uint32_t id) const { return values_[id]; }
  std::size_t Size() const { return values_.size(); }

 private:
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::vector<std::string> values_;
};

// A place's three texts (country, state, city level) and what the source names of it.
struct Place {
  std::uint32_t text[3];
  bool hasState;
  bool hasCity;
};
enum Level { kCountry = 0, kState = 1, kCity = 2 };

// A run of addresses with one city text and one AS: a range of the file at city level.
struct Run {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t place;  // the first piece's; its state and country texts hold for the run
  std::uint32_t area;
  std::uint64_t cityAddresses;   // public addresses whose source names a city
  std::uint64_t stateAddresses;  // ... a state
  std::uint64_t countryAddresses;
  std::uint64_t asAddresses;
};
// A run of runs (state block) or of state blocks (country block).
struct Block {
  std::uint32_t begin;  // the first run or state block
  std::uint32_t end;    // one past the last
  std::uint32_t parent;  // of a state block, its country block
  std::uint64_t cityAddresses;
  std::uint64_t stateAddresses;
};

bool EndsWith(const std::string& value, std::string_view suffix) {
  return value.size() >= suffix.size() &&
         value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An IPv6 address as one number, so that ranges of either family share the steps below.
using Wide = unsigned __int128;

Wide WideOf(const mmdb::Address& address) { return Wide{address.high} << 64 | address.low; }

location::Ipv6Address AddressOf(Wide value) {
  location::Ipv6Address address{};
  for (int k = 15; k >= 0; --k) {
    address[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return address;
}

Wide WideOf(const location::Ipv6Address& address) {
  Wide value = 0;
  for (const std::uint8_t byte : address) value = value << 8 | byte;
  return value;
}

// An IPv6 range of the sources, as SourceRange is for IPv4.
struct WideRange {
  Wide first;
  Wide last;
  std::uint32_t value;
};

// Sorted by first address; where two overlap, the earlier keeps the overlap.
template <typename R>
void SortAndClip(std::vector<R>* ranges) {
  std::stable_sort(ranges->begin(), ranges->end(),
                   [](const R& a, const R& b) { return a.first < b.first; });
  std::vector<R> kept;
  kept.reserve(ranges->size());
  for (R range : *ranges) {
    if (!kept.empty() && range.first <= kept.back().last) {
      if (range.last <= kept.back().last) continue;
      range.first = kept.back().last + 1;
    }
    kept.push_back(range);
  }
  ranges->swap(kept);
}

// "15169" or "AS15169"; false for anything else.
bool AsNumber(std::string text, std::uint32_t* asn) {
  if (text.rfind("AS", 0) == 0) text.erase(0, 2);
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string::npos || std::stoull(text) > 0xFFFFFFFFull) {
    return false;
  }
  *asn = static_cast<std::uint32_t>(std::stoull(text));
  return true;
}

bool ReadAsCsv(const std::string& path, std::vector<SourceRange>* ranges,
               std::unordered_map<std::uint32_t, std::string>* names, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<Range> rows;
  if (!ReadCsv(in, &rows, error)) {
    *error = path + ": " + *error;
    return false;
  }
  ranges->reserve(rows.size());
  for (const Range& row : rows) {
    std::uint32_t asn = 0;
    if (!AsNumber(row.country, &asn)) {
      *error = path + ": line " + std::to_string(row.line) + ": \"" + row.country +
               "\" is no AS number";
      return false;
    }
    if (asn == 0) continue;
    ranges->push_back({row.start, row.end, asn});
    if (!row.area.empty()) names->emplace(asn, row.area);
  }
  return true;
}

// The same rows with IPv6 addresses, read as the companion's own CSV is.
bool ReadAsCsv(const std::string& path, std::vector<WideRange>* ranges,
               std::unordered_map<std::uint32_t, std::string>* names, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<Ipv6Range> rows;
  if (!ReadIpv6Csv(in, &rows, error)) {
    *error = path + ": " + *error;
    return false;
  }
  ranges->reserve(rows.size());
  for (const Ipv6Range& row : rows) {
    std::uint32_t asn = 0;
    if (!AsNumber(row.country, &asn)) {
      *error = path + ": line " + std::to_string(row.line) + ": \"" + row.country +
               "\" is no AS number";
      return false;
    }
    if (asn == 0) continue;
    ranges->push_back({WideOf(row.first), WideOf(row.last), asn});
    if (!row.area.empty()) names->emplace(asn, row.area);
  }
  return true;
}

// The AS data of an ASN-schema file, of the family that R's addresses hold.
template <typename R, typename Conversion>
bool ReadAsMmdb(const std::string& path, std::vector<R>* ranges,
                std::unordered_map<std::uint32_t, std::string>* names, Conversion* conversion,
                std::string* error) {
  constexpr mmdb::Family family =
      sizeof(R::first) == sizeof(Wide) ? mmdb::Family::kIPv6 : mmdb::Family::kIPv4;
  mmdb::File file;
  if (!file.Open(path, "", error)) return false;
  conversion->asnSource = file.Info().databaseType;
  conversion->asnBuilt = file.Info().buildEpoch;
  std::vector<R> read;
  if (!file.Networks(
          family,
          [&](const mmdb::Network& network) {
            using Value = decltype(R::first);
            read.push_back({static_cast<Value>(WideOf(network.first)),
                            static_cast<Value>(WideOf(network.last)), network.record});
          },
          error)) {
    *error = path + ": " + *error;
    return false;
  }
  for (const R& range : read) {
    const mmdb::Record& record = file.Records()[range.value];
    if (record.asn == 0) continue;
    ranges->push_back({range.first, range.last, record.asn});
    if (!record.organisation.empty()) names->emplace(record.asn, record.organisation);
  }
  return true;
}

// Public addresses of first..last: those outside the special-purpose ranges.
std::uint64_t PublicAddresses(std::uint32_t first, std::uint32_t last,
                              const std::vector<Range>& special) {
  std::uint64_t count = std::uint64_t{last} - first + 1;
  for (const Range& range : special) {
    const std::uint32_t from = std::max(first, range.start);
    const std::uint32_t to = std::min(last, range.end);
    if (from <= to) count -= std::uint64_t{to} - from + 1;
  }
  return count;
}

// The texts of every conversion: a place's at its three levels, an AS's, in one encoding.
struct TextMaker {
  std::unordered_map<std::string, std::string> countryNames;
  Encoder encode;      // of the country names and the fixed texts
  Encoder encodeName;  // of the source's names: the encoding's where it holds them, else ASCII

  // utf8: the texts in UTF-8 (the companion file's strings), not in the language's code page.
  bool Prepare(const NameSources& names, bool utf8, std::string* charset, std::string* error) {
    if (!CountryNamesAndEncoder(names, &countryNames, &encode, charset, error)) return false;
    const bool ascii = names.language.empty();
    if (utf8 && !ascii) {
      encode = [](std::string_view text) { return std::string(text); };
      *charset = "UTF-8";
    }
    encodeName = [ascii, this](std::string_view text) {
      if (ascii) return AsciiText(text);
      std::string bytes = encode(text);
      if (std::count(bytes.begin(), bytes.end(), '?') ==
          std::count(text.begin(), text.end(), '?')) {
        return bytes;
      }
      return AsciiText(text);
    };
    return true;
  }

  // "Country", "State, Country" and "City, State, Country", each level's own where the source
  // names no finer place or repeats the coarser name.
  std::array<std::string, 3> Place(const mmdb::Record& record) const {
    std::string country;
    if (record.country.empty()) {
      country = encode("Unknown country");
    } else {
      const auto name = countryNames.find(record.country);
      country = encode(name != countryNames.end() ? name->second : record.country);
    }
    const std::string state = encodeName(record.state);
    const std::string cityName = encodeName(record.city);
    std::string stateText = country;
    if (!state.empty() && state != country) stateText = state + ", " + country;
    std::string cityText = stateText;
    if (!cityName.empty() && cityName != state && cityName != country) {
      cityText = cityName + ", " + stateText;
    }
    return {std::move(country), std::move(stateText), std::move(cityText)};
  }

  // " AS15169 Google LLC", or " AS15169" where the data name no organisation.
  std::string Area(std::uint32_t asn,
                   const std::unordered_map<std::uint32_t, std::string>& organisations) const {
    std::string text = " AS" + std::to_string(asn);
    const auto name = organisations.find(asn);
    if (name != organisations.end() && !name->second.empty()) text += " " + encodeName(name->second);
    return text;
  }
};

// The conversion's state between its steps.
struct Work {
  Texts countries;  // country texts of every level
  Texts areas;
  std::vector<Run> runs;
  std::vector<Block> states;
  std::vector<Block> blocks;  // country blocks
  std::vector<Place> places;
  // What a range is reckoned to cost, in sixteenths of a byte: 8 bytes, and a share of each new
  // string and new pair of texts it brings among the ranges that would share them.
  std::vector<std::uint32_t> cityCost;   // per run, at city level
  std::vector<std::uint32_t> stateCost;  // per state block, at state level
};

constexpr std::uint32_t kCountryCost = 16 * kRangeBytes;

// Each range's reckoned cost, from how many runs (state blocks) share its text and its pair.
void Reckon(Work* work) {
  std::unordered_map<std::uint32_t, std::uint32_t> textUses;
  std::unordered_map<std::uint64_t, std::uint32_t> pairUses;
  const auto text = [&](std::uint32_t run, Level level) {
    return work->places[work->runs[run].place].text[level];
  };
  const auto cost = [&](std::uint32_t textId, std::uint32_t area) {
    const std::uint64_t pair = std::uint64_t{textId} << 32 | area;
    const std::uint32_t texts = textUses[textId];
    const std::uint32_t pairs = pairUses[pair];
    const auto length = static_cast<std::uint32_t>(work->countries[textId].size() + 1);
    return 16 * kRangeBytes + (16 * 4 + pairs - 1) / pairs + (16 * length + texts - 1) / texts;
  };
  for (std::uint32_t r = 0; r < work->runs.size(); ++r) {
    ++textUses[text(r, kCity)];
    ++pairUses[std::uint64_t{text(r, kCity)} << 32 | work->runs[r].area];
  }
  work->cityCost.resize(work->runs.size());
  for (std::uint32_t r = 0; r < work->runs.size(); ++r) {
    work->cityCost[r] = static_cast<std::uint32_t>(cost(text(r, kCity), work->runs[r].area));
  }
  textUses.clear();
  pairUses.clear();
  for (const Block& state : work->states) {
    ++textUses[text(state.begin, kState)];
    ++pairUses[std::uint64_t{text(state.begin, kState)} << 32 | work->runs[state.begin].area];
  }
  work->stateCost.resize(work->states.size());
  for (std::uint32_t t = 0; t < work->states.size(); ++t) {
    const Block& state = work->states[t];
    work->stateCost[t] = static_cast<std::uint32_t>(
        cost(text(state.begin, kState), work->runs[state.begin].area));
  }
}

// The pieces of the city and the AS data together, neighbours with equal texts joined into runs.
void MakeRuns(const std::vector<SourceRange>& city, const std::vector<std::uint32_t>& placeOf,
              std::uint32_t noPlace, const std::vector<SourceRange>& systems,
              const std::vector<std::uint32_t>& areaOf, std::uint32_t noArea,
              const std::vector<Range>& special, Work* work) {
  constexpr std::uint64_t kEnd = std::uint64_t{1} << 32;
  std::size_t i = 0, j = 0;
  std::uint64_t cursor = 0;
  while (true) {
    while (i < city.size() && city[i].last < cursor) ++i;
    while (j < systems.size() && systems[j].last < cursor) ++j;
    if (i == city.size() && j == systems.size()) break;
    const std::uint64_t c = i < city.size() ? std::max<std::uint64_t>(city[i].first, cursor) : kEnd;
    const std::uint64_t a =
        j < systems.size() ? std::max<std::uint64_t>(systems[j].first, cursor) : kEnd;
    const std::uint64_t from = std::min(c, a);
    const bool inCity = c == from;
    const bool inAs = a == from;
    const std::uint64_t to = std::min(inCity ? std::uint64_t{city[i].last} : c - 1,
                                      inAs ? std::uint64_t{systems[j].last} : a - 1);
    cursor = to + 1;
    const std::uint32_t place = inCity ? placeOf[city[i].value] : noPlace;
    const std::uint32_t area = inAs ? areaOf[j] : noArea;
    const Place& p = work->places[place];
    const auto first = static_cast<std::uint32_t>(from);
    const auto last = static_cast<std::uint32_t>(to);
    const std::uint64_t count = PublicAddresses(first, last, special);
    std::vector<Run>& runs = work->runs;
    if (runs.empty() || std::uint64_t{runs.back().last} + 1 != from || runs.back().area != area ||
        work->places[runs.back().place].text[kCity] != p.text[kCity]) {
      runs.push_back({first, last, place, area, 0, 0, 0, 0});
    }
    Run& run = runs.back();
    run.last = last;
    if (p.hasCity) run.cityAddresses += count;
    if (p.hasState) run.stateAddresses += count;
    if (place != noPlace) run.countryAddresses += count;
    if (area != noArea) run.asAddresses += count;
  }
}

// State blocks over the runs, country blocks over the state blocks.
void MakeBlocks(Work* work) {
  const auto contiguous = [&](std::uint32_t a, std::uint32_t b) {
    return std::uint64_t{work->runs[a].last} + 1 == work->runs[b].first &&
           work->runs[a].area == work->runs[b].area;
  };
  const auto text = [&](std::uint32_t run, Level level) {
    return work->places[work->runs[run].place].text[level];
  };
  for (std::uint32_t k = 0; k < work->runs.size(); ++k) {
    const Run& run = work->runs[k];
    if (work->states.empty() || !contiguous(k - 1, k) || text(k - 1, kState) != text(k, kState)) {
      work->states.push_back({k, k, 0, 0, 0});
    }
    Block& state = work->states.back();
    state.end = k + 1;
    state.cityAddresses += run.cityAddresses;
    state.stateAddresses += run.stateAddresses;
  }
  for (std::uint32_t s = 0; s < work->states.size(); ++s) {
    Block& state = work->states[s];
    const bool joins = s > 0 && contiguous(state.begin - 1, state.begin) &&
                       text(state.begin - 1, kCountry) == text(state.begin, kCountry);
    if (!joins) {
      work->blocks.push_back({s, s, 0, 0, 0});
    }
    Block& block = work->blocks.back();
    block.end = s + 1;
    block.cityAddresses += state.cityAddresses;
    block.stateAddresses += state.stateAddresses;
    state.parent = static_cast<std::uint32_t>(work->blocks.size() - 1);
  }
}

// The worth of a text for a run: kCityWeight for each address whose city it names, 1 for each
// whose state.
constexpr std::int64_t kCityWeight = 4;
std::int64_t Worth(const Run& run, const Place& place, Level level) {
  const std::uint32_t written = place.text[level];
  std::int64_t worth = 0;
  if (written == place.text[kCity]) {
    worth += kCityWeight * static_cast<std::int64_t>(run.cityAddresses);
  }
  if (written == place.text[kCity] || written == place.text[kState]) {
    worth += static_cast<std::int64_t>(run.stateAddresses);
  }
  return worth;
}

// For a price per sixteenth of a byte, the levels of the runs that make their worth less the
// price of their reckoned cost greatest (ties to the coarser text); returns that cost.
std::uint64_t ChooseLevels(const Work& work, double price, std::vector<std::uint8_t>* levels) {
  levels->assign(work.runs.size(), kCountry);
  std::uint64_t total = 0;
  // Per run of a state block, the best score of the block up to it with the run at state level
  // (0) or at city level (1), and the choice for the run before that led there.
  std::vector<std::array<double, 2>> score;
  std::vector<std::array<std::uint8_t, 2>> from;
  std::vector<std::uint8_t> chosen;
  for (const Block& block : work.blocks) {
    double whole = -price * kCountryCost;
    for (std::uint32_t t = block.begin; t < block.end; ++t) {
      for (std::uint32_t r = work.states[t].begin; r < work.states[t].end; ++r) {
        whole += static_cast<double>(Worth(work.runs[r], work.places[work.runs[r].place], kCountry));
      }
    }
    double splitScore = 0;
    std::uint64_t splitCost = 0;
    chosen.clear();
    for (std::uint32_t t = block.begin; t < block.end; ++t) {
      const Block& state = work.states[t];
      const double stateRange = price * work.stateCost[t];
      const std::size_t k = state.end - state.begin;
      score.resize(k);
      from.resize(k);
      for (std::size_t i = 0; i < k; ++i) {
        const std::uint32_t r = state.begin + static_cast<std::uint32_t>(i);
        const Run& run = work.runs[r];
        const Place& place = work.places[run.place];
        const auto atState = static_cast<double>(Worth(run, place, kState));
        const double atCity = static_cast<double>(Worth(run, place, kCity)) - price * work.cityCost[r];
        if (i == 0) {
          score[i] = {atState - stateRange, atCity};
          from[i] = {0, 0};
          continue;
        }
        // A run at state level after one at state level joins its range.
        const double stay = score[i - 1][0];
        const double start = score[i - 1][1] - stateRange;
        score[i][0] = atState + std::max(stay, start);
        from[i][0] = stay >= start ? 0 : 1;
        score[i][1] = atCity + std::max(score[i - 1][0], score[i - 1][1]);
        from[i][1] = score[i - 1][0] >= score[i - 1][1] ? 0 : 1;
      }
      std::uint8_t choice = score[k - 1][0] >= score[k - 1][1] ? 0 : 1;
      splitScore += score[k - 1][choice];
      const std::size_t at = chosen.size();
      chosen.resize(at + k);
      for (std::size_t i = k; i-- > 0;) {
        chosen[at + i] = choice;
        choice = from[i][choice];
      }
      for (std::size_t i = 0; i < k; ++i) {
        if (chosen[at + i] == 1) {
          splitCost += work.cityCost[state.begin + i];
        } else if (i == 0 || chosen[at + i - 1] == 1) {
          splitCost += work.stateCost[t];
        }
      }
    }
    if (whole >= splitScore) {
      total += kCountryCost;
      continue;
    }
    total += splitCost;
    std::size_t i = 0;
    for (std::uint32_t t = block.begin; t < block.end; ++t) {
      for (std::uint32_t r = work.states[t].begin; r < work.states[t].end; ++r) {
        (*levels)[r] = chosen[i++] ? kCity : kState;
      }
    }
  }
  return total;
}

// The pieces for the chosen levels with the special-purpose ranges laid over them, neighbours
// with equal texts joined; the precision they keep.
std::vector<Piece> Emit(const Work& work, const std::vector<std::uint8_t>& levels,
                        const std::vector<Piece>& special, MmdbPrecision* precision) {
  std::vector<Piece> pieces;
  *precision = {};
  for (std::uint32_t r = 0; r < work.runs.size(); ++r) {
    const Run& run = work.runs[r];
    const Place& place = work.places[run.place];
    const std::uint32_t written = place.text[levels[r]];
    precision->withCity += run.cityAddresses;
    precision->withState += run.stateAddresses;
    precision->withCountry += run.countryAddresses;
    precision->withAs += run.asAddresses;
    if (written == place.text[kCity]) precision->cityKept += run.cityAddresses;
    if (written == place.text[kCity] || written == place.text[kState]) {
      precision->stateKept += run.stateAddresses;
    }
    pieces.push_back({run.first, run.last, written, run.area});
  }
  // The special ranges cut what they cover out of the pieces and go in their place.
  std::vector<Piece> out;
  out.reserve(pieces.size() + 2 * special.size());
  const auto add = [&](const Piece& piece) {
    if (!out.empty() && std::uint64_t{out.back().last} + 1 == piece.first &&
        out.back().text == piece.text && out.back().area == piece.area) {
      out.back().last = piece.last;
    } else {
      out.push_back(piece);
    }
  };
  std::size_t next = 0;           // the first special range not yet written
  std::uint64_t covered = 0;       // one past the last address the written ones cover
  const auto addSpecial = [&] {
    add(special[next]);
    covered = std::max<std::uint64_t>(covered, std::uint64_t{special[next].last} + 1);
    ++next;
  };
  for (const Piece& piece : pieces) {
    while (next < special.size() && special[next].first < piece.first) addSpecial();
    std::uint64_t cursor = std::max<std::uint64_t>(piece.first, covered);
    while (next < special.size() && special[next].first <= piece.last) {
      if (special[next].first > cursor) {
        add({static_cast<std::uint32_t>(cursor), special[next].first - 1, piece.text, piece.area});
      }
      addSpecial();
      cursor = std::max(cursor, covered);
    }
    if (cursor <= piece.last) {
      add({static_cast<std::uint32_t>(cursor), piece.last, piece.text, piece.area});
    }
  }
  while (next < special.size()) add(special[next++]);
  return out;
}

// What the builder will write for the pieces' records and strings, header included.
std::uint64_t DataBytes(const std::vector<Piece>& pieces, const Texts& countries,
                        const Texts& areas) {
  std::vector<bool> countryWritten(countries.Size()), areaWritten(areas.Size());
  std::unordered_set<std::uint64_t> pairs;
  std::uint64_t bytes = location::format::kHeaderSize;
  for (const Piece& piece : pieces) {
    bytes += location::format::kAddressSize;
    if (!pairs.insert(std::uint64_t{piece.text} << 32 | piece.area).second) {
      bytes += location::format::kRedirectSize;
      continue;
    }
    bytes += countryWritten[piece.text] ? location::format::kRedirectSize
                                        : countries[piece.text].size() + 1;
    bytes += areaWritten[piece.area] ? location::format::kRedirectSize
                                     : areas[piece.area].size() + 1;
    countryWritten[piece.text] = true;
    areaWritten[piece.area] = true;
  }
  return bytes;
}

}  // namespace

std::uint64_t DataBytes(const std::vector<Range>& ranges) {
  Texts countries, areas;
  std::vector<Piece> pieces;
  pieces.reserve(ranges.size());
  for (const Range& range : ranges) {
    pieces.push_back({range.start, range.end, countries.Id(range.country), areas.Id(range.area)});
  }
  return DataBytes(pieces, countries, areas);
}

bool DescribeMmdb(const std::string& path, mmdb::Metadata* info, std::string* error) {
  mmdb::File file;
  if (!file.Open(path, "", error)) return false;
  *info = file.Info();
  return true;
}

bool ConvertMmdb(const MmdbOptions& options, MmdbConversion* conversion, std::string* error) {
  TextMaker texts;
  if (!texts.Prepare(options.names, false, &conversion->charset, error)) return false;
  const Encoder& encode = texts.encode;

  std::vector<Range> special;
  if (!SpecialRanges(encode, &special, error)) return false;

  mmdb::File cityFile;
  if (!cityFile.Open(options.city, options.names.language, error)) return false;
  conversion->cityType = cityFile.Info().databaseType;
  conversion->cityBuilt = cityFile.Info().buildEpoch;
  std::vector<SourceRange> city;
  if (!cityFile.Networks(
          mmdb::Family::kIPv4,
          [&](const mmdb::Network& network) {
            city.push_back({network.first.V4(), network.last.V4(), network.record});
          },
          error)) {
    *error = options.city + ": " + *error;
    return false;
  }
  conversion->cityNetworks = city.size();
  const std::vector<mmdb::Record>& records = cityFile.Records();

  std::vector<SourceRange> systems;
  std::unordered_map<std::uint32_t, std::string> systemNames;
  if (options.asn.empty()) {
    // The city file's own AS numbers, where its records have them.
    for (const SourceRange& range : city) {
      const mmdb::Record& record = records[range.value];
      if (record.asn == 0) continue;
      systems.push_back({range.first, range.last, record.asn});
      if (!record.organisation.empty()) systemNames.emplace(record.asn, record.organisation);
    }
  } else if (EndsWith(options.asn, ".csv")) {
    conversion->asnSource = "CSV";
    if (!ReadAsCsv(options.asn, &systems, &systemNames, error)) return false;
  } else if (!ReadAsMmdb(options.asn, &systems, &systemNames, conversion, error)) {
    return false;
  }
  SortAndClip(&systems);
  conversion->asRanges = systems.size();

  // Places: each distinct (country, state, city) once, with its texts at the three levels.
  Work work;
  std::unordered_map<std::string, std::uint32_t> placeIds;
  std::vector<std::uint32_t> placeOf(records.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    const mmdb::Record& record = records[k];
    std::string key = record.country + '\0' + record.state + '\0' + record.city;
    const auto [found, added] =
        placeIds.emplace(std::move(key), static_cast<std::uint32_t>(work.places.size()));
    placeOf[k] = found->second;
    if (!added) continue;
    const std::array<std::string, 3> text = texts.Place(record);
    work.places.push_back({{work.countries.Id(text[kCountry]), work.countries.Id(text[kState]),
                            work.countries.Id(text[kCity])},
                           !record.state.empty(),
                           !record.city.empty()});
  }
  const auto noPlace = static_cast<std::uint32_t>(work.places.size());
  {
    const std::uint32_t unknown = work.countries.Id(encode("Unknown country"));
    work.places.push_back({{unknown, unknown, unknown}, false, false});
  }
  WorldNames names;
  names.systems = std::move(systemNames);
  std::vector<std::uint32_t> areaOf(systems.size());
  {
    std::unordered_map<std::uint32_t, std::uint32_t> areaIds;
    for (std::size_t k = 0; k < systems.size(); ++k) {
      const auto [found, added] = areaIds.emplace(systems[k].value, 0);
      if (added) {
        found->second = work.areas.Id(texts.Area(systems[k].value, names.systems));
      }
      areaOf[k] = found->second;
    }
  }
  const std::uint32_t noArea = work.areas.Id("");

  MakeRuns(city, placeOf, noPlace, systems, areaOf, noArea, special, &work);
  std::vector<SourceRange>().swap(city);
  std::vector<SourceRange>().swap(systems);
  MakeBlocks(&work);

  // The special-purpose ranges by the numbers of their texts.
  std::vector<Piece> specialPieces;
  for (const Range& range : special) {
    specialPieces.push_back({range.start, range.end, work.countries.Id(range.country),
                             work.areas.Id(range.area)});
  }
  // The price found by bisection: the lowest at which the reckoned cost fits the room that the
  // bytes not reckoned leave (the strings of the countries and the ASes, first as at country
  // level, then as measured); the finest choice that fits is kept.
  Reckon(&work);
  std::vector<std::uint8_t> levels;
  // At this price a range costs more than every address is worth: countries alone.
  constexpr double kHighest = 1e12;
  std::uint64_t reckoned = ChooseLevels(work, kHighest, &levels);
  std::vector<Piece> pieces = Emit(work, levels, specialPieces, &conversion->precision);
  std::uint64_t bytes = DataBytes(pieces, work.countries, work.areas);
  if (bytes > options.limit) {
    *error = "the data do not fit the format's " + std::to_string(options.limit) +
             " bytes of records even with countries alone";
    return false;
  }
  std::vector<std::uint8_t> best = levels;
  std::uint64_t bestKept = 0;
  std::int64_t unreckoned = static_cast<std::int64_t>(16 * bytes) - static_cast<std::int64_t>(reckoned);
  double price = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::int64_t room = 16 * static_cast<std::int64_t>(options.limit) - unreckoned;
    if (room <= 0) break;
    // Bisection on the logarithm of the price, between the previous price's quarter and
    // fourfold once there is one: low is too cheap (too much), high fits.
    double low = price > 0 ? price / 4 : 1e-6;
    double high = price > 0 ? price * 4 : kHighest;
    if (static_cast<std::int64_t>(ChooseLevels(work, high, &levels)) > room) high = kHighest;
    for (int step = 0; step < (price > 0 ? 8 : 12); ++step) {
      const double middle = std::sqrt(low * high);
      (static_cast<std::int64_t>(ChooseLevels(work, middle, &levels)) <= room ? high : low) =
          middle;
    }
    price = high;
    reckoned = ChooseLevels(work, high, &levels);
    pieces = Emit(work, levels, specialPieces, &conversion->precision);
    bytes = DataBytes(pieces, work.countries, work.areas);
    if (bytes <= options.limit && conversion->precision.cityKept >= bestKept) {
      best = levels;
      bestKept = conversion->precision.cityKept;
    }
    // Within a hundredth of the limit is near enough.
    if (bytes <= options.limit && options.limit - bytes <= options.limit / 100) break;
    unreckoned = static_cast<std::int64_t>(16 * bytes) - static_cast<std::int64_t>(reckoned);
    if (bytes > options.limit) unreckoned += 16 * static_cast<std::int64_t>(bytes - options.limit);
  }
  pieces = Emit(work, best, specialPieces, &conversion->precision);
  bytes = DataBytes(pieces, work.countries, work.areas);
  conversion->dataBytes = static_cast<std::uint32_t>(bytes);
  conversion->ranges.reserve(pieces.size());
  for (const Piece& piece : pieces) {
    conversion->ranges.push_back(
        {piece.first, piece.last, work.countries[piece.text], work.areas[piece.area]});
  }
  return true;
}

namespace {

// A range of the companion by its location: the index of its (text, area) pair.
struct WidePiece {
  Wide first;
  Wide last;
  std::uint32_t location;
};

// The ranges with the holes' addresses cut out of them; both sorted, without overlaps.
template <typename R, typename H>
std::vector<R> Cut(const std::vector<R>& ranges, const std::vector<H>& holes) {
  std::vector<R> out;
  out.reserve(ranges.size());
  std::size_t h = 0;
  for (const R& range : ranges) {
    while (h < holes.size() && holes[h].last < range.first) ++h;
    Wide from = range.first;
    bool left = true;  // addresses of the range remain from `from` on
    for (std::size_t k = h; left && k < holes.size() && holes[k].first <= range.last; ++k) {
      if (holes[k].first > from) {
        R part = range;
        part.first = from;
        part.last = holes[k].first - 1;
        out.push_back(part);
      }
      if (holes[k].last >= range.last) {
        left = false;
      } else if (holes[k].last >= from) {
        from = holes[k].last + 1;
      }
    }
    if (left) {
      R part = range;
      part.first = from;
      out.push_back(part);
    }
  }
  return out;
}

// The address blocks that carry IPv4 addresses (IPv4-compatible ::/96, IPv4-mapped
// ::ffff:0:0/96): looked up as IPv4 or not at all, so nothing of theirs goes into the companion.
// The reader leaves out ::/96 and the aliases of it, not networks that a file holds under
// ::ffff:0:0/96 itself.
const std::vector<WideRange>& Ipv4Blocks() {
  static const std::vector<WideRange> blocks{
      {0, 0xFFFFFFFFu, 0},
      {Wide{0xFFFF} << 32, Wide{0xFFFF} << 32 | 0xFFFFFFFFu, 0},
  };
  return blocks;
}

}  // namespace

bool ConvertMmdbIpv6(const MmdbOptions& options, MmdbIpv6Conversion* conversion,
                     std::string* error) {
  TextMaker texts;
  if (!texts.Prepare(options.names, true, &conversion->charset, error)) return false;
  std::vector<Ipv6Range> special;
  if (!SpecialIpv6Ranges(&special, error)) return false;

  mmdb::File cityFile;
  if (!cityFile.Open(options.city, options.names.language, error)) return false;
  conversion->cityType = cityFile.Info().databaseType;
  conversion->cityBuilt = cityFile.Info().buildEpoch;
  std::vector<WideRange> city;
  if (!cityFile.Networks(
          mmdb::Family::kIPv6,
          [&](const mmdb::Network& network) {
            city.push_back({WideOf(network.first), WideOf(network.last), network.record});
          },
          error)) {
    *error = options.city + ": " + *error;
    return false;
  }
  // A tree without aliases may hold networks of its own under ::ffff:0:0/96.
  city = Cut(city, Ipv4Blocks());
  conversion->cityNetworks = city.size();
  const std::vector<mmdb::Record>& records = cityFile.Records();

  std::vector<WideRange> systems;
  std::unordered_map<std::uint32_t, std::string> organisations;
  if (options.asn.empty()) {
    for (const WideRange& range : city) {
      const mmdb::Record& record = records[range.value];
      if (record.asn == 0) continue;
      systems.push_back({range.first, range.last, record.asn});
      if (!record.organisation.empty()) organisations.emplace(record.asn, record.organisation);
    }
  } else if (EndsWith(options.asn, ".csv")) {
    conversion->asnSource = "CSV";
    if (!ReadAsCsv(options.asn, &systems, &organisations, error)) return false;
  } else if (!ReadAsMmdb(options.asn, &systems, &organisations, conversion, error)) {
    return false;
  }
  SortAndClip(&systems);
  systems = Cut(systems, Ipv4Blocks());
  conversion->asRanges = systems.size();

  // Every range keeps its city: the companion has no budget that would make a place coarser.
  Texts places, areas;
  constexpr std::uint32_t kUnread = kNone;
  std::vector<std::uint32_t> placeOf(records.size(), kUnread);
  const std::uint32_t unknown = places.Id(texts.encode("Unknown country"));
  const std::uint32_t noArea = areas.Id("");
  std::unordered_map<std::uint32_t, std::uint32_t> areaOf;
  std::unordered_map<std::uint64_t, std::uint32_t> locationOf;
  std::vector<Ipv6Location>& locations = conversion->locations;
  const auto location = [&](std::uint32_t place, std::uint32_t area) {
    const auto [found, added] = locationOf.emplace(std::uint64_t{place} << 32 | area,
                                                   static_cast<std::uint32_t>(locations.size()));
    if (added) locations.push_back({places[place], areas[area]});
    return found->second;
  };

  // The city and the AS data together, neighbours with one location joined.
  std::vector<WidePiece> pieces;
  std::size_t i = 0, j = 0;
  Wide cursor = 0;
  while (true) {
    while (i < city.size() && city[i].last < cursor) ++i;
    while (j < systems.size() && systems[j].last < cursor) ++j;
    const bool hasCity = i < city.size(), hasAs = j < systems.size();
    if (!hasCity && !hasAs) break;
    const Wide c = hasCity ? std::max(city[i].first, cursor) : 0;
    const Wide a = hasAs ? std::max(systems[j].first, cursor) : 0;
    const Wide from = !hasCity ? a : !hasAs ? c : std::min(c, a);
    const bool inCity = hasCity && c == from;
    const bool inAs = hasAs && a == from;
    // The piece ends where either source's range ends or the other's next one begins.
    Wide to = ~Wide{0};
    if (hasCity) to = std::min(to, inCity ? city[i].last : c - 1);
    if (hasAs) to = std::min(to, inAs ? systems[j].last : a - 1);
    std::uint32_t place = unknown;
    if (inCity) {
      std::uint32_t& known = placeOf[city[i].value];
      if (known == kUnread) known = places.Id(texts.Place(records[city[i].value])[kCity]);
      place = known;
    }
    std::uint32_t area = noArea;
    if (inAs) {
      const auto [found, added] = areaOf.emplace(systems[j].value, 0);
      if (added) found->second = areas.Id(texts.Area(systems[j].value, organisations));
      area = found->second;
    }
    const std::uint32_t at = location(place, area);
    if (!pieces.empty() && pieces.back().last + 1 == from && pieces.back().location == at) {
      pieces.back().last = to;
    } else {
      pieces.push_back({from, to, at});
    }
    if (to == ~Wide{0}) break;
    cursor = to + 1;
  }
  std::vector<WideRange>().swap(city);
  std::vector<WideRange>().swap(systems);

  // The special-purpose ranges in place of what they cover.
  std::vector<WidePiece> overlay;
  for (const Ipv6Range& range : special) {
    overlay.push_back({WideOf(range.first), WideOf(range.last),
                       location(places.Id(range.country), areas.Id(range.area))});
  }
  pieces = Cut(pieces, overlay);
  conversion->spans.reserve(pieces.size() + overlay.size());
  for (const std::vector<WidePiece>* list : {&pieces, &overlay}) {
    for (const WidePiece& piece : *list) {
      conversion->spans.push_back({AddressOf(piece.first), AddressOf(piece.last), piece.location});
    }
  }
  std::sort(conversion->spans.begin(), conversion->spans.end(),
            [](const Ipv6Span& x, const Ipv6Span& y) { return x.first < y.first; });
  return true;
}

}  // namespace dbbuild
