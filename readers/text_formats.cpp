// The text formats of Linux and BSD traceroute and of mtr --report, and the sniffer that tells
// every text format apart.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "readers/formats.h"

namespace readers {
namespace {

using Kind = model::ProbeTime::Kind;

std::optional<double> Decimal(std::string_view s) {
  double value = 0;
  const auto read = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || read.ec != std::errc() || read.ptr != s.data() + s.size() || value < 0 ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The hop number a line starts with (after blanks), and the rest; 0 when it starts with none.
int LeadingHop(std::string_view line, std::string_view* rest) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const std::size_t start = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - start < 4) ++i;
  if (i == start || (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '.')) {
    return 0;
  }
  int hop = 0;
  std::from_chars(line.data() + start, line.data() + i, hop);
  *rest = line.substr(i);
  return hop;
}

// What a traceroute annotation means; its own text where it is none we know.
text::Text Annotation(std::string_view mark) {
  static const std::pair<std::string_view, const char16_t*> kMarks[] = {
      {"!H", u"host unreachable (!H)"},          {"!N", u"network unreachable (!N)"},
      {"!P", u"protocol unreachable (!P)"},      {"!S", u"source route failed (!S)"},
      {"!F", u"fragmentation needed (!F)"},      {"!X", u"administratively prohibited (!X)"},
      {"!V", u"host precedence violation (!V)"}, {"!C", u"precedence cutoff (!C)"},
  };
  for (const auto& [name, meaning] : kMarks) {
    if (mark.substr(0, name.size()) == name && mark.size() == name.size()) return meaning;
  }
  if (mark.size() > 2 && mark[1] == '<') {
    return u"unreachable, ICMP code " + Printable(mark.substr(2, mark.size() - 3)) + u" (" +
           Printable(mark) + u")";
  }
  return u"annotation " + Printable(mark);
}

// Linux and BSD traceroute (and traceroute6): "traceroute to T (A), N hops max, ..." then one
// line per hop: the responder, as an address or "name (address)", before its times; it may
// change within the line; "*" for a silent probe; "!H" and the like after a time.
class TracerouteReader final : public OpenTrace {
 public:
  explicit TracerouteReader(EmitTrace emit)
      : OpenTrace(std::move(emit), TraceFormat::kTraceroute) {}

  void Line(std::string_view line, std::size_t /*number*/) override {
    // "traceroute to T (A), ..." or "traceroute6 to T (A) from S, ...".
    for (const std::string_view start : {"traceroute to ", "traceroute6 to "}) {
      if (!line.starts_with(start)) continue;
      Flush();
      open_ = true;
      const std::vector<std::string_view> words = Tokens(line.substr(start.size()));
      if (words.empty()) return;
      trace_.target = Printable(words[0]);
      if (words.size() > 1 && words[1].starts_with("(")) {
        const std::string_view address = words[1].substr(1, words[1].find(')') - 1);
        if (IsAddress(Printable(address))) trace_.targetAddress = Printable(address);
      }
      return;
    }
    std::string_view rest;
    const int hop = LeadingHop(line, &rest);
    if (hop > 0) {
      hop_ = BeginHop(hop);
      responder_.clear();
      if (hop_) Probes(*hop_, rest);
    } else if (hop_ && !Tokens(line).empty() && (line.front() == ' ' || line.front() == '\t')) {
      Probes(*hop_, line);  // a hop continued on the next line
    }
  }

  std::string End() override {
    Flush();
    return {};
  }

 private:
  void Probes(ParsedHop& hop, std::string_view rest) {
    const std::vector<std::string_view> words = Tokens(rest);
    for (std::size_t w = 0; w < words.size(); ++w) {
      const std::string_view word = words[w];
      if (word == "*") {
        AddReply(hop, {});
      } else if (word.front() == '!') {
        AddNote(hop.note, Annotation(word));
      } else if (w + 1 < words.size() && words[w + 1] == "ms" && Decimal(word)) {
        AddReply(hop, {responder_, {Kind::kMilliseconds, *Decimal(word)}});
        ++w;
      } else if (word.size() > 2 && word.front() == '(' && word.back() == ')') {
        responder_ = Printable(word.substr(1, word.size() - 2));
      } else if (word.size() > 2 && word.substr(word.size() - 2) == "ms" &&
                 Decimal(word.substr(0, word.size() - 2))) {
        AddReply(hop,
                 {responder_, {Kind::kMilliseconds, *Decimal(word.substr(0, word.size() - 2))}});
      } else {
        // A name, or the bare address of -n; a name's address follows it in parentheses.
        responder_ = Printable(word);
      }
    }
  }

