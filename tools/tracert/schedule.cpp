// The probe schedule: probing ahead at a bounded pace, shortened waits behind an answer, output
// in hop order with its first piece held back a moment.
#include "tools/tracert/schedule.h"

#include <algorithm>
#include <utility>

namespace tracert {

namespace {

Piece MakePiece(Piece::Kind kind, int hop) {
  Piece piece;
  piece.kind = kind;
  piece.hop = hop;
  return piece;
}

}  // namespace

// probes_ is one flat array in serial order. evidence_ has one slot more than there are hops, so
// it can be indexed by the hop number itself and slot 0 stays unused: 90 probes and 31 slots with
// the defaults.
Schedule::Schedule(const ScheduleSettings& settings)
    : settings_(settings),
      probes_(static_cast<std::size_t>(settings.maximumHops * settings.probesPerHop)),
      evidence_(static_cast<std::size_t>(settings.maximumHops) + 1),
      lastHop_(settings.maximumHops) {
  pending_.push_back(MakePiece(Piece::Kind::kHeader, 0));
}

// Numbers run hop by hop from 0. With three probes per hop, hop 2 index 1 gives 1 * 3 + 1 = 4, and
// ProbeFromSerial turns 4 back into 4 / 3 + 1 = 2 and 4 % 3 = 1.
int Schedule::Serial(ProbeKey probe) const {
  return (probe.hop - 1) * settings_.probesPerHop + probe.index;
}

std::optional<ProbeKey> Schedule::ProbeFromSerial(int serial) const {
  if (serial < 0 || serial >= static_cast<int>(probes_.size())) return std::nullopt;
  return ProbeKey{serial / settings_.probesPerHop + 1, serial % settings_.probesPerHop};
}

std::optional<ProbeKey> Schedule::NextInLine() const {
  if (finished_ || sendFailed_) return std::nullopt;
  const auto next = ProbeFromSerial(nextSerial_);
  if (!next || next->hop > lastHop_) return std::nullopt;
  return next;
}

// Empty means that the pace holds nothing back, not that a probe may go: NextProbe still has to
// ask NextInLine.
std::optional<Time> Schedule::PacedSendTime() const {
  if (waiting_ < settings_.probesInFlight || !lastSent_ || !NextInLine()) return std::nullopt;
  return *lastSent_ + settings_.paceInterval;
}

std::optional<ProbeKey> Schedule::NextProbe(Time now) const {
  if (const auto paced = PacedSendTime(); paced && now < *paced) return std::nullopt;
  return NextInLine();
}

void Schedule::Sent(ProbeKey probe, Time when) {
  Probe& p = At(probe);
  p.state = State::kWaiting;
  p.sent = when;
  ++waiting_;
  // The maximum keeps the line from moving back if an earlier probe is recorded again.
  nextSerial_ = std::max(nextSerial_, Serial(probe) + 1);
  if (!firstSent_) firstSent_ = when;
  lastSent_ = when;
}

void Schedule::SendFailed(ProbeKey probe, int error) {
  Probe& p = At(probe);
  // Only a probe already recorded as sent was counted in waiting_; one that fails at its first
  // send was not.
  if (p.state == State::kWaiting) --waiting_;
  p.state = State::kSendFailed;
  p.sendError = error;
  nextSerial_ = std::max(nextSerial_, Serial(probe) + 1);
  // The line ends at this probe; the ones before it still decide the fields printed first.
  sendFailed_ = true;
  EndAt(probe.hop);
}

// Computed anew on each call, so an answer also changes the wait of probes already in flight. With
// the defaults, an answer after 20 ms cuts the wait to 10 * 20 + 5 = 205 ms; one after 500 ms
// would give 5005 ms and is capped at 4000.
Time Schedule::Deadline(ProbeKey probe) const {
  const Probe& p = At(probe);
  Duration wait = settings_.longestWait;
  if (const auto& heard = evidence_[static_cast<std::size_t>(probe.hop)]) {
    wait = std::min(wait, *heard * settings_.nearFactor + settings_.nearMargin);
  }
  return p.sent + wait;
}

bool Schedule::Answered(ProbeKey probe, const Answer& answer) {
  if (probe.hop < 1 || probe.hop > settings_.maximumHops || probe.index < 0 ||
      probe.index >= settings_.probesPerHop) {
    return false;
  }
  Probe& p = At(probe);
  // Lateness is judged by the time of receipt, yet a probe that Expire has already made silent
  // stays so. Answers read from the socket should therefore be passed in before Expire is called.
  if (p.state != State::kWaiting || answer.received > Deadline(probe)) return false;
  p.state = State::kAnswered;
  p.answer = answer;
  p.roundTrip = std::max(Duration(0), answer.received - p.sent);
  --waiting_;
  // An answer from hop 5 counts as evidence for hops 1 to 5, since nearer hops are expected to
  // answer no later. The slowest answer is kept, so a quick one can't shorten a wait that a slower
  // one has set.
  for (int hop = 1; hop <= probe.hop; ++hop) {
    auto& heard = evidence_[static_cast<std::size_t>(hop)];
    heard = heard ? std::max(*heard, p.roundTrip) : p.roundTrip;
  }
  if (answer.kind != AnswerKind::kTransit) EndAt(probe.hop);
  return true;
}

// Probes beyond lastHop_ expire here too, which keeps waiting_ right, although NextDeadline asks
// for no wake-up on their account.
void Schedule::Expire(Time now) {
  for (int serial = 0; serial < nextSerial_; ++serial) {
    const ProbeKey probe = *ProbeFromSerial(serial);
    Probe& p = At(probe);
    if (p.state == State::kWaiting && Deadline(probe) <= now) {
      p.state = State::kSilent;
      --waiting_;
    }
  }
}

std::optional<Time> Schedule::NextDeadline() const {
  std::optional<Time> soonest;
  for (int serial = 0; serial < nextSerial_; ++serial) {
    const ProbeKey probe = *ProbeFromSerial(serial);
    // Serials rise with the hop, so nothing after this one can matter to the output.
    if (probe.hop > lastHop_) break;
    if (At(probe).state != State::kWaiting) continue;
    const Time deadline = Deadline(probe);
    if (!soonest || deadline < *soonest) soonest = deadline;
  }
  return soonest;
}

std::optional<Time> Schedule::ReleaseTime() const {
  if (released_ || !firstSent_) return std::nullopt;
  return *firstSent_ + settings_.holdFirstPiece;
}

std::optional<Time> Schedule::NextWake() const {
  std::optional<Time> soonest;
  for (const auto& when : {NextDeadline(), PacedSendTime(), ReleaseTime()}) {
    if (when && (!soonest || *when < *soonest)) soonest = when;
  }
  return soonest;
}

// The end only ever moves closer: after an end at hop 6, one reported from hop 8 changes nothing.
void Schedule::EndAt(int hop) { lastHop_ = std::min(lastHop_, hop); }

std::vector<Piece> Schedule::TakePieces(Time now) {
  // Settling comes first because it may set finished_, which releases the output before the hold
  // is over.
  Settle();
  if (!released_) {
    const auto release = ReleaseTime();
    if (!finished_ && (!release || now < *release)) return {};
    released_ = true;
  }
  return std::exchange(pending_, {});
}

// printHop_, printIndex_ and hopStarted_ keep the place between calls, so a return at an open
// probe resumes there and no piece is queued twice.
void Schedule::Settle() {
  while (!finished_) {
    const int hop = printHop_;
    if (!hopStarted_) {
      pending_.push_back(MakePiece(Piece::Kind::kHopNumber, hop));
      hopStarted_ = true;
    }
    for (; printIndex_ < settings_.probesPerHop; ++printIndex_) {
      const Probe& p = At({hop, printIndex_});
      if (p.state == State::kUnsent || p.state == State::kWaiting) return;
      if (p.state == State::kSendFailed) {
        Piece failure = MakePiece(Piece::Kind::kTransmitError, hop);
        failure.sendError = p.sendError;
        pending_.push_back(failure);
        pending_.push_back(MakePiece(Piece::Kind::kComplete, hop));
        finished_ = true;
        return;
      }
      if (p.state == State::kAnswered) {
        const AnswerKind kind = p.answer.kind;
        // The first unreachable answer in index order closes the line, even while later probes of
        // the hop are still waiting.
        if (kind != AnswerKind::kTransit && kind != AnswerKind::kArrived) {
          Piece report = MakePiece(Piece::Kind::kReport, hop);
          report.address = p.answer.address;
          report.unreachable = kind == AnswerKind::kNetUnreachable ? Unreachable::kNet
                               : kind == AnswerKind::kProtocolUnreachable ? Unreachable::kProtocol
                                                                         : Unreachable::kHost;
          pending_.push_back(report);
          pending_.push_back(MakePiece(Piece::Kind::kComplete, hop));
          finished_ = true;
          return;
        }
      }
      Piece field = MakePiece(Piece::Kind::kProbe, hop);
      if (p.state == State::kAnswered) field.roundTrip = p.roundTrip;
      pending_.push_back(field);
    }
    // Every probe of the hop is settled: the line ends in the last address that answered.
    Piece host = MakePiece(Piece::Kind::kHost, hop);
    bool arrived = false;
    for (int index = 0; index < settings_.probesPerHop; ++index) {
      const Probe& p = At({hop, index});
      if (p.state != State::kAnswered) continue;
      // Later answers overwrite earlier ones: with A, a star and B, the line ends in B. If none
      // answered, the address stays empty.
      host.address = p.answer.address;
      arrived = arrived || p.answer.kind == AnswerKind::kArrived;
    }
    pending_.push_back(host);
    if (arrived || hop >= settings_.maximumHops) {
      pending_.push_back(MakePiece(Piece::Kind::kComplete, hop));
      finished_ = true;
      return;
    }
    ++printHop_;
    printIndex_ = 0;
    hopStarted_ = false;
  }
}

}  // namespace tracert
