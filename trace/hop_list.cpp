// The hop list builder: re-walks every output line on each call and writes header, hop and final entries.
#include "trace/hop_list.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "location/ipv6_address.h"
#include "location/location.h"
#include "text/text.h"
#include "trace/distance_check.h"
#include "trace/trace_texts.h"
#include "trace/tracert_languages.h"

namespace trace {
namespace {

// The location starts one column past the widest address of the hop address's kind, so that
// the locations of one trace line up: 15 characters for a dotted IPv4 address, 39 for an IPv6
// address (eight groups of four digits; no text without a colon is one). A wider text would
// need a negative run of spaces; it then gets none.
constexpr std::size_t kAddressColumn = 15;
constexpr std::size_t kIpv6AddressColumn = 39;

const text::Text kSpace(kFieldSeparatorText.Units());

double HopNumber(const text::Text& line) {
  return text::LeadingNumericValue(text::TextView(line).substr(0, kHopNumberColumns));
}

// The next-to-last space-separated field; a line with no space has none and gives the empty text.
text::Text HopAddress(const text::Text& line, double hopNumber) {
  if (hopNumber <= 0) return {};
  const std::vector<text::Text> fields = text::Split(line, kSpace);
  if (fields.size() < 2) return {};
  return fields[fields.size() - 2];
}

// A hop entry and the location text it ends in, which the route keeps beside it.
struct HopEntryText {
  text::Text entry;
  text::Text location;
};

HopEntryText HopEntry(const location::Databases& databases, const text::Text& line,
                      const text::Text& address) {
  const std::size_t column =
      address.find(u':') == text::Text::npos ? kAddressColumn : kIpv6AddressColumn;
  HopEntryText made{line, location::LookupLocation(databases, address)};
  if (address.size() < column) made.entry.append(column - address.size(), u' ');
  made.entry += made.location;
  return made;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The hop address rule also picks words ("timed" from "Request timed out."), which name no
// address and must not be looked up as one.
bool IsAddressLiteral(text::TextView value) {
  return location::ParseIpv4Address(value) || location::ParseIpv6Address(value);
}

// The words of a text, split at runs of spaces.
std::vector<text::TextView> Words(text::TextView value) {
  std::vector<text::TextView> words;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && value[i] == u' ') ++i;
    const std::size_t start = i;
    while (i < value.size() && value[i] != u' ') ++i;
    if (i > start) words.push_back(value.substr(start, i - start));
  }
  return words;
}

// A whole number of milliseconds as the trace command writes it; false for anything else.
bool ReadMilliseconds(text::TextView word, double* milliseconds) {
  if (word.empty() || word.size() > 9) return false;
  double value = 0;
  for (const char16_t c : word) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - u'0');
  }
  *milliseconds = value;
  return true;
}

// What a hop line says beyond its entry: the three probe times after the hop number ("<1 ms",
// "12 ms" or "*"; a probe not yet written counts as unanswered) and the hop's address. The
// address is the hop address when that is one; a hop that reports an error ("ADDRESS reports:
// Destination host unreachable.") names it right after the times instead.
struct HopFacts {
  std::array<model::ProbeTime, 3> times{};
  text::Text address;
};

HopFacts ReadHopFacts(const text::Text& line, const text::Text& hopAddress) {
  using Kind = model::ProbeTime::Kind;
  HopFacts facts;
  const text::TextView rest =
      text::TextView(line).substr(std::min(line.size(), kHopNumberColumns));
  const std::vector<text::TextView> words = Words(rest);
  std::size_t w = 0;
  std::size_t probe = 0;
  while (probe < facts.times.size() && w < words.size()) {
    double milliseconds = 0;
    if (words[w] == u"*") {
      facts.times[probe++] = {Kind::kTimedOut, 0};
      ++w;
    } else if (words[w] == u"<1" && w + 1 < words.size() && IsProbeTimeUnit(words[w + 1])) {
      facts.times[probe++] = {Kind::kBelowOne, 0};
      w += 2;
    } else if (w + 1 < words.size() && IsProbeTimeUnit(words[w + 1]) &&
               ReadMilliseconds(words[w], &milliseconds)) {
      facts.times[probe++] = {Kind::kMilliseconds, milliseconds};
      w += 2;
    } else {
      break;
    }
  }
  if (IsAddressLiteral(hopAddress)) {
    facts.address = hopAddress;
  } else if (probe == facts.times.size() && w + 1 < words.size() &&
             words[w + 1].substr(0, 7) == u"reports" && IsAddressLiteral(words[w])) {
    facts.address = text::Text(words[w]);
  }
  return facts;
}

text::Text UpperCase(text::Text value) {
  for (char16_t& c : value) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return value;
}

// The last line is still being written, and CRs at its end may be the start of its line end.
// Were they taken as text, a hop first listed whole would be set to the text with a CR, and the
// whole line that follows equals LastHopLine again, so that CR would stay in its entry for good.
text::Text WithoutPendingLineEnd(const text::Text& line) {
  std::size_t length = line.size();
  while (length > 0 && line[length - 1] == u'\r') --length;
  return line.substr(0, length);
}