  // Names are no addresses: a reply a name stood for (no "(address)" after it) has none.
  void Flush() {
    for (ParsedHop& hop : trace_.hops) {
      for (model::Reply& reply : hop.replies) {
        if (!IsAddress(reply.address)) reply.address.clear();
      }
    }
    OpenTrace::Flush();
    hop_ = nullptr;
  }

  ParsedHop* hop_ = nullptr;  // the hop whose line was read last
  text::Text responder_;
};

// mtr --report: "Start: ..." and "HOST: <local> Loss% Snt Last Avg Best Wrst StDev", then a row
// per hop (" 3.|-- host  0.0%  10  ..."), an extra responder of a hop on a continuation line.
class MtrReportReader final : public OpenTrace {
 public:
  explicit MtrReportReader(EmitTrace emit) : OpenTrace(std::move(emit), TraceFormat::kMtrReport) {}

  void Line(std::string_view line, std::size_t /*number*/) override {
    if (line.starts_with("Start:")) {
      Flush();
      open_ = true;
      return;
    }
    if (line.starts_with("HOST:")) {
      if (!trace_.hops.empty()) Flush();
      open_ = true;
      return;
    }
    std::string_view rest;
    const int hop = LeadingHop(line, &rest);
    if (hop > 0 && rest.starts_with(".")) {
      Row(hop, rest.substr(1));
      return;
    }
    const std::size_t branch = line.find("|-- ");
    if (branch != std::string_view::npos && hop_) {
      const std::vector<std::string_view> words = Tokens(line.substr(branch + 4));
      if (!words.empty()) AddResponder(*hop_, words);
    }
  }

  std::string End() override {
    Flush();
    return {};
  }

 private:
  static void AddResponder(ParsedHop& hop, const std::vector<std::string_view>& words) {
    // "name (address)" with names shown; the address alone with -n.
    std::string_view host = words.front();
    if (words.size() > 1 && words[1].size() > 2 && words[1].front() == '(') {
      host = words[1].substr(1, words[1].size() - 2);
    }
    const text::Text address = Printable(host);
    if (!IsAddress(address)) return;
    if (hop.responders.size() >= kMaxReplies) return;
    for (const model::Responder& known : hop.responders) {
      if (known.address == address) return;
    }
    hop.responders.push_back({address, 0, {}, {}});
  }

  void Row(int number, std::string_view rest) {
    std::vector<std::string_view> words = Tokens(rest);
    if (!words.empty() && words.front().starts_with("|--")) {
      words.front().remove_prefix(3);
      if (words.front().empty()) words.erase(words.begin());
    }
    if (!words.empty() && words.front().starts_with("AS")) words.erase(words.begin());
    // The figures are the row's last seven words; what comes before them is the host.
    constexpr std::size_t kFigures = 7;
    if (words.size() < kFigures + 1) return;
    std::vector<double> figures;
    for (std::size_t k = words.size() - kFigures; k < words.size(); ++k) {
      std::string_view word = words[k];
      if (word.ends_with("%")) word.remove_suffix(1);
      const std::optional<double> value = Decimal(word);
      if (!value) return;
      figures.push_back(*value);
    }
    hop_ = BeginHop(number);
    if (!hop_) return;
    ParsedHop& hop = *hop_;
    model::HopStats stats;
    stats.lossPercent = std::min(figures[0], 100.0);
    stats.sent = static_cast<int>(std::min(figures[1], 1e9));
    stats.received = static_cast<int>(std::lround(stats.sent * (100 - stats.lossPercent) / 100));
    stats.lastMs = figures[2];
    stats.avgMs = figures[3];
    stats.bestMs = figures[4];
    stats.worstMs = figures[5];
    stats.stdevMs = figures[6];
    words.resize(words.size() - kFigures);
    AddResponder(hop, words);
    if (hop.responders.empty()) stats.received = 0;
    if (!hop.responders.empty()) hop.responders.front().count = stats.received;
    hop.stats = stats;
  }

  void Flush() {
    OpenTrace::Flush();
    hop_ = nullptr;
  }

  ParsedHop* hop_ = nullptr;  // the hop whose row was read last
};

}  // namespace

std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::unique_ptr<TextTraceReader> MakeTracerouteReader(EmitTrace emit) {
  return std::make_unique<TracerouteReader>(std::move(emit));
}

std::unique_ptr<TextTraceReader> MakeMtrReportReader(EmitTrace emit) {
  return std::make_unique<MtrReportReader>(std::move(emit));
}

}  // namespace readers
