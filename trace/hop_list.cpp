// The hop list builder: re-walks every output line on each call and writes header, hop and final entries.
#include "trace/hop_list.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "location/location.h"
#include "text/text.h"
#include "trace/trace_texts.h"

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

text::Text HopEntry(const location::Databases& databases, const text::Text& line,
                    const text::Text& address) {
  const std::size_t column =
      address.find(u':') == text::Text::npos ? kAddressColumn : kIpv6AddressColumn;
  text::Text entry = line;
  if (address.size() < column) entry.append(column - address.size(), u' ');
  entry += location::LookupLocation(databases, address);
  return entry;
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

void Complete(TraceState& state, toolkit::Toolkit& window) {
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
  window.ListAppend(text::Text(kCompletionLine) + u"  " + destination + u"  " +
                    location::LookupLocation(state.Databases, destination));
  state.StopRequested = true;
}

}  // namespace

void UpdateHopList(TraceState& state, toolkit::Toolkit& window) {
  // By index and by copy: handlers run inside the yields, and a line must outlive them.
  for (std::size_t i = 0; i < state.OutputLines.size(); ++i) {
    const text::Text line = i + 1 == state.OutputLines.size()
                                ? WithoutPendingLineEnd(state.OutputLines[i])
                                : state.OutputLines[i];
    state.CurrentLine = line;
    if (line == kCompletionLine) {
      Complete(state, window);
      return;
    }
    const double hopNumber = HopNumber(line);
    const text::Text address = HopAddress(line, hopNumber);
    if (hopNumber > state.LastHopNumber) {
      window.ListAppend(HopEntry(state.Databases, line, address));
      state.LastHopNumber = static_cast<std::int16_t>(text::RoundHalfEven(hopNumber));
      state.LastHopLine = line;
    } else if (hopNumber == state.LastHopNumber) {
      if (line.compare(0, kOverPrefix.size(), kOverPrefix) != 0 && line != state.LastHopLine) {
        window.ListSet(state.LastHopNumber, HopEntry(state.Databases, line, address));
        window.Yield();
      }
    }
    window.Yield();
  }
}

}  // namespace trace
