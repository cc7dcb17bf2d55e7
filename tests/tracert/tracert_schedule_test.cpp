// tracert's probe schedule on a made-up clock: probing ahead, shortened waits, output order.
#include "tools/tracert/schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tracert {
namespace {

using std::chrono::milliseconds;

const Address kTarget = Address::Ipv4(0xCB007102u);  // 203.0.113.2
Address Router(int hop) { return Address::Ipv4(0xC6336400u + static_cast<std::uint32_t>(hop)); }

// The pieces as one line of text each field may be checked against: T H1 P* P3 A... C.
std::string Describe(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& piece : pieces) {
    if (!out.empty()) out += ' ';
    switch (piece.kind) {
      case Piece::Kind::kHeader:
        out += "T";
        break;
      case Piece::Kind::kHopNumber:
        out += "H" + std::to_string(piece.hop);
        break;
      case Piece::Kind::kProbe:
        out += piece.roundTrip ? "P" + std::to_string(piece.roundTrip->count() / 1000000) : "P*";
        break;
      case Piece::Kind::kHost:
        out += piece.address ? "A" + std::to_string(piece.address->bytes[3]) : "timeout";
        break;
      case Piece::Kind::kReport:
        out += "R" + std::to_string(piece.address->bytes[3]) +
               (piece.unreachable == Unreachable::kNet ? "net" : "host");
        break;
      case Piece::Kind::kTransmitError:
        out += "E" + std::to_string(piece.sendError);
        break;
      case Piece::Kind::kComplete:
        out += "C";
        break;
    }
  }
  return out;
}

class TracertSchedule : public ::testing::Test {
 protected:
  // Most cases look at order and waits: their output is not held back.
  void Make(int hops, milliseconds wait, int inFlight = 16, milliseconds hold = milliseconds(0)) {
    ScheduleSettings settings;
    settings.maximumHops = hops;
    settings.longestWait = wait;
    settings.probesInFlight = inFlight;
    settings.holdFirstPiece = hold;
    schedule_.emplace(settings);
  }
  // Sends everything the schedule lets go at time t; returns the probes sent.
  std::vector<ProbeKey> SendAll(Time t) {
    std::vector<ProbeKey> sent;
    while (const auto probe = schedule_->NextProbe(t)) {
      schedule_->Sent(*probe, t);
      sent.push_back(*probe);
    }
    return sent;
  }
  bool Reply(int hop, int index, AnswerKind kind, const Address& address, Time when) {
    return schedule_->Answered({hop, index}, Answer{kind, address, when});
  }
  void AnswerHop(int hop, AnswerKind kind, const Address& address, Time when) {
    for (int index = 0; index < 3; ++index) {
      EXPECT_TRUE(Reply(hop, index, kind, address, when)) << hop << "/" << index;
    }
  }
  // Without a hold the time only has to be past the first send, which the cases make at t0.
  std::string Take(std::optional<Time> now = std::nullopt) {
    return Describe(schedule_->TakePieces(now.value_or(t0)));
  }

  // What a run of tracert's loop did: when it ended, what it wrote (one string per batch of
  // pieces) and when each probe went out.
  struct Run {
    Time finished;
    std::vector<std::string> batches;
    std::vector<Time> sends;
  };
  // Runs the schedule the way tracert's loop does, on the made-up clock from t0: whatever may go
  // out goes out, the routers of hops 1 to `routers` answer each probe roundTrip after it went
  // out, everything farther stays silent, and the clock jumps to the next answer or wake.
  Run Drive(int routers, milliseconds roundTrip) {
    Run run;
    std::multimap<Time, ProbeKey> answers;
    Time now = t0;
    for (int step = 0; step < 10000; ++step) {
      while (const auto probe = schedule_->NextProbe(now)) {
        schedule_->Sent(*probe, now);
        run.sends.push_back(now);
        if (probe->hop <= routers) answers.emplace(now + roundTrip, *probe);
      }
      if (std::string batch = Take(now); !batch.empty()) run.batches.push_back(batch);
      if (schedule_->Finished()) {
        run.finished = now;
        return run;
      }
      std::optional<Time> wake = schedule_->NextWake();
      if (!answers.empty() && (!wake || answers.begin()->first < *wake)) {
        wake = answers.begin()->first;
      }
      if (!wake) break;
      now = std::max(now, *wake);
      while (!answers.empty() && answers.begin()->first <= now) {
        const ProbeKey probe = answers.begin()->second;
        schedule_->Answered(probe, Answer{AnswerKind::kTransit, Router(probe.hop), now});
        answers.erase(answers.begin());
      }
      schedule_->Expire(now);
    }
    ADD_FAILURE() << "the trace never finished";
    return run;
  }

