// One hop's figures over rounds of probes, kept as running sums so that they cost the same after
// ten rounds as after a million: no probe's time is kept once it has been counted.
#pragma once

#include <array>
#include <vector>

#include "model/route.h"
#include "text/text.h"

namespace trace::watch {

// At most this many addresses are kept per hop; replies from further ones still count in the
// figures. A load-balanced hop has a handful.
inline constexpr int kMostResponders = 32;

class HopFigures {
 public:
  // A probe sent to this hop's time to live came back after milliseconds, from address.
  void Reply(double milliseconds, const text::Text& address);
  // A probe sent to this hop's time to live got no answer within its timeout, or could not be
  // sent at all.
  void Lost();

  // The figures, each as defined below (all in ms):
  //   sent      probes resolved: answered or lost; a probe still in flight is not counted
  //   received  probes answered in time
  //   loss %    100 (sent - received) / sent; 0 while nothing was sent
  //   last      the latest reply's time (a loss leaves it)
  //   best      the smallest reply time; worst the largest
  //   avg       the sum of the reply times / received
  //   stdev     the sample standard deviation, sqrt(M2 / (received - 1)), M2 by Welford's update
  //             M2 += (x - mean before)(x - mean after); 0 below two replies
  //   jitter    the mean of |x_i - x_(i-1)| over every reply, the first counted as 0
  // Times are 0 while nothing was received.
  model::HopStats Stats() const;

  // Every address that answered, the most frequent first (ties: the one that answered first).
  std::vector<model::Responder> Responders() const;

  // The last three probes resolved, oldest first: the time of a reply, or timed out for a loss
  // (and for probes before the first).
  std::array<model::ProbeTime, 3> LastThree() const;

  bool Answered() const { return received_ > 0; }

 private:
  struct Counted {
    text::Text address;
    int count = 0;
  };
  int sent_ = 0;
  int received_ = 0;
  double last_ = 0, best_ = 0, worst_ = 0;
  double sum_ = 0;
  double mean_ = 0, m2_ = 0;  // Welford's, for the deviation alone
  double jitterSum_ = 0;
  std::vector<Counted> responders_;  // in the order they first answered
  std::array<model::ProbeTime, 3> lastThree_{};
  void Push(const model::ProbeTime& time);
};

}  // namespace trace::watch
