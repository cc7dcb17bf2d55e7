// The JSON formats: RIPE Atlas traceroute results, mtr's and Trippy's reports, our documents.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "readers/formats.h"
#include "trace/route_export.h"

namespace readers {
namespace {

using text::Json;
using Kind = model::ProbeTime::Kind;

// Turns one parsed JSON record into a ParsedTrace. JsonFormatOf picks the format by which members
// are present; the format's reader then checks the shape itself, and refuses a wrong one before it
// touches the trace. After that the readers are lenient: a list item that is no object is skipped,
// and a missing field becomes empty, zero or none. Atlas results and route documents give replies
// probe by probe, while mtr and Trippy reports give summed figures and the hosts that answered.
// Strings from the record enter the trace through Printable.
text::Text Utf16(std::string_view utf8) { return Printable(utf8); }

// Rounds to the nearest whole number, halves away from zero, so 12.5 gives 13. The finite and 1e15
// checks come first because llround has no defined result for a value that does not fit.
std::optional<std::int64_t> WholeNumberOf(const Json* value) {
  const std::optional<double> number = JsonNumberOf(value);
  if (!number || !std::isfinite(*number) || std::fabs(*number) > 1e15) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(*number));
}

// A hop number as the list can show it; 0 for anything else, which the assembly leaves out.
int HopNumberOf(const Json* value) {
  // Rounding comes before the range check: 255.4 counts as hop 255, while 0.4 and 256 both give 0.
  const std::optional<std::int64_t> hop = WholeNumberOf(value);
  return hop && *hop >= 1 && *hop <= 255 ? static_cast<int>(*hop) : 0;
}

model::ProbeTime Milliseconds(double ms) { return {Kind::kMilliseconds, ms}; }

bool IsObject(const Json& value) { return value.kind == Json::Kind::kObject; }

// Names at most six members, so that an error message stays short for an object with many.
std::string MemberNames(const Json& object) {
  std::string names;
  for (std::size_t k = 0; k < object.keys.size() && k < 6; ++k) {
    names += (k == 0 ? "" : ", ") + object.keys[k];
  }
  if (object.keys.size() > 6) names += ", ...";
  return names;
}

// The meaning of an ICMP error a RIPE Atlas reply carries ("err").
text::Text AtlasError(const Json& err) {
  // Letters are compared with their case, as P and p mean different things. An unknown string is
  // quoted as it is, and a number, or a string of one is not looked at as a code here.
  if (err.kind == Json::Kind::kString) {
    const std::string& code = err.string;
    if (code == "N") return u"network unreachable (N)";
    if (code == "H") return u"host unreachable (H)";
    if (code == "A") return u"administratively prohibited (A)";
    if (code == "P") return u"protocol unreachable (P)";
    if (code == "p") return u"port unreachable (p)";
    if (code == "h") return u"beyond the scope of the source address (h)";
    return u"error " + Utf16(code);
  }
  if (const std::optional<std::int64_t> code = WholeNumberOf(&err)) {
    return u"unreachable, ICMP code " + text::FromAscii(std::to_string(*code));
  }
  return u"an error";
}

// Text the note already holds is not added again, so three replies with the same error leave one
// entry; different ones are joined with a semicolon.
void AddNote(text::Text& note, const text::Text& more) {
  if (more.empty() || note.find(more) != text::Text::npos) return;
  if (!note.empty()) note += u"; ";
  note += more;
}

// A report's figures: mtr's and Trippy's share them under their own names.
struct StatNames {
  const char* sent;
  const char* received;  // none in mtr's: it is worked out from the loss
  const char* loss;
  const char* last;
  const char* avg;
  const char* best;
  const char* worst;
  const char* stdev;
  const char* jitter;
};

// A null name or a missing figure reads as 0. The loss is read before the received count, which
// may be derived from it.
model::HopStats ReadStats(const Json& hop, const StatNames& names) {
  const auto number = [&](const char* name) {
    return name ? JsonNumberOf(hop.Member(name)).value_or(0) : 0;
  };
  model::HopStats stats;
  // The cap comes before the cast, since casting a double beyond the range of int is undefined.
  stats.sent = static_cast<int>(std::max(0.0, std::min(number(names.sent), 1e9)));
  stats.lossPercent = std::clamp(number(names.loss), 0.0, 100.0);
  // Without a received figure the count follows from the loss: 10 sent at 30% loss gives 10 * 70 /
  // 100 = 7. Rounding evens out a loss that was itself rounded.
  stats.received = names.received && hop.Member(names.received)
                       ? static_cast<int>(std::clamp(number(names.received), 0.0, 1e9))
                       : static_cast<int>(std::lround(stats.sent * (100 - stats.lossPercent) / 100));
  stats.lastMs = number(names.last);
  stats.avgMs = number(names.avg);
  stats.bestMs = number(names.best);
  stats.worstMs = number(names.worst);
  stats.stdevMs = number(names.stdev);
  stats.jitterMs = number(names.jitter);
  return stats;
}

// A report's host: "???" for none; "name (address)" gives its address.
text::Text ReportHostAddress(std::string_view host) {
  // The empty check also guards host.back() below.
  if (host.empty() || host == "???") return {};
  const std::size_t open = host.rfind('(');
  if (open != std::string_view::npos && host.back() == ')') {
    return Utf16(host.substr(open + 1, host.size() - open - 2));
  }
  return Utf16(host);
}

}  // namespace