  const Time t0 = Time{} + std::chrono::seconds(100);
  std::optional<Schedule> schedule_;
};

TEST_F(TracertSchedule, ProbesAheadInHopOrderWithinTheInFlightLimit) {
  Make(30, milliseconds(4000));
  const auto sent = SendAll(t0);
  ASSERT_EQ(sent.size(), 16u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i], (ProbeKey{static_cast<int>(i) / 3 + 1, static_cast<int>(i) % 3}));
    EXPECT_EQ(schedule_->ProbeFromSerial(schedule_->Serial(sent[i])), sent[i]);
  }
  // An answer frees a place for the next probe in order.
  ASSERT_TRUE(Reply(1, 0, AnswerKind::kTransit, Router(1), t0 + milliseconds(1)));
  EXPECT_EQ(schedule_->NextProbe(t0), (ProbeKey{6, 1}));
  EXPECT_EQ(schedule_->ProbeFromSerial(-1), std::nullopt);
  EXPECT_EQ(schedule_->ProbeFromSerial(90), std::nullopt);
}

TEST_F(TracertSchedule, BeyondTheInFlightLimitProbesGoOutAtThePace) {
  using std::chrono::microseconds;
  Make(30, milliseconds(4000));
  EXPECT_EQ(SendAll(t0).size(), 16u);
  EXPECT_EQ(Take(), "T H1");
  EXPECT_EQ(schedule_->NextWake(), t0 + milliseconds(1));
  EXPECT_EQ(schedule_->NextProbe(t0 + microseconds(999)), std::nullopt);
  EXPECT_EQ(SendAll(t0 + milliseconds(1)), (std::vector<ProbeKey>{{6, 1}}));
  EXPECT_EQ(schedule_->NextWake(), t0 + milliseconds(2));
  // After a pause one probe goes out, not a burst that makes up for the pause.
  EXPECT_EQ(SendAll(t0 + milliseconds(50)), (std::vector<ProbeKey>{{6, 2}}));
  EXPECT_EQ(schedule_->NextWake(), t0 + milliseconds(51));
  // Answers that bring the probes waiting below the limit free places at once, pace or not.
  for (int index = 0; index < 3; ++index) {
    ASSERT_TRUE(Reply(1, index, AnswerKind::kTransit, Router(1), t0 + milliseconds(50)));
  }
  EXPECT_EQ(SendAll(t0 + milliseconds(50)), (std::vector<ProbeKey>{{7, 0}}));
  EXPECT_EQ(schedule_->NextProbe(t0 + milliseconds(50)), std::nullopt);
}

TEST_F(TracertSchedule, ASilentTailOfThirtyHopsEndsAfterOneWait) {
  const ScheduleSettings defaults;
  Make(30, milliseconds(4000), defaults.probesInFlight,
       std::chrono::duration_cast<milliseconds>(defaults.holdFirstPiece));
  const Run run = Drive(3, milliseconds(1));

  std::string expected = "T";
  for (int hop = 1; hop <= 30; ++hop) {
    expected += " H" + std::to_string(hop) +
                (hop <= 3 ? " P1 P1 P1 A" + std::to_string(hop) : " P* P* P* timeout");
  }
  expected += " C";
  std::string all;
  for (const std::string& batch : run.batches) all += (all.empty() ? "" : " ") + batch;
  EXPECT_EQ(all, expected);

  // Every probe was out long before the first wait ran out, so one wait ends the trace.
  ASSERT_EQ(run.sends.size(), 90u);
  EXPECT_LT(run.sends.back() - t0, milliseconds(100));
  EXPECT_GE(run.finished - t0, milliseconds(4000));
  EXPECT_LT(run.finished - t0, milliseconds(4100));
  // The send rate stays bounded: never more than the in-flight limit within one pace interval.
  for (std::size_t i = 0; i < run.sends.size(); ++i) {
    const auto inInterval = std::count_if(run.sends.begin() + i, run.sends.end(), [&](Time t) {
      return t - run.sends[i] < defaults.paceInterval;
    });
    EXPECT_LE(inInterval, defaults.probesInFlight) << "probes from the " << i << "th on";
  }
}

