// Which probe to send next, when a silent probe counts as lost, and what may be printed: the
// clock-free heart of tracert, fed with sends, answers and the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/tracert/format.h"

namespace tracert {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using Duration = std::chrono::nanoseconds;

struct ProbeKey {
  int hop = 1;    // the time to live it goes out with
  int index = 0;  // 0 .. probes per hop - 1
  bool operator==(const ProbeKey&) const = default;
};

enum class AnswerKind {
  kTransit,  // time exceeded: a router on the way
  kArrived,  // the target itself answered
  kNetUnreachable,
  kHostUnreachable,
  kProtocolUnreachable,
};

struct Answer {
  AnswerKind kind = AnswerKind::kTransit;
  std::uint32_t address = 0;  // who answered, host byte order
  Time received;
};

// A piece of output, handed out strictly in hop order.
struct Piece {
  enum class Kind {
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
  std::optional<std::uint32_t> address;
  Unreachable unreachable = Unreachable::kHost;
  int sendError = 0;
};

struct ScheduleSettings {
  int maximumHops = 30;
  Duration longestWait = std::chrono::milliseconds(4000);
  int probesPerHop = 3;
  int probesInFlight = 16;
  // Once a probe of the same or a later hop has answered in time T, a silent probe is given
  // up after nearFactor * T + nearMargin (never longer than longestWait).
  int nearFactor = 10;
  Duration nearMargin = std::chrono::milliseconds(5);
};

class Schedule {
 public:
  explicit Schedule(const ScheduleSettings& settings);

  // The probe that may go out now, if any: in hop order, within the in-flight limit, never
  // beyond the hop where the trace is known to end.
  std::optional<ProbeKey> NextProbe() const;
  void Sent(ProbeKey probe, Time when);
  // The send itself failed with errno error; the trace ends at this hop.
  void SendFailed(ProbeKey probe, int error);
  // False when the answer is not for a probe still waiting (late, repeated or unknown).
  bool Answered(ProbeKey probe, const Answer& answer);
  // Every waiting probe whose wait has run out by now becomes a star.
  void Expire(Time now);
  // When the next waiting probe runs out; empty when none waits.
  std::optional<Time> NextDeadline() const;
  // The pieces that have become printable since the last call, in output order.
  std::vector<Piece> TakePieces();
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
  void EndAt(int hop);
  bool HopDone(int hop) const;

  ScheduleSettings settings_;
  std::vector<Probe> probes_;
  // For each hop, the longest round trip answered at that hop or any later one.
  std::vector<std::optional<Duration>> evidence_;
  int lastHop_;  // no probe beyond this hop is sent or printed
  int nextSerial_ = 0;
  int waiting_ = 0;
  int printHop_ = 1;
  int printIndex_ = 0;
  bool hopStarted_ = false;
  bool finished_ = false;
  bool sendFailed_ = false;
};

}  // namespace tracert
