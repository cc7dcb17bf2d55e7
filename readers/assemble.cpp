// A parsed trace assembled: the lines the trace command would have written, walked by the hop
// list builder into entries and route, then the route given every reply, responder and note.
#include "readers/parsed_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "location/ipv6_address.h"
#include "trace/distance_check.h"
#include "trace/hop_list.h"
#include "trace/route_export.h"
#include "trace/trace_state.h"
#include "trace/trace_texts.h"

namespace readers {
namespace {

using Kind = model::ProbeTime::Kind;

// The list alone: what the hop list builder writes, recorded; a read trace has no window.
class ListRecorder final : public toolkit::Toolkit {
 public:
  std::vector<text::Text> entries;

  void Yield() override {}
  void HandleEvents() override {}
  void WaitForEvents(std::uint32_t) override {}
  void ListClear() override { entries.clear(); }
  int ListCount() override { return static_cast<int>(entries.size()); }
  void ListAppend(const text::Text& entry) override { entries.push_back(entry); }
  text::Text ListEntry(int i) override {
    return i >= 0 && i < ListCount() ? entries[static_cast<std::size_t>(i)] : text::Text();
  }
  void ListReplace(int i, const text::Text& entry) override {
    if (i >= 0 && i < ListCount()) entries[static_cast<std::size_t>(i)] = entry;
  }
  void ListSetTip(int, const text::Text&) override {}
  void MessageBox(const text::Text&) override {}
  [[noreturn]] void EndProgram() override { std::terminate(); }
  text::Text Caption(toolkit::Control) override { return {}; }
  void SetCaption(toolkit::Control, const text::Text&) override {}
  void SetEnabled(toolkit::Control, bool) override {}
  text::Text Text(toolkit::Control) override { return {}; }
  void SetText(toolkit::Control, const text::Text&) override {}
  void SetSelection(toolkit::Control, int, int) override {}
  void SetFocus(toolkit::Control) override {}
  void ShowIconInImage() override {}
  void ShowWindow() override {}
  std::optional<toolkit::RouteFileChoice> AskRouteFileName() override { return std::nullopt; }
  void ClipboardClear() override {}
  void ClipboardSetText(const text::Text&) override {}
};

// The hop limit the header names: the command's default, or the last hop where that is beyond.
int HopLimit(const ParsedTrace& parsed) {
  return std::max(30, parsed.hops.empty() ? 0 : parsed.hops.back().hop);
}

text::Text Number(long long value) { return text::FromAscii(std::to_string(value)); }

// The header as the command writes it for a target given as a name or as an address.
std::vector<text::Text> HeaderLines(const ParsedTrace& parsed) {
  const text::Text limit = Number(HopLimit(parsed));
  if (!parsed.targetAddress.empty() && parsed.targetAddress != parsed.target) {
    return {u"Tracing route to " + parsed.target + u" [" + parsed.targetAddress + u"]",
            u"over a maximum of " + limit + u" hops:"};
  }
  return {u"Tracing route to " + parsed.target + u" over a maximum of " + limit + u" hops"};
}

// A probe's field: nine columns, as the command writes a time, "<1 ms" or a silent probe.
text::Text ProbeField(const model::ProbeTime& time) {
  switch (time.kind) {
    case Kind::kTimedOut: return u"     *   ";
    case Kind::kBelowOne: return u"    <1 ms";
    case Kind::kMilliseconds: break;
  }
  // The command writes whole milliseconds, and "<1" below one.
  const long long whole = std::llround(time.milliseconds);
  if (whole < 1) return u"    <1 ms";
  text::Text number = Number(whole);
  if (number.size() < 4) number.insert(0, 4 - number.size(), u' ');
  return u"  " + number + u" ms";
}

// The hop's three times for its line and its route hop: its first three replies, or a report's
// best, average and worst (the smallest is what the distance check takes).
std::array<model::ProbeTime, 3> ThreeTimes(const ParsedHop& hop) {
  std::array<model::ProbeTime, 3> times{};
  if (hop.stats && hop.replies.empty()) {
    if (hop.stats->received > 0) {
      times = {model::ProbeTime{Kind::kMilliseconds, hop.stats->bestMs},
               model::ProbeTime{Kind::kMilliseconds, hop.stats->avgMs},
               model::ProbeTime{Kind::kMilliseconds, hop.stats->worstMs}};
    }
    return times;
  }
  for (std::size_t i = 0; i < hop.replies.size() && i < times.size(); ++i) {
    times[i] = hop.replies[i].time;
  }
  return times;
}

// Every address that answered, the most frequent first, ties in the order they first answered.
std::vector<model::Responder> CountResponders(const ParsedHop& hop) {
  if (!hop.responders.empty()) return hop.responders;
  std::vector<model::Responder> responders;
  for (const model::Reply& reply : hop.replies) {
    if (reply.address.empty()) continue;
    auto found = std::find_if(responders.begin(), responders.end(),
                              [&](const model::Responder& r) { return r.address == reply.address; });
    if (found == responders.end()) {
      responders.push_back({reply.address, 1, std::nullopt, {}});
    } else {
      ++found->count;
    }
  }
  std::stable_sort(responders.begin(), responders.end(),
                   [](const model::Responder& a, const model::Responder& b) {
                     return a.count > b.count;
                   });
  return responders;
}

// The line the command writes for the hop; a hop that reported that the target cannot be reached
// is written as the command writes one, so that the walk keeps its address the same way.
text::Text HopLine(const ParsedHop& hop, const std::vector<model::Responder>& responders) {
  text::Text number = Number(hop.hop);
  if (number.size() < trace::kHopNumberColumns) {
    number.insert(0, trace::kHopNumberColumns - number.size(), u' ');
  }
  text::Text line = number;
  for (const model::ProbeTime& time : ThreeTimes(hop)) line += ProbeField(time);
  if (responders.empty() || !IsAddress(responders.front().address)) {
    return line + u"  Request timed out.";
  }
  return line + u"  " + responders.front().address + u" ";
}

// Hop numbers in order, each once (a repeated one merged into the first), and within what the
// list's hop numbers can be: 1 to 255.
void Normalise(std::vector<ParsedHop>& hops) {
  std::stable_sort(hops.begin(), hops.end(),
                   [](const ParsedHop& a, const ParsedHop& b) { return a.hop < b.hop; });
  std::vector<ParsedHop> merged;
  for (ParsedHop& hop : hops) {
    if (hop.hop < 1 || hop.hop > 255) continue;
    if (!merged.empty() && merged.back().hop == hop.hop) {
      ParsedHop& into = merged.back();
      into.replies.insert(into.replies.end(), hop.replies.begin(), hop.replies.end());
      into.responders.insert(into.responders.end(), hop.responders.begin(), hop.responders.end());
      if (!hop.note.empty()) into.note += (into.note.empty() ? u"" : u"; ") + hop.note;
      if (!into.stats) into.stats = hop.stats;
      continue;
    }
    merged.push_back(std::move(hop));
  }
  hops = std::move(merged);
}

}  // namespace

bool IsAddress(text::TextView value) {
  return location::ParseIpv4Address(value).has_value() ||
         location::ParseIpv6Address(value).has_value();
}

text::Text Printable(std::string_view utf8) {
  text::Text value = text::FromUtf8(utf8);
  for (char16_t& c : value) {
    if (c < 0x20 || c == 0x7F) c = u'\uFFFD';
  }
  return value;
}

ReadTrace AssembleTrace(ParsedTrace parsed, const location::Databases& databases) {
  Normalise(parsed.hops);
  std::vector<std::vector<model::Responder>> responders;
  responders.reserve(parsed.hops.size());
  for (const ParsedHop& hop : parsed.hops) responders.push_back(CountResponders(hop));

  trace::TraceState state;
  state.Databases = databases;
  state.OutputLines.push_back({});
  for (text::Text& line : HeaderLines(parsed)) state.OutputLines.push_back(std::move(line));
  state.OutputLines.push_back({});
  for (std::size_t i = 0; i < parsed.hops.size(); ++i) {
    state.OutputLines.push_back(HopLine(parsed.hops[i], responders[i]));
  }
  if (parsed.completed && !parsed.stopped) {
    state.OutputLines.push_back({});
    state.OutputLines.push_back(text::Text(trace::kCompletionLine));
  }
  state.OutputLines.push_back({});
  ListRecorder list;
  trace::UpdateHopList(state, list);

  ReadTrace read;
  read.source = parsed.source;
  read.target = parsed.target;
  model::Route& route = state.Route;
  route.target = parsed.target;
  route.stopped = parsed.stopped;
  for (model::RouteHop& hop : route.hops) {
    const auto at = std::find_if(parsed.hops.begin(), parsed.hops.end(),
                                 [&](const ParsedHop& p) { return p.hop == hop.hop; });
    if (at == parsed.hops.end()) continue;
    const std::size_t i = static_cast<std::size_t>(at - parsed.hops.begin());
    hop.times = ThreeTimes(*at);
    hop.replies = at->replies;
    hop.responders = responders[i];
    for (model::Responder& responder : hop.responders) {
      if (!IsAddress(responder.address)) continue;
      responder.place = responder.address == hop.address
                            ? hop.place
                            : location::LookupPlace(databases, responder.address);
      responder.location = responder.address == hop.address
                               ? hop.location
                               : location::LookupLocation(databases, responder.address);
    }
    hop.stats = at->stats;
    hop.note = at->note;
  }
  if (!parsed.source.from.empty()) {
    const std::optional<model::Place> start = location::LookupPlace(databases, parsed.source.from);
    if (start && start->coordinates) route.origin = start->coordinates;
  }
  trace::CheckDistances(route);
  read.entries = std::move(list.entries);
  if (parsed.stopped) read.entries.push_back(text::Text(trace::kStoppedEntry));
  read.route = std::move(route);
  return read;
}

}  // namespace readers