TEST_F(TracertSchedule, CleanPathPrintsEveryHopAndStopsAtTheTarget) {
  Make(30, milliseconds(4000));
  SendAll(t0);
  EXPECT_EQ(Take(), "T H1");
  for (int hop = 1; hop <= 3; ++hop) AnswerHop(hop, AnswerKind::kTransit, Router(hop), t0 + milliseconds(hop));
  AnswerHop(4, AnswerKind::kArrived, kTarget, t0 + milliseconds(4));
  // Hop 5's probes reached the target too; they add nothing.
  Reply(5, 0, AnswerKind::kArrived, kTarget, t0 + milliseconds(4));
  EXPECT_EQ(Take(), "P1 P1 P1 A1 H2 P2 P2 P2 A2 H3 P3 P3 P3 A3 H4 P4 P4 P4 A2 C");
  EXPECT_TRUE(schedule_->Finished());
  EXPECT_EQ(schedule_->NextProbe(t0), std::nullopt);
  EXPECT_EQ(Take(), "");
}

TEST_F(TracertSchedule, PiecesComeOutStrictlyInOrderAsTheyBecomeKnown) {
  Make(30, milliseconds(4000));
  SendAll(t0);
  AnswerHop(2, AnswerKind::kTransit, Router(2), t0 + milliseconds(2));
  EXPECT_EQ(Take(), "T H1");  // hop 2 waits for hop 1
  ASSERT_TRUE(Reply(1, 0, AnswerKind::kTransit, Router(1), t0 + milliseconds(1)));
  EXPECT_EQ(Take(), "P1");
  ASSERT_TRUE(Reply(1, 2, AnswerKind::kTransit, Router(1), t0 + milliseconds(3)));
  EXPECT_EQ(Take(), "");  // the middle field comes first
  ASSERT_TRUE(Reply(1, 1, AnswerKind::kTransit, Router(1), t0 + milliseconds(3)));
  EXPECT_EQ(Take(), "P3 P3 A1 H2 P2 P2 P2 A2 H3");
}

TEST_F(TracertSchedule, ASilentRouterIsGivenUpSoonOnceALaterHopAnswers) {
  Make(30, milliseconds(4000));
  SendAll(t0);
  EXPECT_EQ(schedule_->NextDeadline(), t0 + milliseconds(4000));
  AnswerHop(1, AnswerKind::kTransit, Router(1), t0 + milliseconds(1));
  // Hop 1's own answer shortens nothing for hop 2.
  EXPECT_EQ(schedule_->NextDeadline(), t0 + milliseconds(4000));
  AnswerHop(3, AnswerKind::kTransit, Router(3), t0 + milliseconds(2));
  AnswerHop(4, AnswerKind::kArrived, kTarget, t0 + milliseconds(2));
  // Ten times the slowest later answer and a margin: 2 ms * 10 + 5 ms.
  EXPECT_EQ(schedule_->NextDeadline(), t0 + milliseconds(25));
  schedule_->Expire(t0 + milliseconds(24));
  EXPECT_EQ(Take(), "T H1 P1 P1 P1 A1 H2");
  schedule_->Expire(t0 + milliseconds(25));
  EXPECT_EQ(Take(), "P* P* P* timeout H3 P2 P2 P2 A3 H4 P2 P2 P2 A2 C");
}

