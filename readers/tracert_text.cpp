// Windows tracert text in any display language of the command's table, and the sniffer that
// tells the text formats apart.
#include <algorithm>
#include <charconv>

#include "readers/formats.h"
#include "trace/tracert_languages.h"

namespace readers {
namespace {

using Kind = model::ProbeTime::Kind;

// Strips spaces and tabs only, and returns a copy that does not depend on the view passed in.
text::Text Trimmed(text::TextView value) {
  while (!value.empty() && (value.front() == u' ' || value.front() == u'\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == u' ' || value.back() == u'\t')) value.remove_suffix(1);
  return text::Text(value);
}

// The words are views into value, which must outlive them; ReadHopLine also relies on this to work
// out a word's offset in its line.
std::vector<text::TextView> Words(text::TextView value) {
  std::vector<text::TextView> words;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == u' ' || value[i] == u'\t')) ++i;
    const std::size_t start = i;
    while (i < value.size() && value[i] != u' ' && value[i] != u'\t') ++i;
    if (i > start) words.push_back(value.substr(start, i - start));
  }
  return words;
}

// At most nine digits, so that the value stays within an int (999999999 at most).
bool IsDigits(text::TextView word) {
  return !word.empty() && word.size() <= 9 &&
         std::all_of(word.begin(), word.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Expects a word IsDigits has accepted, as it checks nothing itself: "120" goes 1, 12, 120.
double DigitsValue(text::TextView word) {
  double value = 0;
  for (const char16_t c : word) value = value * 10 + (c - u'0');
  return value;
}

// The whole text must equal a language's time-out message, so the caller trims it first.
bool IsTimeoutText(text::TextView rest) {
  for (const trace::TracertLanguage& language : trace::TracertLanguages()) {
    if (rest == language.timeout) return true;
  }
  return false;
}

// A hop line: its number, then its three probe fields ("*", "<1 ms", "12 ms", the unit in the
// line's language), then the host: an address, "name [address]", the language's time-out text or
// "ADDRESS reports: ...". None for any other line.
struct TracertHop {
  int hop = 0;
  // One to three entries in a hop that ReadHopLine returns, fewer than three when the line was cut
  // short.
  std::vector<model::ProbeTime> times;
  // Empty when the line ends after its times, holds the time-out text, or names a host without a
  // readable address.
  text::Text address;
  text::Text note;
};

std::optional<TracertHop> ReadHopLine(text::TextView line) {
  const std::vector<text::TextView> words = Words(line);
  // The limit of three digits keeps out lines that begin with a longer number, such as a year.
  if (words.empty() || !IsDigits(words[0]) || words[0].size() > 3) return std::nullopt;
  TracertHop hop;
  hop.hop = static_cast<int>(DigitsValue(words[0]));
  std::size_t w = 1;
  // Stops at three fields or at the first word that is not one, which is then taken as the start
  // of the host.
  while (hop.times.size() < 3 && w < words.size()) {
    if (words[w] == u"*") {
      hop.times.push_back({Kind::kTimedOut, 0});
      ++w;
    } else if (w + 1 < words.size() && trace::IsProbeTimeUnit(words[w + 1]) &&
               (words[w] == u"<1" || IsDigits(words[w]))) {
      hop.times.push_back(words[w] == u"<1" ? model::ProbeTime{Kind::kBelowOne, 0}
                                            : model::ProbeTime{Kind::kMilliseconds,
                                                               DigitsValue(words[w])});
      // A time is two words, the value and its unit, while "*" above is one.
      w += 2;
    } else {
      break;
    }
  }
  // A number with no probe field after it is no hop line. This also turns away traceroute's lines,
  // where the host comes before the times, and SniffTextFormat depends on that.
  if (hop.times.empty()) return std::nullopt;
  if (w >= words.size()) return hop;  // a line still being written when it was copied
  const text::TextView first = words[w];
  // first points into line, so the difference of the two pointers is its offset; the rest is then
  // cut from the line with its inner spacing kept.
  const std::size_t restStart = static_cast<std::size_t>(first.data() - line.data());
  const text::Text rest = Trimmed(line.substr(restStart));
  // Tested before the host is looked for, or the words of the time-out message after its first
  // would end up as the hop's note.
  if (IsTimeoutText(rest)) return hop;
  if (IsAddress(first)) {
    hop.address = text::Text(first);
  } else if (w + 1 < words.size() && words[w + 1].size() > 2 && words[w + 1].front() == u'[') {
    text::TextView bracketed = words[w + 1].substr(1);
    if (!bracketed.empty() && bracketed.back() == u':') bracketed.remove_suffix(1);
    if (!bracketed.empty() && bracketed.back() == u']') bracketed.remove_suffix(1);
    if (IsAddress(bracketed)) hop.address = text::Text(bracketed);
  }
  // Whatever follows the host ("reports: Destination host unreachable.") is the hop's error.
  const std::size_t host = rest.find(u' ');
  if (host != text::Text::npos) {
    text::Text after = Trimmed(text::TextView(rest).substr(host));
    // With "name [address] ..." the text after the name still begins with the address, so the note
    // starts past the closing bracket; without one there is no note.
    if (!after.empty() && after.front() == u'[') {
      const std::size_t close = after.find(u']');
      after = close == text::Text::npos ? text::Text() : Trimmed(text::TextView(after).substr(close + 1));
    }
    if (!after.empty()) hop.note = after;
  }
  return hop;
}

// The target of a header line: the name before "[address]" and the address, or the one address
// an address target's line holds.
void ReadHeader(text::TextView line, ParsedTrace* trace) {
  const std::size_t open = line.find(u'[');
  const std::size_t close = line.find(u']', open == text::TextView::npos ? 0 : open);
  if (open != text::TextView::npos && close != text::TextView::npos) {
    // Bracketed text that is not an address leaves targetAddress as it was, yet the name before it
    // is still taken as the target.
    const text::Text address = text::Text(line.substr(open + 1, close - open - 1));
    if (IsAddress(address)) trace->targetAddress = address;
    const std::vector<text::TextView> before = Words(line.substr(0, open));
    if (!before.empty()) trace->target = text::Text(before.back());
    return;
  }
  // Without brackets the first word that is an address serves as both target and address. If there
  // is none the trace is left unchanged, and an empty target tells Line that the header is not
  // complete.
  for (const text::TextView word : Words(line)) {
    if (IsAddress(word)) {
      trace->target = trace->targetAddress = text::Text(word);
      return;
    }
  }
}

// Gathers one trace at a time in trace_. A header, hop limit or hop line opens it, so a paste
// lacking its header is still read; a completion line, the next trace's header or the end of the
// input flushes it.
class TracertReader final : public TextTraceReader {
 public:
  explicit TracertReader(EmitTrace emit) : emit_(std::move(emit)) {}

  void Line(std::string_view bytes, std::size_t number) override {
    const text::Text line = Printable(bytes);
    // Ends the open trace; with none open the line is ignored.
    if (trace::IsCompletionLine(Trimmed(line))) {
      if (open_) {
        trace_.completed = true;
        Flush();
      }
      return;
    }
    if (trace::IsTargetHeaderLine(line)) {
      // A second trace's header, or the second header line of a name target (Chinese).
      if (open_ && (!trace_.hops.empty() || headerComplete_)) Flush();
      // Set only when a trace opens, so that End names its first line and not a later header line.
      if (!open_) begunAt_ = number;
      open_ = true;
      ReadHeader(line, &trace_);
      // While no target is known, a further header line continues this trace; once one is, the
      // next header line starts another.
      headerComplete_ = !trace_.target.empty();
      return;
    }
    if (trace::IsHopLimitLine(Trimmed(line))) {
      if (!open_) begunAt_ = number;
      open_ = true;
      return;
    }
    // Lines that fit none of the shapes are passed over without ending the trace.
    std::optional<TracertHop> hop = ReadHopLine(line);
    if (!hop) return;
    if (!open_) begunAt_ = number;
    open_ = true;
    ParsedHop parsed;
    parsed.hop = hop->hop;
    // The line names one host for all its probes, so each answered probe gets that address and a
    // "*" gets an empty one.
    for (const model::ProbeTime& time : hop->times) {
      parsed.replies.push_back(
          {time.kind == Kind::kTimedOut ? text::Text() : hop->address, time});
    }
    if (!hop->address.empty() &&
        std::none_of(parsed.replies.begin(), parsed.replies.end(),
                     [](const model::Reply& r) { return !r.address.empty(); })) {
      parsed.responders.push_back({hop->address, 0, {}, {}});
    }
    parsed.note = std::move(hop->note);
    trace_.hops.push_back(std::move(parsed));
  }

  // A trace still open here never met its completion line. It is emitted all the same, marked
  // incomplete, and the returned message becomes the read's error.
  std::string End() override {
    if (!open_) return {};
    const std::size_t begun = begunAt_;
    trace_.completed = false;
    Flush();
    return "the input ends inside the trace begun at line " + std::to_string(begun) +
           ", before its completion line";
  }

 private:
  void Flush() {
    // With no header to name the target, the last hop with an answered probe supplies it: if hops
    // 1 to 5 answered and 6 to 8 were silent, hop 5's address is taken.
    if (trace_.target.empty()) {
      for (auto hop = trace_.hops.rbegin(); hop != trace_.hops.rend(); ++hop) {
        for (const model::Reply& reply : hop->replies) {
          if (!reply.address.empty()) trace_.target = reply.address;
        }
        if (!trace_.target.empty()) break;
      }
    }
    trace_.source.format = TraceFormat::kTracert;
    emit_(std::move(trace_));
    // The trace was moved from, so it is replaced by a fresh one before the next line is stored.
    trace_ = {};
    open_ = false;
    headerComplete_ = false;
  }

  EmitTrace emit_;
  ParsedTrace trace_;
  bool open_ = false;
  bool headerComplete_ = false;
  std::size_t begunAt_ = 0;
};

// A few words of the input's start, for a message that says what it looked like.
std::string FirstWords(std::string_view start) {
  std::string_view line = start.substr(0, start.find('\n'));
  if (line.size() > 60) line = line.substr(0, 60);
  std::string shown;
  for (const char c : line) {
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there, hence
    // below 0x20, and turn into spaces.
    shown += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  return shown;
}

// A single zero byte within the first 4096 decides, so ordinary text saved as UTF-16 counts as
// binary too.
bool IsBinary(std::string_view start) {
  std::size_t control = 0;
  for (const char c : start.substr(0, 4096)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return true;
    if (byte < 0x20 && c != '\n' && c != '\r' && c != '\t') ++control;
  }
  // More than one control character in twenty: in 4096 bytes, 204 still pass as text and 205 do
  // not.
  return control * 20 > std::min<std::size_t>(start.size(), 4096);
}

}  // namespace

std::unique_ptr<TextTraceReader> MakeTracertReader(EmitTrace emit) {
  return std::make_unique<TracertReader>(std::move(emit));
}

// A header or completion line returns its format at once, while a line merely shaped like a hop is
// remembered and used if no such line turns up. lookedLike is written only when the result is
// kUnknown.
TraceFormat SniffTextFormat(std::string_view start, std::string* lookedLike) {
  if (start.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    *lookedLike = "an empty input";
    return TraceFormat::kUnknown;
  }
  if (IsBinary(start)) {
    *lookedLike = "binary data, not text";
    return TraceFormat::kUnknown;
  }
  // The first line that says which format it is decides; a header says so at once.
  std::size_t lines = 0;
  TraceFormat hopShape = TraceFormat::kUnknown;
  for (std::size_t at = 0; at < start.size() && lines < 200; ++lines) {
    // A last line without a line end makes find return npos, which min brings down to the end of
    // the text; at then passes the size and the loop stops.
    const std::size_t end = std::min(start.find('\n', at), start.size());
    std::string_view line = start.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("traceroute to ") || line.starts_with("traceroute6 to ")) {
      return TraceFormat::kTraceroute;
    }
    if (line.starts_with("Start:") || (line.starts_with("HOST:") && line.find("Loss%") != line.npos)) {
      return TraceFormat::kMtrReport;
    }
    // The checks against the languages' lines work on UTF-16, as TracertReader's do.
    const text::Text units = Printable(line);
    if (trace::IsTargetHeaderLine(units) || trace::IsHopLimitLine(Trimmed(units)) ||
        trace::IsCompletionLine(Trimmed(units))) {
      return TraceFormat::kTracert;
    }
    // The first hop shape found stands, but the scan goes on because a header further down
    // outranks it.
    if (hopShape != TraceFormat::kUnknown) continue;
    const std::vector<std::string_view> words = Tokens(line);
    if (words.size() >= 2 && words[0].size() <= 3 &&
        std::all_of(words[0].begin(), words[0].end(), [](char c) { return c >= '0' && c <= '9'; })) {
      if (ReadHopLine(units)) {
        hopShape = TraceFormat::kTracert;  // the times come before the host
      } else if (words.size() >= 3 && std::find(words.begin(), words.end(), "ms") != words.end()) {
        hopShape = TraceFormat::kTraceroute;  // the host comes before its times
      } else if (words[0].size() >= 2 && words[0].back() == '.' && line.find("|--") != line.npos) {
        hopShape = TraceFormat::kMtrReport;
      }
    } else if (words.size() >= 2 && words[0].ends_with(".|--")) {
      // In " 1.|-- host" the number and the marker form one word, so the digits test above does
      // not accept it.
      hopShape = TraceFormat::kMtrReport;
    }
  }
  if (hopShape != TraceFormat::kUnknown) return hopShape;
  // A non-blank character exists, as an all-blank start returned at the top, so the position is
  // valid and first is not empty.
  const std::string_view first = start.substr(start.find_first_not_of(" \t\r\n"));
  if (first.front() == '<') {
    *lookedLike = "HTML or XML";
  } else if (first.starts_with("hop,address,")) {
    *lookedLike = "this program's CSV, which is not read back (save the route as JSON to open it again)";
  } else if (first.starts_with("PING ")) {
    *lookedLike = "the output of ping, not of a trace";
  } else {
    *lookedLike = "text that begins \"" + FirstWords(first) + "\"";
  }
  return TraceFormat::kUnknown;
}

}  // namespace readers
