// Which probe to send next, when a silent probe counts as lost, and what may be printed: the
// clock-free heart of tracert, fed with sends, answers and the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/prober.h"
#include "tools/tracert/format.h"

namespace tracert {

// The prober's addresses, answers and clock, as the schedule speaks of them.
using platform::Address;
using platform::AddressText;
using platform::Family;
using Clock = platform::ProbeClock;
using Time = platform::ProbeTime;
using Duration = std::chrono::nanoseconds;
using AnswerKind = platform::AnswerKind;
using Answer = platform::Answer;

struct ProbeKey {
  int hop = 1;    // the time to live it goes out with
  int index = 0;  // 0 .. probes per hop - 1
  bool operator==(const ProbeKey&) const = default;
};

// A piece of output, handed out strictly in hop order.
struct Piece {
  enum class Kind {
    kHeader,     // the trace's header and the blank line after it, always the first piece
    kHopNumber,  // a hop's line begins
    kProbe,      // one probe field; roundTrip empty for a star
    kHost,       // the line ends in address (answered) or "Request timed out." (no address)
    kReport,     // the line ends in address reporting `unreachable`; the trace ends
    kTransmitError,  // the line ends in the send failure sendError; the trace ends
    kComplete,   // the trace is over
  };
  Kind kind = Kind::kHopNumber;
  int hop = 0;
  std::optional<Duration> roundTrip;
  std::optional<Address> address;
  Unreachable unreachable = Unreachable::kHost;
  int sendError = 0;
};

struct ScheduleSettings {
  int maximumHops = 30;
  Duration longestWait = std::chrono::milliseconds(4000);
  int probesPerHop = 3;
  // Every probe of a trace is soon in flight, so a silent tail costs one longest wait, yet the
  // send rate stays bounded: up to probesInFlight unanswered probes go out back to back; beyond
  // that a probe goes out only paceInterval after the one before it (with the defaults at most
  // 16 at once and then 1000 a second, all 90 probes of a 30-hop trace out within 75 ms), or
  // when an answer frees a place. A router answers only the probes whose time to live ends at
  // it, so none sees more than probesPerHop of ours to answer.
  int probesInFlight = 16;
  Duration paceInterval = std::chrono::milliseconds(1);
  // The output is held back for this long after the first probe goes out (unless the trace is
  // over sooner) and then comes out as one piece, so that its first read shows what the trace
  // knows by then instead of the header alone.
  Duration holdFirstPiece = std::chrono::milliseconds(100);
  // Once a probe of the same or a later hop has answered in time T, a silent probe is given
  // up after nearFactor * T + nearMargin (never longer than longestWait).
  int nearFactor = 10;
  Duration nearMargin = std::chrono::milliseconds(5);
};

class Schedule {
 public:
  explicit Schedule(const ScheduleSettings& settings);

  // The probe that may go out now, if any: in hop order, within the in-flight limit or the
  // pace, never beyond the hop where the trace is known to end.
  std::optional<ProbeKey> NextProbe(Time now) const;
  void Sent(ProbeKey probe, Time when);
  // The send itself failed with errno error; the trace ends at this hop.
  void SendFailed(ProbeKey probe, int error);
  // False when the answer is not for a probe still waiting (late, repeated or unknown).
  bool Answered(ProbeKey probe, const Answer& answer);
  // Every waiting probe whose wait has run out by now becomes a star.
  void Expire(Time now);
  // When the next waiting probe runs out; empty when none waits.
  std::optional<Time> NextDeadline() const;
  // When the clock alone next changes something: a wait runs out, the pace lets the next probe
  // go, or the held output is due. Empty when nothing is left to wait for.
  std::optional<Time> NextWake() const;
  // The pieces that may be printed by now and were not handed out yet, in output order; the
  // first call that returns any returns the header and everything known until then.
  std::vector<Piece> TakePieces(Time now);
  bool Finished() const { return finished_; }

  // The serial number carried in a probe and back, and the probe it names (empty if none).
  int Serial(ProbeKey probe) const;
  std::optional<ProbeKey> ProbeFromSerial(int serial) const;

 private:
  enum class State { kUnsent, kWaiting, kAnswered, kSilent, kSendFailed };
  struct Probe {
    State state = State::kUnsent;
    Time sent;
    Answer answer;
    Duration roundTrip{0};
    int sendError = 0;
  };

  Probe& At(ProbeKey probe) { return probes_[Serial(probe)]; }
  const Probe& At(ProbeKey probe) const { return probes_[Serial(probe)]; }
  Time Deadline(ProbeKey probe) const;
  // The probe next in line, whether or not the in-flight limit lets it go yet.
  std::optional<ProbeKey> NextInLine() const;
  std::optional<Time> PacedSendTime() const;
  std::optional<Time> ReleaseTime() const;
  void EndAt(int hop);
  // Moves every piece settled by now into pending_.
  void Settle();

  ScheduleSettings settings_;
  std::vector<Probe> probes_;
  // For each hop, the longest round trip answered at that hop or any later one.
  std::vector<std::optional<Duration>> evidence_;
  int lastHop_;  // no probe beyond this hop is sent or printed
  int nextSerial_ = 0;
  int waiting_ = 0;
  std::optional<Time> firstSent_;
  std::optional<Time> lastSent_;
  std::vector<Piece> pending_;  // settled, not yet handed out
  bool released_ = false;       // the first piece has been handed out
  int printHop_ = 1;
  int printIndex_ = 0;
  bool hopStarted_ = false;
  bool finished_ = false;
  bool sendFailed_ = false;
};

}  // namespace tracert
