// tracert: traces the route to an IPv4 or IPv6 host and writes it the way the Windows command does.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prober.h"
#include "tools/tracert/format.h"
#include "tools/tracert/options.h"
#include "tools/tracert/schedule.h"

namespace {

using namespace tracert;

// Unbuffered on purpose: whoever reads the pipe sees every piece the moment it is known.
void Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);  // nobody reads any more
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

using platform::ReverseName;

// What the header names: the target's address and, for the two-line form, the name given.
struct Target {
  Address address;
  std::string name;
};

// The target's address, and the name the header shows before it (empty for the one-line header
// of an address typed as such). Empty when the name cannot be resolved to an address of a family
// that the options allow; a name with several addresses takes the first in the system's order.
std::optional<Target> ResolveTarget(const Options& options) {
  const platform::Families families =
      options.families == AddressFamilies::kIpv4Only   ? platform::Families::kIpv4Only
      : options.families == AddressFamilies::kIpv6Only ? platform::Families::kIpv6Only
                                                        : platform::Families::kAny;
  const auto address = platform::ResolveHost(options.target, families);
  if (!address) return std::nullopt;
  Target target;
  target.address = *address;
  if (!platform::ParseAddressLiteral(options.target)) {
    target.name = options.target;
  } else if (options.resolveNames) {
    target.name = ReverseName(*address);
  }
  return target;
}

std::string PieceText(const Piece& piece, const Target& target, const Options& options) {
  switch (piece.kind) {
    case Piece::Kind::kHeader:
      return HeaderText(target.name, AddressText(target.address), options.maximumHops);
    case Piece::Kind::kHopNumber:
      return HopNumberText(piece.hop);
    case Piece::Kind::kProbe:
      return ProbeText(piece.roundTrip);
    case Piece::Kind::kHost:
    case Piece::Kind::kReport: {
      if (!piece.address) return TimedOutText();
      const std::string name = options.resolveNames ? ReverseName(*piece.address) : std::string();
      const std::string address = AddressText(*piece.address);
      if (piece.kind == Piece::Kind::kHost) return HostText(name, address);
      return ReportText(name, address, piece.unreachable);
    }
    case Piece::Kind::kTransmitError:
      return TransmitErrorText(platform::ProbeErrorText(piece.sendError));
    case Piece::Kind::kComplete:
      return CompleteText();
  }
  return {};
}

// The first batch, the header with everything known by then, goes out in one write so that the
// reader's first read holds all of it; after that each piece is written the moment it is known.
void Print(const std::vector<Piece>& pieces, const Target& target, const Options& options) {
  const bool whole = !pieces.empty() && pieces.front().kind == Piece::Kind::kHeader;
  std::string batch;
  for (const Piece& piece : pieces) {
    if (whole) {
      batch += PieceText(piece, target, options);
    } else {
      Write(PieceText(piece, target, options));
    }
  }
  Write(batch);
}

int Trace(const Options& options) {
  const auto resolved = ResolveTarget(options);
  if (!resolved) {
    Write(UnresolvableText(options.target));
    return 1;
  }
  const Target& target = *resolved;
  int error = 0;
  const auto prober = platform::Prober::Open(target.address, &error);
  if (!prober) {
    Write("Unable to open a socket for probes: " + platform::ProbeErrorText(error) + "." +
          std::string(kLineEnd));
    return 1;
  }

  ScheduleSettings settings;
  settings.maximumHops = options.maximumHops;
  settings.longestWait = std::chrono::milliseconds(options.timeoutMs);
  Schedule schedule(settings);
  const platform::Prober::Sink sink = [&schedule](int serial, const Answer& answer) {
    if (const auto probe = schedule.ProbeFromSerial(serial)) schedule.Answered(*probe, answer);
  };

  for (;;) {
    while (const auto probe = schedule.NextProbe(Clock::now())) {
      const int failure = prober->Send(schedule.Serial(*probe), probe->hop);
      if (failure != 0) {
        schedule.SendFailed(*probe, failure);
      } else {
        schedule.Sent(*probe, Clock::now());
      }
    }
    Print(schedule.TakePieces(Clock::now()), target, options);
    if (schedule.Finished()) break;

    const auto wake = schedule.NextWake();
    if (!wake) break;  // nothing waits and nothing can be sent: cannot happen
    // Read before expiring: an answer that came in time counts even if we look at it late.
    prober->Wait(*wake, sink);
    schedule.Expire(Clock::now());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::kUsage:
      Write(UsageText());
      return 0;
    case ParsedCommandLine::Outcome::kVersion:
      Write("tracert (tracert-location) " TRACERT_LOCATION_VERSION "\n");
      return 0;
    case ParsedCommandLine::Outcome::kRefused:
      Write(parsed.message + std::string(kLineEnd));
      return 1;
    case ParsedCommandLine::Outcome::kTrace:
      break;
  }
  return Trace(parsed.options);
}