// A string must be a number to its last character once outer spaces and trailing percent signs are
// gone: "12%" gives 12, "12ms" gives none. from_chars also accepts "inf" and "nan", so a caller
// that needs a finite value has to check for it.
std::optional<double> JsonNumberOf(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->kind == Json::Kind::kNumber) return value->number;
  if (value->kind != Json::Kind::kString) return std::nullopt;
  std::string_view s = value->string;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '%')) s.remove_suffix(1);
  double number = 0;
  const auto read = std::from_chars(s.data(), s.data() + s.size(), number);
  if (s.empty() || read.ec != std::errc() || read.ptr != s.data() + s.size()) return std::nullopt;
  return number;
}

std::string JsonStringOf(const Json* value) {
  return value && value->kind == Json::Kind::kString ? value->string : std::string();
}

// Only the presence of members is tested here, not their kinds, apart from the type string.
// *lookedLike is written only when the result is kUnknown.
TraceFormat JsonFormatOf(const Json& record, std::string* lookedLike) {
  if (!IsObject(record)) {
    *lookedLike = record.kind == Json::Kind::kArray ? "JSON, but a list of lists, not of traces"
                                                    : "JSON, but a list of plain values";
    return TraceFormat::kUnknown;
  }
  if (const Json* report = record.Member("report"); report && report->Member("hubs")) {
    return TraceFormat::kMtrJson;
  }
  // Trippy reports and route documents both have "hops"; "info" tells them apart, so it is asked
  // first.
  if (record.Member("info") && record.Member("hops")) return TraceFormat::kTrippy;
  if (record.Member("hops") && record.Member("target") && record.Member("completed")) {
    return TraceFormat::kRouteJson;
  }
  if (record.Member("prb_id") || record.Member("msm_id") ||
      JsonStringOf(record.Member("type")) == "traceroute") {
    return TraceFormat::kAtlas;
  }
  *lookedLike = "JSON, but not a trace: an object with the members " + MemberNames(record);
  return TraceFormat::kUnknown;
}

