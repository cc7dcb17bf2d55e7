// Rounds of probes and each hop's figures, against tables worked out by hand and a made-up
// network on a made-up clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "trace/watch/hop_figures.h"
#include "trace/watch/rounds.h"

namespace {

using namespace std::chrono_literals;
using trace::watch::Duration;
using trace::watch::HopFigures;
using trace::watch::Rounds;
using trace::watch::RoundSettings;
using trace::watch::Time;

// One reply (milliseconds, from address) or a loss (no address).
struct Outcome {
  double ms = 0;
  const char16_t* address = nullptr;
};
constexpr Outcome kLost{};

struct FiguresCase {
  const char* name;
  std::vector<Outcome> outcomes;
  model::HopStats expected;
};

TEST(HopFigures, MatchHandWorkedTables) {
  const FiguresCase cases[] = {
      {"nothing yet", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Sample deviation of 10, 20, 30 is 10; jitters 0, 10, 10 average 20/3; a loss counts
      // in Sent and Loss only.
      {"a loss between replies",
       {{10, u"a"}, {20, u"a"}, kLost, {30, u"a"}},
       {4, 3, 25, 30, 20, 10, 30, 10, 20.0 / 3}},
      // A loss leaves Last at the reply before it. Mean 3; squares 4 + 0 + 1 + 9 = 14, over 3;
      // jitters 0, 2, 1, 4 average 1.75.
      {"a loss at the end",
       {{1, u"a"}, {3, u"a"}, {2, u"a"}, {6, u"a"}, kLost},
       {5, 4, 20, 6, 3, 1, 6, std::sqrt(14.0 / 3), 1.75}},
      {"one reply only", {{5.5, u"a"}}, {1, 1, 0, 5.5, 5.5, 5.5, 5.5, 0, 0}},
      {"every probe lost", {kLost, kLost, kLost}, {3, 0, 100, 0, 0, 0, 0, 0, 0}},
  };
  for (const FiguresCase& c : cases) {
    HopFigures figures;
    for (const Outcome& o : c.outcomes) {
      if (o.address == nullptr) {
        figures.Lost();
      } else {
        figures.Reply(o.ms, o.address);
      }
    }
    const model::HopStats s = figures.Stats();
    const model::HopStats& e = c.expected;
    EXPECT_EQ(s.sent, e.sent) << c.name;
    EXPECT_EQ(s.received, e.received) << c.name;
    EXPECT_DOUBLE_EQ(s.lossPercent, e.lossPercent) << c.name;
    EXPECT_DOUBLE_EQ(s.lastMs, e.lastMs) << c.name;
    EXPECT_DOUBLE_EQ(s.avgMs, e.avgMs) << c.name;
    EXPECT_DOUBLE_EQ(s.bestMs, e.bestMs) << c.name;
    EXPECT_DOUBLE_EQ(s.worstMs, e.worstMs) << c.name;
    EXPECT_NEAR(s.stdevMs, e.stdevMs, 1e-12) << c.name;
    EXPECT_NEAR(s.jitterMs, e.jitterMs, 1e-12) << c.name;
  }
}

TEST(HopFigures, AnAddressThatChangesBetweenRoundsIsCountedAndTheMostFrequentComesFirst) {
  HopFigures figures;
  for (const char16_t* address : {u"10.0.0.1", u"10.0.0.2", u"10.0.0.2", u"10.0.0.3",
                                  u"10.0.0.2", u"10.0.0.1"}) {
    figures.Reply(1, address);
  }
  figures.Lost();
  const std::vector<model::Responder> responders = figures.Responders();
  ASSERT_EQ(responders.size(), 3u);
  EXPECT_EQ(responders[0].address, u"10.0.0.2");
  EXPECT_EQ(responders[0].count, 3);
  // Equal counts keep the order in which they first answered.
  EXPECT_EQ(responders[1].address, u"10.0.0.1");
  EXPECT_EQ(responders[1].count, 2);
  EXPECT_EQ(responders[2].address, u"10.0.0.3");
  EXPECT_EQ(responders[2].count, 1);
  EXPECT_EQ(figures.Stats().received, 6);
}

TEST(HopFigures, KeepsAFixedNumberOfAddressesYetCountsEveryReply) {
  HopFigures figures;
  for (int i = 0; i < trace::watch::kMostResponders + 10; ++i) {
    figures.Reply(1, text::FromAscii("10.0.1." + std::to_string(i)));
  }
  EXPECT_EQ(figures.Responders().size(), std::size_t{trace::watch::kMostResponders});
  EXPECT_EQ(figures.Stats().received, trace::watch::kMostResponders + 10);
}

TEST(HopFigures, TheLastThreeProbesOldestFirst) {
  HopFigures figures;
  figures.Reply(4, u"a");
  figures.Lost();
  figures.Reply(7, u"a");
  figures.Reply(9, u"a");
  const auto three = figures.LastThree();
  EXPECT_EQ(three[0].kind, model::ProbeTime::Kind::kTimedOut);
  EXPECT_EQ(three[1].milliseconds, 7);
  EXPECT_EQ(three[2].milliseconds, 9);
}

// A made-up network: for each probe (its time to live and the how-manieth probe to that time to
// live it is, from 0), the answer it gets after how long, or none.
struct Heard {
  Duration after;
  platform::AnswerKind kind = platform::AnswerKind::kTransit;
  std::uint32_t from = 0;  // an IPv4 address in host order
};
using Network = std::function<std::optional<Heard>(int ttl, int nth)>;

struct SentProbe {
  int ttl;
  Time at;
  int serial;
};

// Drives the rounds as the session does, waking only when the clock or an answer says so.
class Simulation {
 public:
  Simulation(const RoundSettings& settings, Network network)
      : rounds(settings), network_(std::move(network)) {}

  Rounds rounds;
  Time now = Time{} + 1h;
  std::vector<SentProbe> sent;
  // Answers that were heard by now but not handed over yet: HandOver does.
  bool holdAnswers = false;

  void RunUntil(Time end) {
    for (int step = 0; step < 10000000; ++step) {
      while (const auto probe = rounds.NextProbe(now)) {
        rounds.Sent(*probe, now);
        sent.push_back({probe->timeToLive, now, probe->serial});
        const int nth = perTtl_[probe->timeToLive]++;
        if (const auto heard = network_(probe->timeToLive, nth)) {
          platform::Answer answer;
          answer.kind = heard->kind;
          answer.address = platform::Address::Ipv4(heard->from);
          answer.received = now + heard->after;
          coming_.emplace(answer.received, std::make_pair(probe->serial, answer));
        }
      }
      std::optional<Time> next = rounds.NextWake();
      if (!holdAnswers && !coming_.empty() && (!next || coming_.begin()->first < *next)) {
        next = coming_.begin()->first;
      }
      if (!next || *next > end || rounds.Finished()) {
        if (now < end && !rounds.Finished()) now = end;
        if (!holdAnswers) HandOver();
        return;
      }
      now = std::max(now, *next);
      if (!holdAnswers) HandOver();
      rounds.Expire(now);
    }
    FAIL() << "the simulation did not settle";
  }

  void HandOver() {
    while (!coming_.empty() && coming_.begin()->first <= now) {
      rounds.Answered(coming_.begin()->second.first, coming_.begin()->second.second);
      coming_.erase(coming_.begin());
    }
  }

  // The probes sent to ttl, in order.
  std::vector<SentProbe> To(int ttl) const {
    std::vector<SentProbe> out;
    for (const SentProbe& p : sent) {
      if (p.ttl == ttl) out.push_back(p);
    }
    return out;
  }

 private:
  Network network_;
  std::map<int, int> perTtl_;
  std::multimap<Time, std::pair<int, platform::Answer>> coming_;
};

constexpr std::uint32_t Router(int ttl) { return 0x0A000000u + static_cast<std::uint32_t>(ttl); }

// Routers at 1 and 2, the target at 3 and beyond; each hop answers after ttl milliseconds.
std::optional<Heard> ThreeHops(int ttl, int) {
  if (ttl < 3) {
    return Heard{std::chrono::milliseconds(ttl), platform::AnswerKind::kTransit, Router(ttl)};
  }
  return Heard{3ms, platform::AnswerKind::kArrived, Router(3)};
}

TEST(Rounds, EachHopGetsOneProbePerIntervalUpToTheTarget) {
  RoundSettings settings;
  settings.rounds = 5;
  Simulation sim(settings, ThreeHops);
  const Time start = sim.now;
  sim.RunUntil(start + 1h);
  ASSERT_TRUE(sim.rounds.Finished());
  EXPECT_EQ(sim.rounds.RoundsSent(), 5);
  EXPECT_EQ(sim.rounds.TargetHop(), 3);
  EXPECT_EQ(sim.rounds.ShownHops(), 3);
  // The first round, with the target not yet known, is paced for 30 hops; the target answers
  // long before the fourth probe is due, so no probe goes past it.
  EXPECT_TRUE(sim.To(4).empty());
  for (int ttl = 1; ttl <= 3; ++ttl) {
    const std::vector<SentProbe> probes = sim.To(ttl);
    ASSERT_EQ(probes.size(), 5u) << ttl;
    // The first round was paced for 30 hops, the later ones for 3.
    for (std::size_t i = 2; i < probes.size(); ++i) {
      EXPECT_EQ(probes[i].at - probes[i - 1].at, Duration(1s)) << ttl << " " << i;
    }
    const model::HopStats stats = sim.rounds.Hop(ttl).Stats();
    EXPECT_EQ(stats.sent, 5);
    EXPECT_EQ(stats.received, 5);
    EXPECT_DOUBLE_EQ(stats.avgMs, ttl);
  }
  // From the second round on the three probes are spread over the interval.
  EXPECT_EQ(sim.To(2)[1].at - sim.To(1)[1].at, Duration(1s) / 3);
  EXPECT_EQ(sim.To(3)[1].at - sim.To(1)[1].at, 2 * (Duration(1s) / 3));
  EXPECT_EQ(sim.To(2)[0].at - sim.To(1)[0].at, Duration(1s) / 30);
}

TEST(Rounds, AProbeIsLostAfterItsTimeoutAndALateReplyWithinItCounts) {
  struct Case {
    Duration after;
    bool counts;
  } cases[] = {{1900ms, true}, {2000ms, true}, {2100ms, false}};
  for (const Case& c : cases) {
    RoundSettings settings;
    settings.rounds = 1;
    Simulation sim(settings, [&](int, int) {
      return Heard{c.after, platform::AnswerKind::kArrived, Router(1)};
    });
    sim.RunUntil(sim.now + 1h);
    ASSERT_TRUE(sim.rounds.Finished());
    const model::HopStats stats = sim.rounds.Hop(1).Stats();
    EXPECT_EQ(stats.sent, 1);
    EXPECT_EQ(stats.received, c.counts ? 1 : 0) << c.after.count();
    const double ms = std::chrono::duration<double, std::milli>(c.after).count();
    if (c.counts) {
      EXPECT_DOUBLE_EQ(stats.lastMs, ms);
    }
  }
}

TEST(Rounds, AnAnswerReadLateCountsByWhenItCameAndOnlyOnce) {
  RoundSettings settings;
  settings.rounds = 1;
  Simulation sim(settings, [](int, int) {
    return Heard{1500ms, platform::AnswerKind::kArrived, Router(1)};
  });
  sim.holdAnswers = true;
  const Time start = sim.now;
  sim.RunUntil(start + 1600ms);
  // Heard at 1.5 s, looked at after the timeout has passed: counted as it came in time.
  sim.now = start + 2500ms;
  platform::Answer answer;
  answer.kind = platform::AnswerKind::kArrived;
  answer.address = platform::Address::Ipv4(Router(1));
  answer.received = start + 1500ms;
  EXPECT_TRUE(sim.rounds.Answered(sim.sent[0].serial, answer));
  EXPECT_FALSE(sim.rounds.Answered(sim.sent[0].serial, answer));  // a repeat
  EXPECT_FALSE(sim.rounds.Answered(sim.sent.back().serial + 1, answer));  // no such probe
  sim.rounds.Expire(start + 5s);  // every other probe of the round given up
  EXPECT_EQ(sim.rounds.Hop(1).Stats().received, 1);
  EXPECT_EQ(sim.rounds.Hop(1).Stats().sent, 1);
  EXPECT_TRUE(sim.rounds.Finished());
}

TEST(Rounds, AProbeInFlightIsNotCountedYet) {
  RoundSettings settings;
  settings.rounds = 1;
  Simulation sim(settings, [](int ttl, int) -> std::optional<Heard> {
    if (ttl > 1) return std::nullopt;
    return Heard{500ms, platform::AnswerKind::kArrived, Router(1)};
  });
  const Time start = sim.now;
  sim.RunUntil(start + 10ms);
  EXPECT_EQ(sim.rounds.InFlight(), 1);
  EXPECT_EQ(sim.rounds.Hop(1).Stats().sent, 0);
  EXPECT_DOUBLE_EQ(sim.rounds.Hop(1).Stats().lossPercent, 0);
  EXPECT_FALSE(sim.rounds.Finished());
  sim.RunUntil(start + 1h);
  EXPECT_EQ(sim.rounds.Hop(1).Stats().sent, 1);
  EXPECT_EQ(sim.rounds.Hop(1).Stats().received, 1);
  EXPECT_TRUE(sim.rounds.Finished());
}

TEST(Rounds, TheTargetIsFoundAgainEveryRound) {
  // Rounds 0-2: the target at 3. Round 3 on: a router left the path, the target at 2.
  // Round 6 on: two routers more, the target at 4. Round 9 on: the target is silent.
  int round = 0;
  Simulation sim(RoundSettings{}, [&](int ttl, int nth) -> std::optional<Heard> {
    if (ttl == 1) round = nth;
    const int target = round < 3 ? 3 : round < 6 ? 2 : 4;
    if (ttl < target) return Heard{1ms, platform::AnswerKind::kTransit, Router(ttl)};
    if (round >= 9) return std::nullopt;
    return Heard{1ms, platform::AnswerKind::kArrived, 0xC0000201u};
  });
  const Time start = sim.now;
  sim.RunUntil(start + 2500ms);
  EXPECT_EQ(sim.rounds.TargetHop(), 3);
  sim.RunUntil(start + 5500ms);
  EXPECT_EQ(sim.rounds.TargetHop(), 2);
  // Round 3 heard the target at 2 before its probe to 3 was due, and sent none.
  EXPECT_EQ(sim.To(3).size(), 3u);
  sim.RunUntil(start + 8500ms);
  EXPECT_EQ(sim.rounds.TargetHop(), 4);
  sim.RunUntil(start + 20500ms);
  // Round 6 went up to 2, where a router answered now: round 7 looked up to 30 again and found
  // the target at 4 (rounds 7 and 8 reached it).
  EXPECT_EQ(sim.To(4).front().at, sim.To(1)[7].at + 3 * (Duration(1s) / 30));
  // A silent target keeps its hop: its losses show there, and no probe goes past it.
  EXPECT_EQ(sim.rounds.TargetHop(), 4);
  EXPECT_EQ(sim.rounds.ShownHops(), 4);
  const model::HopStats target = sim.rounds.Hop(4).Stats();
  EXPECT_EQ(target.received, 2);
  EXPECT_GE(target.sent - target.received, 9);
  EXPECT_TRUE(sim.To(5).empty());
}

TEST(Rounds, PauseHoldsTheProbesBackAndResumeKeepsThePace) {
  RoundSettings settings;
  Simulation sim(settings, ThreeHops);
  const Time start = sim.now;
  sim.RunUntil(start + 1500ms);
  ASSERT_EQ(sim.To(1).size(), 2u);
  sim.rounds.Pause();
  const std::size_t before = sim.sent.size();
  sim.RunUntil(start + 10s);
  EXPECT_EQ(sim.sent.size(), before);
  EXPECT_FALSE(sim.rounds.NextWake());  // nothing in flight, nothing due
  // Resumed less than an interval after the last round began: the next waits for its beat.
  sim.now = start + 10s;
  sim.rounds.Resume(sim.now);
  sim.RunUntil(start + 10s + 1ms);
  ASSERT_EQ(sim.To(1).size(), 3u);
  EXPECT_EQ(sim.To(1)[2].at, start + 10s);
  sim.rounds.Stop();
  sim.RunUntil(start + 1h);
  EXPECT_TRUE(sim.rounds.Finished());
  EXPECT_EQ(sim.To(1).size(), 3u);
}

TEST(Rounds, ProbesThatCannotBeSentAreLostAndKeepThePace) {
  RoundSettings settings;
  settings.maximumHops = 5;
  Rounds rounds(settings);
  const Time start = Time{} + 1h;
  Time now = start;
  std::vector<Time> tries;
  // Every send fails (no route, say): the caller tries each probe when it is due.
  while (now < start + 3s) {
    while (const auto probe = rounds.NextProbe(now)) {
      tries.push_back(now);
      rounds.SendFailed(*probe, now);
    }
    const auto wake = rounds.NextWake();
    ASSERT_TRUE(wake);
    ASSERT_GT(*wake, now);
    now = *wake;
  }
  // Three rounds of five, a fifth of a second apart, not a burst.
  ASSERT_EQ(tries.size(), 15u);
  for (std::size_t i = 1; i < tries.size(); ++i) EXPECT_EQ(tries[i] - tries[i - 1], Duration(200ms));
  EXPECT_EQ(rounds.RoundsSent(), 3);
  EXPECT_EQ(rounds.Hop(5).Stats().sent, 3);
  EXPECT_DOUBLE_EQ(rounds.Hop(5).Stats().lossPercent, 100);
  EXPECT_EQ(rounds.InFlight(), 0);
}

TEST(Rounds, SerialsInFlightStayDistinctOverManyRounds) {
  RoundSettings settings;
  settings.interval = 100ms;
  settings.rounds = 3000;
  // Nothing answers past the first hop: 30 probes a round, each waiting the whole timeout.
  Simulation sim(settings, [](int ttl, int) -> std::optional<Heard> {
    if (ttl == 1) return Heard{1ms, platform::AnswerKind::kTransit, Router(1)};
    return std::nullopt;
  });
  sim.RunUntil(sim.now + 1h);
  ASSERT_TRUE(sim.rounds.Finished());
  std::map<int, Time> lastUse;
  for (const SentProbe& p : sim.sent) {
    ASSERT_GE(p.serial, 0);
    ASSERT_LT(p.serial, platform::kProbeSerialLimit);
    const auto used = lastUse.find(p.serial);
    if (used != lastUse.end()) {
      // A serial comes back only long after its probe was given up.
      ASSERT_GT(p.at - used->second, settings.timeout) << p.serial;
    }
    lastUse[p.serial] = p.at;
  }
  EXPECT_EQ(sim.rounds.Hop(2).Stats().sent, 3000);
  EXPECT_EQ(sim.rounds.Hop(2).Stats().received, 0);
  EXPECT_EQ(sim.rounds.ShownHops(), 2);  // the router, and the first silent hop after it
}

}  // namespace