TEST_F(TracertSchedule, TheLongestWaitStillBoundsAShortenedWait) {
  Make(30, milliseconds(12));
  SendAll(t0);
  AnswerHop(2, AnswerKind::kArrived, kTarget, t0 + milliseconds(1));
  EXPECT_EQ(schedule_->NextDeadline(), t0 + milliseconds(12));  // not 1 * 10 + 5
}

TEST_F(TracertSchedule, AnAnswerFromTheSameHopShortensItsOtherProbes) {
  Make(30, milliseconds(4000));
  SendAll(t0);
  ASSERT_TRUE(Reply(1, 0, AnswerKind::kTransit, Router(1), t0 + milliseconds(3)));
  schedule_->Expire(t0 + milliseconds(50));
  EXPECT_EQ(Take(), "T H1 P3 P* P* A1 H2");
}

TEST_F(TracertSchedule, ASilentTargetEndsAfterTheMaximumHops) {
  Make(5, milliseconds(300));
  EXPECT_EQ(SendAll(t0).size(), 15u);
  for (int hop = 1; hop <= 3; ++hop) AnswerHop(hop, AnswerKind::kTransit, Router(hop), t0 + milliseconds(1));
  EXPECT_EQ(schedule_->NextDeadline(), t0 + milliseconds(300));
  schedule_->Expire(t0 + milliseconds(299));
  EXPECT_FALSE(schedule_->Finished());
  schedule_->Expire(t0 + milliseconds(300));
  EXPECT_EQ(Take(),
            "T H1 P1 P1 P1 A1 H2 P1 P1 P1 A2 H3 P1 P1 P1 A3 H4 P* P* P* timeout H5 P* P* P* timeout C");
  EXPECT_TRUE(schedule_->Finished());
}

TEST_F(TracertSchedule, LateRepeatedAndStrayAnswersAreIgnored) {
  Make(3, milliseconds(100));
  SendAll(t0);
  EXPECT_FALSE(Reply(1, 0, AnswerKind::kTransit, Router(1), t0 + milliseconds(101)));
  EXPECT_TRUE(Reply(1, 1, AnswerKind::kTransit, Router(1), t0 + milliseconds(100)));
  EXPECT_FALSE(Reply(1, 1, AnswerKind::kTransit, Router(1), t0 + milliseconds(5)));
  EXPECT_FALSE(Reply(0, 0, AnswerKind::kTransit, Router(1), t0));
  EXPECT_FALSE(Reply(4, 0, AnswerKind::kTransit, Router(1), t0));
  EXPECT_FALSE(Reply(1, 3, AnswerKind::kTransit, Router(1), t0));
  schedule_->Expire(t0 + milliseconds(100));
  EXPECT_EQ(Take().substr(0, 17), "T H1 P* P100 P* A");
}

TEST_F(TracertSchedule, UnreachableReportEndsTheTraceAtThatProbe) {
  Make(30, milliseconds(4000));
  SendAll(t0);
  AnswerHop(1, AnswerKind::kTransit, Router(1), t0 + milliseconds(1));
  ASSERT_TRUE(Reply(2, 0, AnswerKind::kTransit, Router(5), t0 + milliseconds(1)));
  ASSERT_TRUE(Reply(2, 1, AnswerKind::kHostUnreachable, Router(5), t0 + milliseconds(1)));
  EXPECT_EQ(Take(), "T H1 P1 P1 P1 A1 H2 P1 R5host C");
  EXPECT_TRUE(schedule_->Finished());

  Make(30, milliseconds(4000));
  SendAll(t0);
  ASSERT_TRUE(Reply(3, 0, AnswerKind::kNetUnreachable, Router(9), t0 + milliseconds(1)));
  schedule_->Expire(t0 + milliseconds(4000));
  EXPECT_EQ(Take(), "T H1 P* P* P* timeout H2 P* P* P* timeout H3 R9net C");
}

TEST_F(TracertSchedule, NothingIsSentBeyondTheHopWhereTheTraceEnds) {
  Make(30, milliseconds(4000), 3);
  SendAll(t0);
  AnswerHop(1, AnswerKind::kArrived, kTarget, t0 + milliseconds(1));
  EXPECT_EQ(schedule_->NextProbe(t0), std::nullopt);
  EXPECT_EQ(Take(), "T H1 P1 P1 P1 A2 C");
}

