// A hop's running sums: Welford's mean and M2 for the deviation, the sum of the jitters, and
// the count of each address that answered.
#include "trace/watch/hop_figures.h"

#include <algorithm>
#include <cmath>

namespace trace::watch {

void HopFigures::Reply(double milliseconds, const text::Text& address) {
  ++sent_;
  ++received_;
  const double x = milliseconds;
  // The jitter of a reply is its distance from the reply before; the first one has none to
  // differ from and counts as 0, which the mean below includes.
  if (received_ > 1) jitterSum_ += std::fabs(x - last_);
  last_ = x;
  if (received_ == 1 || x < best_) best_ = x;
  if (received_ == 1 || x > worst_) worst_ = x;
  sum_ += x;
  Push(model::ProbeTime{model::ProbeTime::Kind::kMilliseconds, x});
  const double before = mean_;
  mean_ += (x - before) / received_;
  m2_ += (x - before) * (x - mean_);

  const auto known = std::find_if(responders_.begin(), responders_.end(),
                                  [&](const Counted& c) { return c.address == address; });
  if (known != responders_.end()) {
    ++known->count;
  } else if (static_cast<int>(responders_.size()) < kMostResponders) {
    responders_.push_back({address, 1});
  }
}

void HopFigures::Lost() {
  ++sent_;
  Push(model::ProbeTime{});
}

void HopFigures::Push(const model::ProbeTime& time) {
  lastThree_[0] = lastThree_[1];
  lastThree_[1] = lastThree_[2];
  lastThree_[2] = time;
}

std::array<model::ProbeTime, 3> HopFigures::LastThree() const { return lastThree_; }

model::HopStats HopFigures::Stats() const {
  model::HopStats stats;
  stats.sent = sent_;
  stats.received = received_;
  stats.lossPercent = sent_ == 0 ? 0 : 100.0 * (sent_ - received_) / sent_;
  if (received_ == 0) return stats;
  stats.lastMs = last_;
  stats.avgMs = sum_ / received_;
  stats.bestMs = best_;
  stats.worstMs = worst_;
  stats.stdevMs = received_ < 2 ? 0 : std::sqrt(m2_ / (received_ - 1));
  stats.jitterMs = jitterSum_ / received_;
  return stats;
}

std::vector<model::Responder> HopFigures::Responders() const {
  std::vector<model::Responder> responders;
  responders.reserve(responders_.size());
  for (const Counted& c : responders_) {
    model::Responder responder;
    responder.address = c.address;
    responder.count = c.count;
    responders.push_back(std::move(responder));
  }
  std::stable_sort(responders.begin(), responders.end(),
                   [](const model::Responder& a, const model::Responder& b) {
                     return a.count > b.count;
                   });
  return responders;
}

}  // namespace trace::watch
