// The text formats of Linux and BSD traceroute and of mtr --report, and the sniffer that tells
// every text format apart.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <regex>

#include "readers/formats.h"

namespace readers {
namespace {

using Kind = model::ProbeTime::Kind;

std::optional<double> Decimal(std::string_view s) {
  double value = 0;
  const auto read = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || read.ec != std::errc() || read.ptr != s.data() + s.size() || value < 0) {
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
      {"!H", u"host unreachable (!H)"},
      {"!N", u"network unreachable (!N)"},
      {"!P", u"protocol unreachable (!P)"},
      {"!S", u"source route failed (!S)"},
      {"!F", u"fragmentation needed (!F)"},
      {"!X", u"administratively prohibited (!X)"},
      {"!V", u"host precedence violation (!V)"},
      {"!C", u"precedence cutoff (!C)"},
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

void AddNote(text::Text& note, const text::Text& more) {
  if (note.find(more) != text::Text::npos) return;
  if (!note.empty()) note += u"; ";
  note += more;
}

// Linux and BSD traceroute (and traceroute6): "traceroute to T (A), N hops max, ..." then one
// line per hop: the responder, as an address or "name (address)", before its times; it may
// change within the line; "*" for a silent probe; "!H" and the like after a time.
class TracerouteReader final : public TextTraceReader {
 public:
  explicit TracerouteReader(EmitTrace emit) : emit_(std::move(emit)) {}

  void Line(std::string_view line, std::size_t /*number*/) override {
    static const std::regex kHeader(R"(^traceroute6? to (\S+) \(([^)]*)\))");
    std::match_results<std::string_view::const_iterator> match;
    if (std::regex_search(line.begin(), line.end(), match, kHeader)) {
      Flush();
      open_ = true;
      trace_.target = Printable(std::string_view(match[1].first, match[1].second));
      const text::Text address = Printable(std::string_view(match[2].first, match[2].second));
      if (IsAddress(address)) trace_.targetAddress = address;
      return;
    }
    std::string_view rest;
    const int hop = LeadingHop(line, &rest);
    if (hop > 0) {
      open_ = true;
      trace_.hops.push_back({});
      trace_.hops.back().hop = hop;
      responder_.clear();
      Probes(rest);
    } else if (!trace_.hops.empty() && !Tokens(line).empty() &&
               (line.front() == ' ' || line.front() == '\t')) {
      Probes(line);  // a hop continued on the next line
    }
  }

  std::string End() override {
    Flush();
    return {};
  }

 private:
  void Probes(std::string_view rest) {
    ParsedHop& hop = trace_.hops.back();
    const std::vector<std::string_view> words = Tokens(rest);
    for (std::size_t w = 0; w < words.size(); ++w) {
      const std::string_view word = words[w];
      if (word == "*") {
        hop.replies.push_back({});
      } else if (word.front() == '!') {
        AddNote(hop.note, Annotation(word));
      } else if (w + 1 < words.size() && words[w + 1] == "ms" && Decimal(word)) {
        hop.replies.push_back({responder_, {Kind::kMilliseconds, *Decimal(word)}});
        ++w;
      } else if (word.size() > 2 && word.front() == '(' && word.back() == ')') {
        responder_ = Printable(word.substr(1, word.size() - 2));
      } else if (word.size() > 2 && word.substr(word.size() - 2) == "ms" &&
                 Decimal(word.substr(0, word.size() - 2))) {
        hop.replies.push_back(
            {responder_, {Kind::kMilliseconds, *Decimal(word.substr(0, word.size() - 2))}});
      } else {
        // A name, or the bare address of -n; a name's address follows it in parentheses.
        responder_ = Printable(word);
      }
    }
  }

  void Flush() {
    if (!open_) return;
    if (trace_.target.empty()) {
      // A pasted trace without its header: its last hop that answered is where it went.
      for (auto hop = trace_.hops.rbegin(); hop != trace_.hops.rend() && trace_.target.empty();
           ++hop) {
        for (const model::Reply& reply : hop->replies) {
          if (IsAddress(reply.address)) {
            trace_.target = reply.address;
            break;
          }
        }
      }
    }
    for (ParsedHop& hop : trace_.hops) {
      for (model::Reply& reply : hop.replies) {
        if (!IsAddress(reply.address)) reply.address.clear();
      }
    }
    trace_.source.format = TraceFormat::kTraceroute;
    emit_(std::move(trace_));
    trace_ = {};
    open_ = false;
  }

  EmitTrace emit_;
  ParsedTrace trace_;
  bool open_ = false;
  text::Text responder_;
};

// mtr --report: "Start: ..." and "HOST: <local> Loss% Snt Last Avg Best Wrst StDev", then a row
// per hop (" 3.|-- host  0.0%  10  ..."), an extra responder of a hop on a continuation line.
class MtrReportReader final : public TextTraceReader {
 public:
  explicit MtrReportReader(EmitTrace emit) : emit_(std::move(emit)) {}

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
    if (branch != std::string_view::npos && !trace_.hops.empty()) {
      const std::vector<std::string_view> words = Tokens(line.substr(branch + 4));
      if (!words.empty()) AddResponder(trace_.hops.back(), words);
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
    open_ = true;
    ParsedHop hop;
    hop.hop = number;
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
    trace_.hops.push_back(std::move(hop));
  }

  void Flush() {
    if (!open_) return;
    // The report names the local host, not the target: the last hop that answered is where it went.
    for (auto hop = trace_.hops.rbegin(); hop != trace_.hops.rend(); ++hop) {
      if (!hop->responders.empty()) {
        trace_.target = hop->responders.front().address;
        break;
      }
    }
    trace_.targetAddress = trace_.target;
    trace_.source.format = TraceFormat::kMtrReport;
    emit_(std::move(trace_));
    trace_ = {};
    open_ = false;
  }

  EmitTrace emit_;
  ParsedTrace trace_;
  bool open_ = false;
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