TEST_F(TracertSchedule, AFailedSendEndsTheTraceWithItsError) {
  Make(30, milliseconds(4000));
  schedule_->SendFailed(*schedule_->NextProbe(t0), 101);
  EXPECT_EQ(schedule_->NextProbe(t0), std::nullopt);
  EXPECT_EQ(Take(), "T H1 E101 C");
  EXPECT_TRUE(schedule_->Finished());

  // A failure behind probes still in flight waits for them, then ends the line.
  Make(30, milliseconds(4000));
  schedule_->Sent(*schedule_->NextProbe(t0), t0);
  schedule_->SendFailed(*schedule_->NextProbe(t0), 101);
  EXPECT_EQ(schedule_->NextProbe(t0), std::nullopt);
  EXPECT_EQ(Take(), "T H1");
  EXPECT_EQ(schedule_->NextDeadline(), t0 + milliseconds(4000));
  schedule_->Expire(t0 + milliseconds(4000));
  EXPECT_EQ(Take(), "P* E101 C");
}

TEST_F(TracertSchedule, TheHostIsTheLastProbeThatAnswered) {
  Make(1, milliseconds(50));
  SendAll(t0);
  ASSERT_TRUE(Reply(1, 0, AnswerKind::kTransit, Router(7), t0 + milliseconds(1)));
  ASSERT_TRUE(Reply(1, 1, AnswerKind::kTransit, Router(8), t0 + milliseconds(1)));
  schedule_->Expire(t0 + milliseconds(50));
  EXPECT_EQ(Take(), "T H1 P1 P1 P* A8 C");
}

TEST_F(TracertSchedule, TheFirstPieceHoldsTheHeaderWithWhatIsKnownByThen) {
  Make(5, milliseconds(4000), 16, milliseconds(100));
  EXPECT_EQ(Take(t0), "");  // nothing goes out before the first probe
  EXPECT_EQ(SendAll(t0).size(), 15u);
  AnswerHop(1, AnswerKind::kTransit, Router(1), t0 + milliseconds(1));
  EXPECT_EQ(Take(t0 + milliseconds(1)), "");
  AnswerHop(2, AnswerKind::kTransit, Router(2), t0 + milliseconds(40));
  EXPECT_EQ(Take(t0 + milliseconds(99)), "");
  EXPECT_EQ(schedule_->NextWake(), t0 + milliseconds(100));
  EXPECT_EQ(Take(t0 + milliseconds(100)), "T H1 P1 P1 P1 A1 H2 P40 P40 P40 A2 H3");
  // From then on pieces come out as they are known, the header never again.
  EXPECT_EQ(schedule_->NextWake(), t0 + milliseconds(4000));
  AnswerHop(3, AnswerKind::kTransit, Router(3), t0 + milliseconds(150));
  EXPECT_EQ(Take(t0 + milliseconds(150)), "P150 P150 P150 A3 H4");
  EXPECT_EQ(Take(t0 + milliseconds(200)), "");
}

TEST_F(TracertSchedule, ATraceOverWithinTheHoldComesOutWholeAtOnce) {
  Make(30, milliseconds(4000), 16, milliseconds(100));
  SendAll(t0);
  AnswerHop(1, AnswerKind::kTransit, Router(1), t0 + milliseconds(1));
  AnswerHop(2, AnswerKind::kArrived, kTarget, t0 + milliseconds(2));
  EXPECT_EQ(Take(t0 + milliseconds(2)), "T H1 P1 P1 P1 A1 H2 P2 P2 P2 A2 C");

  // Nothing went out at all: the failure is the whole output, at once.
  Make(30, milliseconds(4000), 16, milliseconds(100));
  schedule_->SendFailed(*schedule_->NextProbe(t0), 101);
  EXPECT_EQ(Take(t0), "T H1 E101 C");
}

}  // namespace
}  // namespace tracert
