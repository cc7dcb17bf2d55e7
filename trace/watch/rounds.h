// Rounds of probes: which probe goes out when, which answer counts and when a silent probe is
// lost, clock-free, fed with sends, answers and the time like the tracert's schedule.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/prober.h"
#include "trace/watch/hop_figures.h"

namespace trace::watch {

using Clock = platform::ProbeClock;
using Time = platform::ProbeTime;
using Duration = std::chrono::nanoseconds;

inline constexpr Duration kDefaultInterval = std::chrono::seconds(1);
inline constexpr Duration kShortestInterval = std::chrono::milliseconds(100);
inline constexpr Duration kDefaultTimeout = std::chrono::seconds(2);

struct RoundSettings {
  Duration interval = kDefaultInterval;  // each hop gets one probe per interval
  Duration timeout = kDefaultTimeout;    // a probe unanswered for this long is lost
  int maximumHops = 30;
  int rounds = 0;  // 0: until stopped
};

// A round sends one probe to each time to live from 1 up to the target's, one after another
// interval / (the round's last hop) apart, and the next round begins one interval after the
// round before: each hop gets one probe per interval, and a router sees one of ours a second
// at the default, under the rate limit of its answers. Where the target is, is found again every
// round: the target's hop is the lowest at which the target (or a report that it cannot be
// reached) has answered; a round goes up to it, or up to maximumHops while it is unknown. It
// becomes unknown again when a router answers at that hop: the route has grown longer. A target
// that stops answering keeps its hop, where the losses then show.
class Rounds {
 public:
  explicit Rounds(const RoundSettings& settings);

  struct Probe {
    int serial = 0;
    int timeToLive = 1;
  };

  // The probe due by now, if any.
  std::optional<Probe> NextProbe(Time now) const;
  void Sent(const Probe& probe, Time when);
  // The send, tried at when, failed: the probe counts as lost at once, and the rounds keep
  // their pace.
  void SendFailed(const Probe& probe, Time when);
  // Counts the answer if serial names a probe still waiting and it came within the timeout;
  // false otherwise (unknown, repeated, or later than the timeout).
  bool Answered(int serial, const platform::Answer& answer);
  // Every waiting probe whose timeout has passed by now is lost. Hand over the answers read by
  // now first: an answer that came in time counts however late it is looked at.
  void Expire(Time now);
  // When the clock alone next changes something; empty when nothing is due by the clock
  // (finished, or paused with nothing in flight).
  std::optional<Time> NextWake() const;

  // No new probe goes out; the round being sent is left unfinished and not counted. The probes
  // in flight are still waited for.
  void Stop();
  // Holds back the probes not yet sent (the round being sent is left unfinished and not
  // counted) until Resume, which begins a round at now, or one interval after the round before
  // began, whichever is later.
  void Pause();
  void Resume(Time now);
  bool Paused() const { return paused_; }

  // Every round asked for has been sent (or Stop called) and no probe waits any more.
  bool Finished() const;
  // Rounds whose probes have all gone out.
  int RoundsSent() const { return roundsSent_; }
  // Probes sent whose answer or timeout is still to come.
  int InFlight() const { return waiting_; }
  // The hop where the target answers; 0 while it is unknown.
  int TargetHop() const { return targetHop_; }
  // The hops to show: up to the target's or, while it is unknown, up to one past the last hop
  // that answered (the first silent one), at least 1 once a probe went out; 0 before.
  int ShownHops() const;
  // The figures of the hop with time to live ttl (1 .. maximumHops).
  const HopFigures& Hop(int ttl) const { return hops_[static_cast<std::size_t>(ttl - 1)]; }
  const RoundSettings& Settings() const { return settings_; }

 private:
  struct Slot {
    bool waiting = false;
    int serial = -1;
    int timeToLive = 0;
    Time sent;
  };

  int Top() const;
  int NextSerial() const;
  bool MayStartRound() const;
  void OpenRound(Time when);
  void CloseRoundIfSent();
  void Lose(Slot& slot);

  RoundSettings settings_;
  std::vector<HopFigures> hops_;
  std::vector<Slot> slots_;  // a ring, long enough for every probe that can be in flight
  int generations_ = 1;      // how many times the ring fits in the serial numbers
  int nextSlot_ = 0;
  int generation_ = 0;
  int waiting_ = 0;
  int roundsSent_ = 0;
  bool roundOpen_ = false;
  Time roundStart_{};
  Time nextRoundStart_{};  // the earliest the next round may begin
  Time lastSent_{};
  Duration spacing_{0};
  int nextTtl_ = 1;  // of the open round
  int highestSent_ = 0;
  int targetHop_ = 0;
  int lastAnsweredHop_ = 0;
  bool stopped_ = false;
  bool paused_ = false;
};

}  // namespace trace::watch
