// tracert: traces the route to an IPv4 host and writes it the way the Windows command does.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "tools/tracert/format.h"
#include "tools/tracert/options.h"
#include "tools/tracert/prober.h"
#include "tools/tracert/schedule.h"

namespace {

using namespace tracert;
using text::DottedAddress;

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

// The host's name by reverse lookup, or empty when it has none.
std::string ReverseName(std::uint32_t address) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(address);
  char name[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&where), sizeof where, name, sizeof name, nullptr,
                    0, NI_NAMEREQD) != 0) {
    return {};
  }
  return name;
}

// The target's address; name is set to what the header shows before the address (empty for
// the one-line header). False when the name cannot be resolved.
bool ResolveTarget(const Options& options, std::uint32_t* address, std::string* name) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, options.target.c_str(), &parsed) == 1) {
    *address = ntohl(parsed.s_addr);
    if (options.resolveNames) *name = ReverseName(*address);
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(options.target.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return false;
  }
  *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  *name = options.target;
  return true;
}

void Print(const std::vector<Piece>& pieces, bool resolveNames) {
  for (const Piece& piece : pieces) {
    switch (piece.kind) {
      case Piece::Kind::kHopNumber:
        Write(HopNumberText(piece.hop));
        break;
      case Piece::Kind::kProbe:
        Write(ProbeText(piece.roundTrip));
        break;
      case Piece::Kind::kHost:
        if (!piece.address) {
          Write(TimedOutText());
          break;
        }
        [[fallthrough]];
      case Piece::Kind::kReport: {
        const std::uint32_t address = piece.address.value_or(0);
        const std::string name = resolveNames ? ReverseName(address) : std::string();
        if (piece.kind == Piece::Kind::kHost) {
          Write(HostText(name, DottedAddress(address)));
        } else {
          Write(ReportText(name, DottedAddress(address), piece.unreachable));
        }
        break;
      }
      case Piece::Kind::kTransmitError:
        Write(TransmitErrorText(std::strerror(piece.sendError)));
        break;
      case Piece::Kind::kComplete:
        Write(CompleteText());
        break;
    }
  }
}

int Trace(const Options& options) {
  std::uint32_t target = 0;
  std::string name;
  if (!ResolveTarget(options, &target, &name)) {
    Write(UnresolvableText(options.target));
    return 1;
  }
  int error = 0;
  const auto prober = Prober::Open(target, &error);
  if (!prober) {
    Write("Unable to open a socket for probes: " + std::string(std::strerror(error)) + "." +
          std::string(kLineEnd));
    return 1;
  }
  Write(HeaderText(name, DottedAddress(target), options.maximumHops));

  ScheduleSettings settings;
  settings.maximumHops = options.maximumHops;
  settings.longestWait = std::chrono::milliseconds(options.timeoutMs);
  Schedule schedule(settings);
  const Prober::Sink sink = [&schedule](int serial, const Answer& answer) {
    if (const auto probe = schedule.ProbeFromSerial(serial)) schedule.Answered(*probe, answer);
  };

  while (!schedule.Finished()) {
    while (const auto probe = schedule.NextProbe()) {
      const int failure = prober->Send(schedule.Serial(*probe), probe->hop, sink);
      if (failure != 0) {
        schedule.SendFailed(*probe, failure);
      } else {
        schedule.Sent(*probe, Clock::now());
      }
    }
    Print(schedule.TakePieces(), options.resolveNames);
    if (schedule.Finished()) break;

    const auto deadline = schedule.NextDeadline();
    if (!deadline) break;  // nothing waits and nothing can be sent: cannot happen
    const Duration left = std::max(Duration(0), *deadline - Clock::now());
    const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                           static_cast<long>(left.count() % 1000000000)};
    pollfd ready{prober->descriptor(), POLLIN | POLLERR, 0};
    ::ppoll(&ready, 1, &timeout, nullptr);
    // Read before expiring: an answer that came in time counts even if we look at it late.
    prober->ReceiveWaiting(sink);
    schedule.Expire(Clock::now());
    Print(schedule.TakePieces(), options.resolveNames);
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
    case ParsedCommandLine::Outcome::kRefused:
      Write(parsed.message + std::string(kLineEnd));
      return 1;
    case ParsedCommandLine::Outcome::kTrace:
      break;
  }
  return Trace(parsed.options);
}