bool ReadAtlasResult(const Json& record, ParsedTrace* trace, std::string* error) {
  if (!IsObject(record) || !(record.Member("prb_id") || record.Member("msm_id"))) {
    *error = "not a RIPE Atlas result";
    return false;
  }
  // A missing type is accepted; only one that names another measurement is refused.
  const std::string type = JsonStringOf(record.Member("type"));
  if (!type.empty() && type != "traceroute") {
    *error = "a RIPE Atlas " + type + " result, not a traceroute one";
    return false;
  }
  // "result" is used on two levels: here for the list of hops, and inside each hop for the list of
  // its replies.
  const Json* hops = record.Member("result");
  // Asked before the general check below, which would refuse a string as well but with a less
  // exact message.
  if (hops && hops->kind == Json::Kind::kString) {
    *error = "a RIPE Atlas result of firmware 1, whose hops are plain text: it is not read";
    return false;
  }
  if (!hops || hops->kind != Json::Kind::kArray) {
    *error = "a RIPE Atlas result without its list of hops (\"result\")";
    return false;
  }
  trace->source.format = TraceFormat::kAtlas;
  trace->source.probe = WholeNumberOf(record.Member("prb_id"));
  trace->source.measurement = WholeNumberOf(record.Member("msm_id"));
  trace->source.from = Utf16(JsonStringOf(record.Member("from")));
  trace->targetAddress = Utf16(JsonStringOf(record.Member("dst_addr")));
  trace->target = Utf16(JsonStringOf(record.Member("dst_name")));
  if (trace->target.empty()) trace->target = trace->targetAddress;
  for (const Json& item : hops->items) {
    if (!IsObject(item)) continue;
    ParsedHop hop;
    hop.hop = HopNumberOf(item.Member("hop"));
    // A hop with an error and no replies still enters the trace, carrying the error as its note.
    if (const Json* hopError = item.Member("error")) {
      AddNote(hop.note, hopError->kind == Json::Kind::kString ? Utf16(hopError->string)
                                                              : text::Text(u"an error"));
    }
    if (const Json* replies = item.Member("result"); replies && replies->kind == Json::Kind::kArray) {
      for (const Json& reply : replies->items) {
        if (!IsObject(reply)) continue;
        if (reply.Member("x")) {
          // An empty reply stands for a probe without an answer, so the hop keeps its count of
          // probes.
          hop.replies.push_back({});
          continue;
        }
        if (const Json* replyError = reply.Member("error")) {
          AddNote(hop.note, Utf16(JsonStringOf(replyError)));
          continue;
        }
        // A late reply answers an earlier hop's probe; a duplicate answers a probe twice.
        if (reply.Member("late")) continue;
        // Unlike "late", whose mere presence is enough, "dup" has to be true.
        if (const Json* dup = reply.Member("dup"); dup && dup->boolean) continue;
        const std::optional<double> rtt = JsonNumberOf(reply.Member("rtt"));
        const text::Text from = Utf16(JsonStringOf(reply.Member("from")));
        // A reply without a usable time or sender is dropped altogether and not counted as an
        // unanswered probe. Its "err" is then not noted either, as that is read after this line.
        if (!rtt || !std::isfinite(*rtt) || *rtt < 0 || from.empty()) continue;
        hop.replies.push_back({from, Milliseconds(*rtt)});
        if (const Json* err = reply.Member("err")) AddNote(hop.note, AtlasError(*err));
      }
    }
    trace->hops.push_back(std::move(hop));
  }
  return true;
}

bool ReadMtrJson(const Json& record, ParsedTrace* trace, std::string* error) {
  const Json* report = record.Member("report");
  const Json* hubs = report ? report->Member("hubs") : nullptr;
  if (!hubs || hubs->kind != Json::Kind::kArray) {
    *error = "not an mtr report (no \"report\" with \"hubs\")";
    return false;
  }
  trace->source.format = TraceFormat::kMtrJson;
  if (const Json* mtr = report->Member("mtr")) trace->target = Utf16(JsonStringOf(mtr->Member("dst")));
  // The report has one field for the target, so it serves as the address only when it is written
  // as one.
  if (IsAddress(trace->target)) trace->targetAddress = trace->target;
  static constexpr StatNames kNames{"Snt", nullptr, "Loss%", "Last", "Avg", "Best", "Wrst",
                                    "StDev", nullptr};
  for (const Json& hub : hubs->items) {
    if (!IsObject(hub)) continue;
    ParsedHop hop;
    hop.hop = HopNumberOf(hub.Member("count"));
    hop.stats = ReadStats(hub, kNames);
    const text::Text address = ReportHostAddress(JsonStringOf(hub.Member("host")));
    if (!address.empty()) hop.responders.push_back({address, hop.stats->received, {}, {}});
    // Without a host no reply counts, whatever the loss says: 10 sent at 0% loss would otherwise
    // stand as 10 received from nobody.
    if (address.empty() || hop.stats->received == 0) hop.stats->received = 0;
    trace->hops.push_back(std::move(hop));
  }
  return true;
}

