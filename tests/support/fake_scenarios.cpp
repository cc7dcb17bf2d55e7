// The table of the fake trace command's scenarios.
#include "tests/support/fake_scenarios.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "tests/support/long_run_scenario.h"

namespace fake_scenarios {
namespace {

constexpr std::string_view kHeader = "Tracing route to 203.0.113.7 over a maximum of 30 hops\r\n";
constexpr std::string_view kHop1 = "  1    <1 ms    <1 ms    <1 ms  198.51.100.2 \r\n";

std::string WholeTrace() {
  return "\r\n" + std::string(kHeader) + "\r\n" + std::string(kHop1) +
         "  2     *        *        *     Request timed out.\r\n"
         "  3     5 ms     4 ms     6 ms  203.0.113.7 \r\n"
         "\r\n"
         "Trace complete.\r\n";
}

std::string HopLine(int number, std::string_view address) {
  char line[96];
  std::snprintf(line, sizeof line, "%3d     1 ms     1 ms     1 ms  %.*s \r\n", number,
                static_cast<int>(address.size()), address.data());
  return line;
}

// Far more than a pipe holds, in one write.
std::string Flood() {
  std::string all = std::string(kHeader) + std::string(kHop1);
  for (int i = 0; i < 2000; ++i) {
    all += "  0 filler " + std::to_string(100000 + i) + " abcdefghijklmnopqrstuvwxyz\r\n";
  }
  return all;
}

// A long trace at a walking pace, for benchmarks of what the reader costs meanwhile.
std::vector<Piece> HopASecond() {
  std::vector<Piece> pieces{
      {0, "\r\nTracing route to 203.0.113.7 over a maximum of 35 hops\r\n\r\n"}};
  for (int hop = 1; hop <= 35; ++hop) {
    pieces.push_back(
        {1000, HopLine(hop, hop < 35 ? "198.51.100." + std::to_string(hop) : "203.0.113.7")});
  }
  pieces.push_back({0, "\r\nTrace complete.\r\n"});
  return pieces;
}

// A hop line every 200 ms until the fake gives up, so that a runner blocked in
// its read still comes round to the window's events; the hop number stays at 30 from there on.
std::vector<Piece> HopEveryFifthOfASecond() {
  std::vector<Piece> pieces{{0, std::string(kHeader)}};
  for (int hop = 1; hop * 200 < kGiveUpSeconds * 1000; ++hop) {
    const int number = hop < 30 ? hop : 30;
    pieces.push_back({200, HopLine(number, "198.51.100." + std::to_string(number))});
  }
  return pieces;
}

// A whole trace in one write, so that the first read of the window holds all of it.
std::string ShortTrace(std::string_view head, const std::vector<std::string_view>& hops) {
  std::string all = "\r\n" + std::string(head) + "\r\n\r\n";
  for (const std::string_view hop : hops) all += std::string(hop) + "\r\n";
  return all + "\r\nTrace complete.\r\n";
}

// A trace that never completes on its own: one more hop every tenth of a second.
std::vector<Piece> Slow() {
  std::vector<Piece> pieces{
      {0, "\r\nTracing route to slow.test [192.0.2.9]\r\nover a maximum of 30 hops:\r\n\r\n"}};
  for (int hop = 1; hop <= 30; ++hop) {
    pieces.push_back({hop == 1 ? 0 : 100, HopLine(hop, "198.51.100." + std::to_string(hop))});
  }
  return pieces;
}

// The whole trace of a name, its lines ended in eol (CR CR LF is a CR LF through a text stream).
std::string NamedTrace(const std::string& eol) {
  return eol + "Tracing route to whole.test [203.0.113.7]" + eol + "over a maximum of 30 hops:" +
         eol + eol + "  1    <1 ms    <1 ms    <1 ms  192.168.1.1 " + eol +
         "  2     5 ms     4 ms     6 ms  198.51.100.2 " + eol +
         "  3     *        *        *     Request timed out." + eol +
         "  4    12 ms    11 ms    13 ms  203.0.113.7 " + eol + eol + "Trace complete." + eol;
}

// Hop lines written in pieces 40 ms apart, as the system's command writes them.
std::vector<Piece> HopsInPieces() {
  std::vector<Piece> pieces{
      {0, "\r\nTracing route to pieces.test [198.51.100.9]\r\nover a maximum of 30 hops:\r\n\r\n"}};
  for (const std::string_view piece :
       {"  1", "    <1 ms", "    <1 ms", "    <1 ms", "  192.168.1.1 \r\n", "  2", "     7 ms",
        "     *   ", "     9 ms", "  198.51.100.9 \r\n"}) {
    pieces.push_back({pieces.size() == 1 ? 0 : 40, std::string(piece)});
  }
  pieces.push_back({40, "\r\nTrace complete.\r\n"});
  return pieces;
}

// More hops than the list shows at once, 50 ms apart, then the completion line: a list that must
// follow the trace.
std::vector<Piece> LongTrace() {
  std::vector<Piece> pieces{
      {0, "\r\nTracing route to long.test [203.0.113.7]\r\nover a maximum of 80 hops:\r\n\r\n"}};
  for (int hop = 1; hop <= 80; ++hop) {
    pieces.push_back({50, HopLine(hop, hop < 80 ? "198.51.100.2" : "203.0.113.7")});
  }
  pieces.push_back({0, "\r\nTrace complete.\r\n"});
  return pieces;
}

// A header, then a hop every periodMilliseconds until the fake gives up; the hop number stays at
// 30 from there on.
std::vector<Piece> HopsUntilGivingUp(const std::string& header, int periodMilliseconds,
                                     int firstDelay, std::string_view probesAndAddress) {
  std::vector<Piece> pieces{{0, header}};
  for (int hop = 1; hop * periodMilliseconds < kGiveUpSeconds * 1000; ++hop) {
    char number[8];
    std::snprintf(number, sizeof number, "%3d", hop < 30 ? hop : 30);
    pieces.push_back({hop == 1 ? firstDelay : periodMilliseconds,
                      number + std::string(probesAndAddress) + "\r\n"});
  }
  return pieces;
}

constexpr std::string_view kRouteHeader =
    "Tracing route to route.test [8.8.8.8]\r\nover a maximum of 30 hops:";
constexpr std::string_view kRouteHopLines[] = {
    "  1    <1 ms    <1 ms    <1 ms  192.168.1.1 ",
    "  2     1 ms     1 ms     1 ms  10.10.0.1 ",
    "  3     4 ms     4 ms     5 ms  61.148.143.1 ",
    "  4     5 ms     6 ms     5 ms  123.126.0.1 ",
    "  5     *        *        *     Request timed out.",
    "  6    30 ms    31 ms    30 ms  219.158.3.1 ",
    "  7    38 ms    37 ms    38 ms  219.158.97.30 ",
    "  8    45 ms    44 ms    46 ms  72.14.215.85 ",
    "  9    45 ms    45 ms    45 ms  142.250.1.1 ",
    " 10    46 ms    44 ms    44 ms  108.170.1.1 ",
    " 11    45 ms    44 ms    44 ms  8.8.8.8 ",
};

std::vector<std::string_view> RouteHops(std::size_t count) {
  return {std::begin(kRouteHopLines), std::begin(kRouteHopLines) + count};
}

std::string RouteLines(std::size_t count) {
  std::string all;
  for (const std::string_view hop : RouteHops(count)) all += std::string(hop) + "\r\n";
  return all;
}

// A whole trace as a system set to another display language writes it: its own header, time-out
// and completion lines and its unit for "<1", already in that system's console code page.
struct LocalizedLines {
  std::string_view header;
  std::string_view headerNext;
  std::string_view timeout;
  std::string_view completion;
  std::string_view belowOneUnit;
};

std::string LocalizedTrace(const LocalizedLines& lines) {
  const std::string below = "    <1 " + std::string(lines.belowOneUnit);
  return "\r\n" + std::string(lines.header) + "\r\n" + std::string(lines.headerNext) +
         "\r\n\r\n" +
         "  1" + below + below + below + "  192.168.1.1 \r\n" +
         "  2     *        *        *     " + std::string(lines.timeout) + "\r\n" +
         "  3     5 ms     4 ms     6 ms  8.8.8.8 \r\n\r\n" + std::string(lines.completion) +
         "\r\n";
}

std::vector<Scenario> MakeTable() {
  const std::string header(kHeader);
  const std::string hop1(kHop1);
  return {
      {.name = "whole", .pieces = {{0, WholeTrace()}}},
      {.name = "nothing"},
      // Keeps its output open and writes nothing, as a trace command stuck on a host.
      {.name = "silent", .ending = Ending::WaitToBeKilled},
      // A CR CR LF cut after its two CRs, and a hop line cut in the middle.
      {.name = "pieces",
       .pieces = {{5, "\r\n" + header.substr(0, header.size() - 2) + "\r\r"},
                  {5, "\n\r\n" + hop1 + "  2     5 ms"},
                  {5, "     4 ms     6 ms  203.0.113.7 \r\n\r\nTrace complete.\r\n"}},
       .readByRead = true},
      // Output that stops without the completion line, the last line without its line end.
      {.name = "unfinished", .pieces = {{5, header}, {5, hop1 + "  2   "}}, .readByRead = true},
      {.name = "flood", .pieces = {{0, Flood()}}},
      {.name = "forever",
       .pieces = {{5, header}},
       .readByRead = true,
       .ending = Ending::WaitToBeKilled},
      // The reader is kept waiting well past its first pass before the next line comes.
      {.name = "late",
       .pieces = {{5, header}, {105, hop1}},
       .readByRead = true,
       .ending = Ending::WaitToBeKilled},
      {.name = "hop-a-second", .pieces = HopASecond()},
      {.name = "grandchild",
       .pieces = HopEveryFifthOfASecond(),
       .ending = Ending::WaitToBeKilled,
       .startsHelper = true},
      // Traces keyed by the host that the window tests type.
      {.name = "192.0.2.9",
       .pieces = {{0, ShortTrace("Tracing route to 192.0.2.9 over a maximum of 30 hops",
                                 {"  1    <1 ms    <1 ms    <1 ms  198.51.100.2 ",
                                  "  2     *        *        *     Request timed out.",
                                  "  3     5 ms     4 ms     6 ms  192.0.2.9 "})}}},
      {.name = "127.0.0.1",
       .pieces = {{0, ShortTrace("Tracing route to 127.0.0.1 over a maximum of 30 hops",
                                 {"  1    <1 ms    <1 ms    <1 ms  127.0.0.1 "})}}},
      // Public addresses that the world database's fixture names, behind a private one.
      {.name = "world.test",
       .pieces = {{0,
                   ShortTrace("Tracing route to world.test [9.9.9.9]\r\nover a maximum of 30 hops:",
                              {"  1    <1 ms    <1 ms    <1 ms  192.168.1.1 ",
                               "  2     9 ms     8 ms     9 ms  8.8.8.8 ",
                               "  3    12 ms    11 ms    12 ms  193.0.14.129 ",
                               "  4    20 ms    19 ms    21 ms  9.9.9.9 "})}}},
      // An IPv6 trace of public addresses that the world fixture names, behind a link-local one.
      {.name = "world6.test",
       .pieces = {{0, ShortTrace("Tracing route to world6.test [2001:4860:4860::8888]\r\n"
                                 "over a maximum of 30 hops:",
                                 {"  1    <1 ms    <1 ms    <1 ms  fe80::1 ",
                                  "  2     9 ms     8 ms     9 ms  2a00:1450:4001:80b::200e ",
                                  "  3    12 ms    11 ms    12 ms  2001:67c:2e8:22::c100:68b ",
                                  "  4    20 ms    19 ms    21 ms  2001:4860:4860::8888 "})}}},
      // Beijing to 8.8.8.8 as the data places it: hops 8 to 11 at the owner's seat, which their
      // times rule out. The stopped one waits to be stopped once all of hops 1 to 9 were read.
      {.name = "route.test", .pieces = {{0, ShortTrace(kRouteHeader, RouteHops(11))}}},
      // Johannesburg to 1.1.1.1: hop 3 and the anycast target placed in Sydney though they
      // answer within 14 ms of a start that hop 2 puts within 500 km of Johannesburg.
      {.name = "johannesburg.test",
       .pieces = {{0, ShortTrace("Tracing route to johannesburg.test [1.1.1.1]\r\n"
                                 "over a maximum of 30 hops:",
                                 {"  1    <1 ms    <1 ms    <1 ms  192.168.1.1 ",
                                  "  2     3 ms     3 ms     3 ms  196.25.1.1 ",
                                  "  3    12 ms    12 ms    12 ms  203.50.2.1 ",
                                  "  4     *        *        *     Request timed out.",
                                  "  5   150 ms   150 ms   150 ms  195.66.224.1 ",
                                  "  6   290 ms   290 ms   290 ms  210.173.160.1 ",
                                  "  7    14 ms    14 ms    14 ms  1.1.1.1 "})}}},
      {.name = "route-stopped.test",
       .pieces = {{0, "\r\n" + std::string(kRouteHeader) + "\r\n\r\n" + RouteLines(9)}},
       .readByRead = true,
       .ending = Ending::WaitToBeKilled},
      {.name = "slow.test", .pieces = Slow()},
      // Pieces far enough apart to arrive in reads of their own: a hop line cut in two, and twice
      // a piece that changes nothing in the list, a blank line.
      {.name = "steps.test",
       .pieces = {{0, "\r\nTracing route to 192.0.2.9 over a maximum of 30 hops\r\n\r\n"},
                  {400, "  1    <1 ms"},
                  {400, "    <1 ms    <1 ms  198.51.100.2 \r\n"},
                  {400, "\r\n"},
                  {400, "\r\n"},
                  {400, "  2     5 ms     4 ms     6 ms  192.0.2.9 \r\n"},
                  {400, "\r\nTrace complete.\r\n"}}},
      {.name = "silent.test", .ending = Ending::WaitToBeKilled},
      {.name = "complete-and-stay",
       .pieces = {{5, WholeTrace()}},
       .readByRead = true,
       .ending = Ending::WaitToBeKilled},
      // The hosts of the tests under wine.
      {.name = "whole.test", .pieces = {{0, NamedTrace("\r\n")}}},
      {.name = "crcrlf.test", .pieces = {{0, NamedTrace("\r\r\n")}}},
      {.name = "pieces.test", .pieces = HopsInPieces()},
      {.name = "long.test", .pieces = LongTrace()},
      {.name = "endless.test",
       .pieces = HopsUntilGivingUp(
           "\r\nTracing route to endless.test [192.0.2.1]\r\nover a maximum of 30 hops:\r\n\r\n",
           100, 0, "     *        *        *     Request timed out."),
       .ending = Ending::WaitToBeKilled},
      // A command with a helper: the helper inherits the output while the command goes on
      // writing; ending the command alone would leave the helper behind.
      {.name = "family.test",
       .pieces = HopsUntilGivingUp(
           "\r\nTracing route to family.test [192.0.2.1]\r\nover a maximum of 30 hops:\r\n\r\n",
           200, 200, "     1 ms     1 ms     1 ms  198.51.100.1 "),
       .ending = Ending::WaitToBeKilled,
       .startsHelper = true},
      // A German system's tracert, in its console's code page (850).
      {.name = "de.test",
       .pieces = {{0, LocalizedTrace({"Routenverfolgung zu de.test [8.8.8.8]",
                                     "\x81" "ber maximal 30 Hops:",
                                     "Zeit\x81" "berschreitung der Anforderung.",
                                     "Ablaufverfolgung beendet.", "ms"})}}},
      // A French system's tracert, in its console's code page (850).
      {.name = "fr.test",
       .pieces = {{0, LocalizedTrace({"D\x82termination de l'itin\x82raire vers "
                                     "fr.test [8.8.8.8]",
                                     "avec un maximum de 30 sauts :",
                                     "D\x82lai d'attente de la demande d\x82pass\x82.",
                                     "Itin\x82raire d\x82termin\x82.", "ms"})}}},
      // A Chinese system's tracert, in its console's code page (936).
      {.name = "zh-cn.test",
       .pieces = {{0, LocalizedTrace({"\xcd\xa8\xb9\xfd\xd7\xee\xb6\xe0 30 "
                                     "\xb8\xf6\xd4\xbe\xb5\xe3\xb8\xfa\xd7\xd9",
                                     "\xb5\xbd zh-cn.test [8.8.8.8] \xb5\xc4\xc2\xb7\xd3\xc9:",
                                     "\xc7\xeb\xc7\xf3\xb3\xac\xca\xb1\xa1\xa3",
                                     "\xb8\xfa\xd7\xd9\xcd\xea\xb3\xc9\xa1\xa3", "\xba\xc1\xc3\xeb"})}}},
      {.name = "echo.test", .report = Report::CommandLine},
      {.name = "handles.test", .report = Report::StandardHandles},
  };
}

// The number K of a host NET + K, or -1.
int HostNumber(std::string_view host, std::string_view net) {
  if (host.substr(0, net.size()) != net || host.size() == net.size()) return -1;
  const std::string digits(host.substr(net.size()));
  if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(digits.c_str());
}

// A long run's completing trace, read by read in pieces cut at varied places: inside lines,
// between a CR and its LF, several lines at once. Odd traces end their header line in CR CR LF,
// as the system's trace command can.
Scenario LongRunCompleting(std::string_view name, int k) {
  std::string output;
  int index = 0;
  for (const std::string& line : long_run::CompletingLines(k)) {
    output += line;
    output += index == 1 && k % 2 == 1 ? "\r\r\n" : "\r\n";
    ++index;
  }
  static constexpr std::size_t kSizes[] = {1, 41, 2, 70, 13, 33, 96, 3, 52};
  constexpr std::size_t kCount = sizeof kSizes / sizeof kSizes[0];
  Scenario scenario{.name = name, .readByRead = true};
  std::size_t at = 0;
  for (std::size_t piece = static_cast<std::size_t>(k); at < output.size(); ++piece) {
    const std::size_t size = kSizes[piece % kCount];
    scenario.pieces.push_back({piece % 2 == 0 ? 1 : 0, output.substr(at, size)});
    at += size;
  }
  return scenario;
}

// A long run's endless trace: one hop per read, then it waits to be stopped.
Scenario LongRunEndless(std::string_view name, int k) {
  Scenario scenario{.name = name, .readByRead = true, .ending = Ending::WaitToBeKilled};
  for (const std::string& line : long_run::EndlessLines(k)) {
    scenario.pieces.push_back({1, line + "\r\n"});
  }
  return scenario;
}

}  // namespace

const Scenario* Find(std::string_view name) {
  static const std::vector<Scenario> table = MakeTable();
  for (const Scenario& scenario : table) {
    if (scenario.name == name) return &scenario;
  }
  // The long run's families, made once per host; the map owns the names the scenarios view.
  static std::mutex mutex;
  static std::map<std::string, Scenario, std::less<>> made;
  const std::lock_guard<std::mutex> lock(mutex);
  if (const auto found = made.find(name); found != made.end()) return &found->second;
  const int completing = HostNumber(name, long_run::kCompletingNet);
  const int endless = HostNumber(name, long_run::kEndlessNet);
  if (completing < 0 && endless < 0) return nullptr;
  const auto [entry, added] = made.emplace(std::string(name), Scenario{});
  entry->second = completing >= 0 ? LongRunCompleting(entry->first, completing)
                                  : LongRunEndless(entry->first, endless);
  return &entry->second;
}

Scenario FromRoute(std::string_view name, std::string_view routeText, int pauseMilliseconds) {
  Scenario scenario{.name = name,
                    .pieces = {{0, "\r\nTracing route to " + std::string(name) +
                                       " over a maximum of 30 hops\r\n\r\n"}}};
  int gate = 0;
  while (!routeText.empty()) {
    const std::size_t end = routeText.find('\n');
    std::string_view line = routeText.substr(0, end);
    routeText.remove_prefix(end == std::string_view::npos ? routeText.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    scenario.pieces.push_back({pauseMilliseconds, std::string(line) + "\r\n", ++gate});
  }
  scenario.pieces.push_back({0, "\r\nTrace complete.\r\n"});
  return scenario;
}

std::string WholeOutput(const Scenario& scenario) {
  std::string all;
  for (const Piece& piece : scenario.pieces) all += piece.bytes;
  return all;
}

}  // namespace fake_scenarios