// After a hop was kept: the distance check again over every hop, since a new hop can change
// which hops are trusted, then the tips of the hop entries and the route's watchers.
void RouteUpdated(TraceState& state, toolkit::Toolkit& window) {
  CheckDistances(state.Route);
  for (const model::RouteHop& hop : state.Route.hops) {
    window.ListSetTip(hop.entryIndex, EntryTip(hop));
  }
  window.RouteChanged(state.Route);
}

// Keeps the hop of a hop entry just appended or set at entryIndex: a hop number seen before
// rewrites its hop, a new one adds one. Every walk sets the newest hop's entry again until the
// next hop comes; an entry set to the text it held changes nothing of the route either (its
// address, times and place are all read from that text), so nothing is looked up or redrawn.
void KeepHop(TraceState& state, toolkit::Toolkit& window, int hopNumber, int entryIndex,
             const text::Text& line, const text::Text& hopAddress, HopEntryText made) {
  std::vector<model::RouteHop>& hops = state.Route.hops;
  if (!hops.empty() && hops.back().hop == hopNumber && hops.back().entryIndex == entryIndex &&
      hops.back().entry == made.entry) {
    return;
  }
  model::RouteHop hop;
  hop.hop = hopNumber;
  hop.entryIndex = entryIndex;
  HopFacts facts = ReadHopFacts(line, hopAddress);
  hop.address = std::move(facts.address);
  hop.times = facts.times;
  if (!hop.address.empty()) hop.place = location::LookupPlace(state.Databases, hop.address);
  hop.location = std::move(made.location);
  hop.entry = std::move(made.entry);
  if (!hops.empty() && hops.back().hop == hopNumber) {
    hops.back() = std::move(hop);
  } else {
    hops.push_back(std::move(hop));
  }
  RouteUpdated(state, window);
}

// The final entry begins with the completion line as read, in the system's language.
void Complete(TraceState& state, toolkit::Toolkit& window, const text::Text& line) {
  // With no header listed there is nothing to search: the destination word is then empty.
  const text::Text header = window.ListCount() > 0 ? window.ListEntry(0) : text::Text();
  const text::Text unbracketed =
      text::ReplaceAll(text::ReplaceAll(header, u"[", u""), u"]", u"");
  text::Text destination;
  for (const text::Text& field : text::Split(unbracketed, kSpace)) {
    if (!location::LookupLocation(state.Databases, UpperCase(field)).empty()) {
      destination = field;
      break;
    }
  }
  window.ListAppend(line + u"  " + destination + u"  " +
                    location::LookupLocation(state.Databases, destination));
  state.Route.completed = true;
  window.RouteChanged(state.Route);
  state.StopRequested = true;
}

}  // namespace

text::Text EntryTip(const model::RouteHop& hop) {
  if (!hop.doubt) return hop.entry;
  return hop.entry + u"\n" + hop.doubt->reason;
}

void UpdateHopList(TraceState& state, toolkit::Toolkit& window) {
  // By index and by copy: handlers run inside the yields, and a line must outlive them.
  for (std::size_t i = 0; i < state.OutputLines.size(); ++i) {
    const text::Text line = i + 1 == state.OutputLines.size()
                                ? WithoutPendingLineEnd(state.OutputLines[i])
                                : state.OutputLines[i];
    state.CurrentLine = line;
    if (IsCompletionLine(line)) {
      Complete(state, window, line);
      return;
    }
    // A header that begins with the target, as the Japanese ones do, is no hop line even when
    // the target is an address.
    const double hopNumber = IsTargetHeaderLine(line) ? 0 : HopNumber(line);
    const text::Text address = HopAddress(line, hopNumber);
    if (hopNumber > state.LastHopNumber) {
      HopEntryText made = HopEntry(state.Databases, line, address);
      window.ListAppend(made.entry);
      state.LastHopNumber = static_cast<std::int16_t>(text::RoundHalfEven(hopNumber));
      state.LastHopLine = line;
      KeepHop(state, window, state.LastHopNumber, window.ListCount() - 1, line, address,
              std::move(made));
    } else if (hopNumber == state.LastHopNumber) {
      // The header line that only gives the hop limit is passed over like the "over" line, so
      // that entry 0 keeps the line naming the target, whichever of the two comes first.
      if (line.compare(0, kOverPrefix.size(), kOverPrefix) != 0 && !IsHopLimitLine(line) &&
          line != state.LastHopLine) {
        HopEntryText made = HopEntry(state.Databases, line, address);
        const int index = std::min<int>(state.LastHopNumber, window.ListCount());
        window.ListSet(state.LastHopNumber, made.entry);
        // Entry 0 is the header, no hop: the route keeps hops only.
        if (state.LastHopNumber > 0) {
          KeepHop(state, window, state.LastHopNumber, index, line, address, std::move(made));
        }
        window.Yield();
      }
    }
    window.Yield();
  }
}

}  // namespace trace
