// Probes with a time to live and the answers that name them, without root or admin rights: the
// prober that the Linux tracert and the watch of a route share, and the addresses it speaks of.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class Family { kIpv4, kIpv6 };

struct Address {
  Family family = Family::kIpv4;
  std::array<std::uint8_t, 16> bytes{};  // network byte order; an IPv4 address fills the first 4

  static Address Ipv4(std::uint32_t hostOrder) {
    Address address;
    for (std::size_t i = 0; i < 4; ++i) {
      address.bytes[i] = static_cast<std::uint8_t>(hostOrder >> (24 - 8 * i));
    }
    return address;
  }
  bool operator==(const Address&) const = default;
};

// The dotted form of an IPv4 address; the shortest lower-case form of an IPv6 one, with "::"
// for the longest run of two or more zero groups (the first of equal runs), and the last 32 bits
// dotted for an IPv4-mapped or IPv4-compatible address: on every system the text the C library
// gives on Linux.
std::string AddressText(const Address& address);

// A numeric address as typed: four dotted decimal numbers, or IPv6 text; empty for anything
// else, names and shorthand such as "127.1" included.
std::optional<Address> ParseAddressLiteral(std::string_view text);

enum class Families { kAny, kIpv4Only, kIpv6Only };

inline bool Allows(Families families, Family family) {
  return families == Families::kAny ||
         (families == Families::kIpv4Only) == (family == Family::kIpv4);
}

// The address of a host name (UTF-8) or of an address typed as such, of a family that families
// allows; a name with several addresses gives the first in the system's order. Empty when it
// cannot be resolved.
std::optional<Address> ResolveHost(std::string_view host, Families families);

// The host's name by reverse lookup, or empty when it has none.
std::string ReverseName(const Address& address);

using ProbeClock = std::chrono::steady_clock;
using ProbeTime = ProbeClock::time_point;

enum class AnswerKind {
  kTransit,  // time exceeded: a router on the way
  kArrived,  // the target itself answered
  kNetUnreachable,
  kHostUnreachable,
  kProtocolUnreachable,
};

struct Answer {
  AnswerKind kind = AnswerKind::kTransit;
  Address address;     // who answered
  ProbeTime received;  // when the reply came in, as close to the wire as the system tells
};

// Serial numbers travel in the probes (a UDP port, an echo sequence number, a request's
// context) and lie in [0, kProbeSerialLimit).
inline constexpr int kProbeSerialLimit = 32000;

// The text of an error number that Open or Send returned, in English.
std::string ProbeErrorText(int error);

class Prober {
 public:
  // Receives (serial, answer) for every reply that names one of our probes.
  using Sink = std::function<void(int serial, const Answer& answer)>;

  // Opens what the probes to target's family need; on failure returns null and sets error.
  static std::unique_ptr<Prober> Open(const Address& target, int* error);
  ~Prober();
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;

  // Sends the probe numbered serial with the given time to live (hop limit). Returns 0 or the
  // error number of the failed send. Replies that must be read before the send can go out are
  // kept for the next Wait.
  int Send(int serial, int timeToLive);

  // Waits until a reply is waiting, until passes or Wake is called, then hands every waiting
  // reply to sink (kept ones first, in the order they came). Returns how many it handed.
  int Wait(ProbeTime until, const Sink& sink);

  // Makes a Wait running on another thread, or the next one, return at once. Safe from any
  // thread while the prober lives.
  void Wake();

  struct System;  // the system's sockets or handles, in platform/<system>/prober.cpp

 private:
  explicit Prober(std::unique_ptr<System> system);
  std::unique_ptr<System> system_;
};

}  // namespace platform
