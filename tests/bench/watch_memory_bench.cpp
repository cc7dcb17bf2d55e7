// The watch's memory over many rounds: the rounds, the figures and each round's route and table
// on a made-up clock and network (10 hops, losses, jitter, a load-balanced hop), with the
// resident size after 100 rounds beside the size after 10,000.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "toolkit/console/stats_table_text.h"
#include "trace/watch/rounds.h"
#include "trace/watch/stats_rows.h"
#include "trace/watch/watch_route.h"

namespace {

using namespace std::chrono_literals;
using trace::watch::Duration;
using trace::watch::Time;

// Drives the watch's Rounds through a simulation in which main plays sender, network and clock, so
// no real time is waited out. Each pass sends the probes that are due, queues their answers by
// arrival time, moves the clock to the next event, hands in the answers that have arrived and then
// expires probes. Resident memory is read from Linux's process status at round 100 and again at
// the end, and the difference decides the exit code.
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number is followed by its unit; stol skips the blanks before it and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main() {
  constexpr int kHops = 10;
  constexpr int kRounds = 10000;
  trace::watch::RoundSettings settings;
  settings.interval = 100ms;
  settings.rounds = kRounds;
  trace::watch::Rounds rounds(settings);
  trace::watch::PlaceCache places(location::Databases{});
  std::mt19937 random(35);
  std::uniform_real_distribution<double> uniform(0, 1);
  // Sorted by arrival, so begin() is the next answer due. Equal times must both be kept, which a
  // plain map would not do. The int is the probe's serial, by which Rounds is told what was
  // answered.
  std::multimap<Time, std::pair<int, platform::Answer>> coming;
  Time now = Time{} + 1h;
  long after100 = 0;
  std::size_t tableBytes = 0;
  int reported = 0;
  const auto cpuStart = std::clock();
  while (!rounds.Finished()) {
    while (const auto probe = rounds.NextProbe(now)) {
      // Reported before the loss is decided, so a lost probe still counts as sent and is left for
      // Expire.
      rounds.Sent(*probe, now);
      const int ttl = probe->timeToLive;
      // A fifth of the far hops' probes are lost; delays of 30 +- 5 ms beyond hop 5.
      if (ttl >= 6 && uniform(random) < 0.2) continue;
      platform::Answer answer;
      answer.kind = ttl >= kHops ? platform::AnswerKind::kArrived : platform::AnswerKind::kTransit;
      // Hop 4 balances over three routers.
      const std::uint32_t balanced = ttl == 4 ? static_cast<std::uint32_t>(random() % 3) << 8 : 0;
      answer.address = platform::Address::Ipv4(0x0A000000u + balanced + static_cast<std::uint32_t>(ttl));
      // Hop 5 answers after 2.5 ms, hop 10 after 30 to 40 ms.
      const double ms = ttl * 0.5 + (ttl >= 6 ? 25 + 10 * uniform(random) : 0);
      answer.received = now + std::chrono::duration_cast<Duration>(
                                  std::chrono::duration<double, std::milli>(ms));
      coming.emplace(answer.received, std::make_pair(probe->serial, answer));
    }
    // Several passes fall within one round; the route and table are built only when the count has
    // changed.
    if (rounds.RoundsSent() != reported) {
      reported = rounds.RoundsSent();
      // What the session and the terminal make of every round.
      const model::Route route = trace::watch::WatchRoute(rounds, u"bench", places);
      tableBytes = toolkit::console::StatsTableText(
                       trace::watch::BuildStatsTable(route, reported), 0).size();
      if (reported == 100) after100 = ResidentKilobytes();
    }
    std::optional<Time> next = rounds.NextWake();
    // The earlier of the two wins: a wake in 100 ms and an answer in 5 ms move the clock by 5 ms.
    if (!coming.empty() && (!next || coming.begin()->first < *next)) next = coming.begin()->first;
    if (!next) break;
    // A wake time already past must not turn the clock back.
    now = std::max(now, *next);
    // Answers go in before Expire runs for the same moment, so one that has arrived by now is
    // handed over first.
    while (!coming.empty() && coming.begin()->first <= now) {
      rounds.Answered(coming.begin()->second.first, coming.begin()->second.second);
      coming.erase(coming.begin());
    }
    rounds.Expire(now);
  }
  // Processor time, which includes making up the answers as well as the watch's own work.
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const long after10000 = ResidentKilobytes();
  const model::HopStats far = rounds.Hop(kHops).Stats();
  std::printf("watch engine, %d hops, %d rounds at 0.1 s (made-up clock and network)\n", kHops,
              rounds.RoundsSent());
  std::printf("  resident after   100 rounds: %ld kB\n", after100);
  std::printf("  resident after %d rounds: %ld kB\n", kRounds, after10000);
  std::printf("  growth: %ld kB (goal: within +-1024 kB)  %s\n", after10000 - after100,
              std::labs(after10000 - after100) <= 1024 ? "met" : "NOT MET");
  std::printf("  CPU: %.3f s for all rounds, %.1f us per round (route and table included)\n", cpu,
              cpu * 1e6 / kRounds);
  std::printf("  hop %d: sent %d, loss %.1f %%, avg %.2f ms, stdev %.2f ms; table %zu chars\n",
              kHops, far.sent, far.lossPercent, far.avgMs, far.stdevMs, tableBytes);
  // Shrinking by more than 1024 kB fails as growth does; exactly 1024 passes.
  return std::labs(after10000 - after100) <= 1024 ? 0 : 1;
}