bool ReadTrippyReport(const Json& record, ParsedTrace* trace, std::string* error) {
  const Json* hops = record.Member("hops");
  if (!hops || hops->kind != Json::Kind::kArray || !record.Member("info")) {
    *error = "not a Trippy report (no \"info\" and \"hops\")";
    return false;
  }
  trace->source.format = TraceFormat::kTrippy;
  if (const Json* target = record.Member("info")->Member("target")) {
    trace->targetAddress = Utf16(JsonStringOf(target->Member("ip")));
    trace->target = Utf16(JsonStringOf(target->Member("hostname")));
  }
  // Cleared before the fallback below, so that text which is no address cannot become the target's
  // name.
  if (!IsAddress(trace->targetAddress)) trace->targetAddress.clear();
  if (trace->target.empty()) trace->target = trace->targetAddress;
  static constexpr StatNames kNames{"sent", "recv", "loss_pct", "last", "avg", "best", "worst",
                                    "stddev", "jitter"};
  for (const Json& item : hops->items) {
    if (!IsObject(item)) continue;
    ParsedHop hop;
    hop.hop = HopNumberOf(item.Member("ttl"));
    hop.stats = ReadStats(item, kNames);
    if (const Json* hosts = item.Member("hosts"); hosts && hosts->kind == Json::Kind::kArray) {
      for (const Json& host : hosts->items) {
        const text::Text address = Utf16(JsonStringOf(host.Member("ip")));
        if (address.empty()) continue;
        // Trippy counts no replies per host: a single one has them all.
        hop.responders.push_back({address, hosts->items.size() == 1 ? hop.stats->received : 0,
                                  {}, {}});
      }
    }
    trace->hops.push_back(std::move(hop));
  }
  return true;
}

bool ReadRouteDocument(const Json& record, ParsedTrace* trace, std::string* error) {
  const Json* hops = record.Member("hops");
  if (!IsObject(record) || !hops || hops->kind != Json::Kind::kArray) {
    *error = "not a route document of this program (no \"hops\")";
    return false;
  }
  trace->source.format = TraceFormat::kRouteJson;
  if (const Json* source = record.Member("source"); source && IsObject(*source)) {
    // A document made from another format keeps that format as its source; kRouteJson stays only
    // when the name is missing or unknown.
    const TraceFormat format = FormatNamed(JsonStringOf(source->Member("format")));
    if (format != TraceFormat::kUnknown) trace->source.format = format;
    trace->source.probe = WholeNumberOf(source->Member("probe"));
    trace->source.measurement = WholeNumberOf(source->Member("measurement"));
    trace->source.from = Utf16(JsonStringOf(source->Member("from")));
  }
  trace->target = Utf16(JsonStringOf(record.Member("target")));
  if (IsAddress(trace->target)) trace->targetAddress = trace->target;
  const Json* completed = record.Member("completed");
  const Json* stopped = record.Member("stopped");
  // A missing member reads as false.
  trace->completed = completed && completed->boolean;
  trace->stopped = stopped && stopped->boolean;
  for (const Json& item : hops->items) {
    if (!IsObject(item)) continue;
    ParsedHop hop;
    hop.hop = HopNumberOf(item.Member("hop"));
    const text::Text address = Utf16(JsonStringOf(item.Member("address")));
    if (const Json* rtts = item.Member("rtt_ms"); rtts && rtts->kind == Json::Kind::kArray) {
      for (const Json& rtt : rtts->items) {
        const std::optional<double> ms = JsonNumberOf(&rtt);
        // A null or unreadable time marks an unanswered probe. So does a time in a hop without an
        // address, since a reply needs a sender.
        if (!ms || address.empty()) {
          hop.replies.push_back({});
        } else if (*ms == trace::kBelowOneMilliseconds) {
          hop.replies.push_back({address, {Kind::kBelowOne, 0}});
        } else {
          hop.replies.push_back({address, Milliseconds(*ms)});
        }
      }
    }
    // A hop that kept its address with every probe unanswered keeps it read back.
    if (!address.empty() && hop.replies.size() == std::size_t(std::count_if(
                                hop.replies.begin(), hop.replies.end(),
                                [](const model::Reply& r) { return r.address.empty(); }))) {
      // Also reached when the hop has no times at all, as 0 empty replies out of 0 satisfy the
      // test. The count of 0 says that the host is known but answered no probe here.
      hop.responders.push_back({address, 0, {}, {}});
    }
    trace->hops.push_back(std::move(hop));
  }
  return true;
}

}  // namespace readers
