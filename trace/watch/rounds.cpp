// The rounds' clock-free bookkeeping: a ring of probes in flight, the round being sent, and
// where the target is.
#include "trace/watch/rounds.h"

#include <algorithm>

namespace trace::watch {

namespace {

double Milliseconds(Duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

Rounds::Rounds(const RoundSettings& settings)
    : settings_(settings), hops_(static_cast<std::size_t>(std::max(settings.maximumHops, 1))) {
  settings_.maximumHops = std::max(settings_.maximumHops, 1);
  settings_.interval = std::max(settings_.interval, Duration(1));
  // A probe waits at most one timeout, so the rounds begun within one timeout (and one more
  // for the round being sent) hold every probe that can be in flight.
  const auto roundsInFlight = settings_.timeout / settings_.interval + 3;
  const auto capacity = std::min<long long>(settings_.maximumHops * roundsInFlight,
                                            platform::kProbeSerialLimit);
  slots_.resize(static_cast<std::size_t>(capacity));
  // Serials go round the whole range, not the ring alone: an answer to a probe of the ring's
  // last time round then names no probe of this one.
  generations_ = std::max(1, platform::kProbeSerialLimit / static_cast<int>(capacity));
}

int Rounds::Top() const { return targetHop_ > 0 ? targetHop_ : settings_.maximumHops; }

int Rounds::NextSerial() const {
  return nextSlot_ + static_cast<int>(slots_.size()) * generation_;
}

bool Rounds::MayStartRound() const {
  return !stopped_ && (settings_.rounds <= 0 || roundsSent_ < settings_.rounds);
}

std::optional<Rounds::Probe> Rounds::NextProbe(Time now) const {
  if (paused_) return std::nullopt;
  if (!roundOpen_) {
    if (!MayStartRound() || now < nextRoundStart_) return std::nullopt;
    return Probe{NextSerial(), 1};
  }
  if (now < roundStart_ + (nextTtl_ - 1) * spacing_) return std::nullopt;
  return Probe{NextSerial(), nextTtl_};
}

void Rounds::OpenRound(Time when) {
  roundOpen_ = true;
  // Kept on the planned beat while the caller is only a little late, so that the rounds do not
  // drift; a caller that kept none (the first round, after a pause) begins the beat at when.
  roundStart_ = when - nextRoundStart_ < settings_.interval ? nextRoundStart_ : when;
  spacing_ = settings_.interval / Top();
  nextTtl_ = 1;
}

void Rounds::CloseRoundIfSent() {
  if (!roundOpen_ || nextTtl_ <= Top()) return;
  roundOpen_ = false;
  ++roundsSent_;
  // A round that grew while it was sent (the target's hop became unknown) took longer than one
  // interval; the next one then follows its last probe at the same spacing.
  nextRoundStart_ = std::max(roundStart_ + settings_.interval, lastSent_ + spacing_);
}

void Rounds::Sent(const Probe& probe, Time when) {
  if (!roundOpen_) OpenRound(when);
  Slot& slot = slots_[static_cast<std::size_t>(nextSlot_)];
  if (slot.waiting) Lose(slot);  // cannot happen while the ring is as long as it is made
  slot = Slot{true, probe.serial, probe.timeToLive, when};
  ++waiting_;
  if (++nextSlot_ == static_cast<int>(slots_.size())) {
    nextSlot_ = 0;
    generation_ = (generation_ + 1) % generations_;
  }
  lastSent_ = when;
  highestSent_ = std::max(highestSent_, probe.timeToLive);
  nextTtl_ = probe.timeToLive + 1;
  CloseRoundIfSent();
}

void Rounds::SendFailed(const Probe& probe, Time when) {
  if (!roundOpen_) OpenRound(when);
  hops_[static_cast<std::size_t>(probe.timeToLive - 1)].Lost();
  lastSent_ = when;
  highestSent_ = std::max(highestSent_, probe.timeToLive);
  nextTtl_ = probe.timeToLive + 1;
  CloseRoundIfSent();
}

void Rounds::Lose(Slot& slot) {
  slot.waiting = false;
  --waiting_;
  hops_[static_cast<std::size_t>(slot.timeToLive - 1)].Lost();
}

bool Rounds::Answered(int serial, const platform::Answer& answer) {
  if (serial < 0) return false;
  Slot& slot = slots_[static_cast<std::size_t>(serial) % slots_.size()];
  if (!slot.waiting || slot.serial != serial) return false;
  const Duration roundTrip = std::max(Duration(0), answer.received - slot.sent);
  if (roundTrip > settings_.timeout) return false;  // lost already, whenever Expire says so
  slot.waiting = false;
  --waiting_;
  const int ttl = slot.timeToLive;
  hops_[static_cast<std::size_t>(ttl - 1)].Reply(
      Milliseconds(roundTrip), text::FromAscii(platform::AddressText(answer.address)));
  lastAnsweredHop_ = std::max(lastAnsweredHop_, ttl);
  if (answer.kind != platform::AnswerKind::kTransit) {
    if (targetHop_ == 0 || ttl < targetHop_) targetHop_ = ttl;
  } else if (targetHop_ > 0 && ttl >= targetHop_) {
    targetHop_ = 0;
  }
  CloseRoundIfSent();
  return true;
}

void Rounds::Expire(Time now) {
  if (waiting_ == 0) return;
  for (Slot& slot : slots_) {
    if (slot.waiting && now - slot.sent >= settings_.timeout) Lose(slot);
  }
}

std::optional<Time> Rounds::NextWake() const {
  std::optional<Time> wake;
  const auto consider = [&wake](Time at) {
    if (!wake || at < *wake) wake = at;
  };
  if (waiting_ > 0) {
    for (const Slot& slot : slots_) {
      if (slot.waiting) consider(slot.sent + settings_.timeout);
    }
  }
  if (!paused_) {
    if (roundOpen_) {
      consider(roundStart_ + (nextTtl_ - 1) * spacing_);
    } else if (MayStartRound()) {
      consider(nextRoundStart_);
    }
  }
  return wake;
}

void Rounds::Stop() {
  stopped_ = true;
  roundOpen_ = false;
}

void Rounds::Pause() {
  paused_ = true;
  if (roundOpen_) {
    roundOpen_ = false;
    nextRoundStart_ = roundStart_ + settings_.interval;
  }
}

void Rounds::Resume(Time now) {
  if (!paused_) return;
  paused_ = false;
  nextRoundStart_ = std::max(nextRoundStart_, now);
}

bool Rounds::Finished() const {
  return !roundOpen_ && !MayStartRound() && waiting_ == 0;
}

int Rounds::ShownHops() const {
  if (targetHop_ > 0) return targetHop_;
  if (highestSent_ == 0) return 0;
  return std::clamp(lastAnsweredHop_ + 1, 1, highestSent_);
}

}  // namespace trace::watch
