// Unprivileged probes over IPv4 or IPv6: ICMP echo through a datagram ICMP socket where the
// system lets this user's group have one, otherwise UDP to unlikely ports; ICMP errors come back
// on the socket's error queue either way. No raw socket, no capability, no setuid bit.
#include "platform/prober.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/posix/socket_address.h"

namespace platform {

using posix::FromSocketAddress;
using posix::ToSocketAddress;

enum class Mode { kIcmpEcho, kUdp };

struct Prober::System {
  int socket = -1;
  int wake = -1;  // an eventfd that Wake makes readable
  Mode mode = Mode::kUdp;
  Address target;
  // Replies read to let a send go out, for the next Wait.
  std::vector<std::pair<int, Answer>> kept;

  ~System() {
    if (socket >= 0) ::close(socket);
    if (wake >= 0) ::close(wake);
  }
  bool ReceiveOne(bool errorQueue);
  int ReceiveWaiting();
  AnswerKind KindOfError(int type, int code) const;
};

namespace {

// Far above the ports services listen on, and what other tracers use, so the target answers
// "port unreachable" when a probe arrives.
constexpr int kFirstUdpPort = 33434;
constexpr std::size_t kPayloadSize = 32;
// The echo header is the same eight bytes in ICMP and ICMPv6: type, code, checksum,
// identifier, sequence number.
constexpr std::size_t kEchoHeaderSize = 8;

// The socket calls that differ between the two families.
struct FamilyCalls {
  int domain;
  int icmpProtocol;
  int level;         // of the error-queue and hop-count options
  int receiveError;  // turns the error queue on; also the type of its messages
  int hopCount;      // IP_TTL or IPV6_UNICAST_HOPS
  std::uint8_t errorOrigin;
  std::uint8_t echoRequest;
  std::uint8_t echoReply;
};

constexpr FamilyCalls kIpv4Calls{AF_INET,      IPPROTO_ICMP,         SOL_IP, IP_RECVERR,
                                 IP_TTL,       SO_EE_ORIGIN_ICMP,    ICMP_ECHO,
                                 ICMP_ECHOREPLY};
constexpr FamilyCalls kIpv6Calls{AF_INET6,          IPPROTO_ICMPV6,     SOL_IPV6,
                                 IPV6_RECVERR,      IPV6_UNICAST_HOPS,  SO_EE_ORIGIN_ICMP6,
                                 ICMP6_ECHO_REQUEST, ICMP6_ECHO_REPLY};

const FamilyCalls& CallsFor(const Address& address) {
  return address.family == Family::kIpv6 ? kIpv6Calls : kIpv4Calls;
}

std::uint16_t EchoSequence(const unsigned char* header) {
  return static_cast<std::uint16_t>(header[6] << 8 | header[7]);
}

// Kernel receive stamps are wall-clock times; the schedules run on the steady clock.
ProbeTime ToSteady(const timespec& stamp) {
  timespec wallNow{};
  ::clock_gettime(CLOCK_REALTIME, &wallNow);
  const ProbeTime steadyNow = ProbeClock::now();
  const std::chrono::nanoseconds age = std::chrono::seconds(wallNow.tv_sec - stamp.tv_sec) +
                                       std::chrono::nanoseconds(wallNow.tv_nsec - stamp.tv_nsec);
  if (age < std::chrono::nanoseconds(0) || age > std::chrono::hours(1)) return steadyNow;
  return steadyNow - age;
}

std::uint16_t PortOf(const sockaddr_storage& where) {
  if (where.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&where)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&where)->sin_port);
}

}  // namespace

std::string ProbeErrorText(int error) { return std::strerror(error); }

Prober::Prober(std::unique_ptr<System> system) : system_(std::move(system)) {}

Prober::~Prober() = default;

std::unique_ptr<Prober> Prober::Open(const Address& target, int* error) {
  const FamilyCalls& calls = CallsFor(target);
  auto system = std::make_unique<System>();
  system->target = target;
  // The kernel takes the unspecified address for this host in UDP and in IPv4 echo probes, but
  // refuses it in IPv6 echo probes; both kinds of probe must trace the same, so it goes to the
  // loopback address as the kernel would send it.
  if (target.family == Family::kIpv6 && target == Address{Family::kIpv6, {}}) {
    system->target.bytes[15] = 1;
  }
  system->mode = Mode::kIcmpEcho;
  system->socket = ::socket(calls.domain, SOCK_DGRAM | SOCK_CLOEXEC, calls.icmpProtocol);
  if (system->socket < 0) {
    // Refused unless net.ipv4.ping_group_range (it governs IPv6 too) holds one of our groups.
    system->mode = Mode::kUdp;
    system->socket = ::socket(calls.domain, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  }
  if (system->socket < 0) {
    *error = errno;
    return nullptr;
  }
  const int on = 1;
  if (::setsockopt(system->socket, calls.level, calls.receiveError, &on, sizeof on) != 0 ||
      ::setsockopt(system->socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
    *error = errno;
    return nullptr;
  }
  system->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (system->wake < 0) {
    *error = errno;
    return nullptr;
  }
  return std::unique_ptr<Prober>(new Prober(std::move(system)));
}

int Prober::Send(int serial, int timeToLive) {
  System& s = *system_;
  const FamilyCalls& calls = CallsFor(s.target);
  // A pending error on the socket would fail the send.
  s.ReceiveWaiting();
  if (::setsockopt(s.socket, calls.level, calls.hopCount, &timeToLive, sizeof timeToLive) != 0) {
    return errno;
  }

  std::uint16_t port = 0;
  unsigned char packet[kEchoHeaderSize + kPayloadSize] = {};
  std::size_t size = kPayloadSize;
  unsigned char* data = packet;
  if (s.mode == Mode::kIcmpEcho) {
    // The kernel fills in the identifier and the checksum of a datagram ICMP socket.
    packet[0] = calls.echoRequest;
    packet[6] = static_cast<unsigned char>(serial >> 8);
    packet[7] = static_cast<unsigned char>(serial);
    size += kEchoHeaderSize;
  } else {
    port = static_cast<std::uint16_t>(kFirstUdpPort + serial);
    data = packet + kEchoHeaderSize;
  }
  sockaddr_storage to{};
  const socklen_t toSize = ToSocketAddress(s.target, port, &to);
  for (int attempt = 0;; ++attempt) {
    if (::sendto(s.socket, data, size, 0, reinterpret_cast<sockaddr*>(&to), toSize) >= 0) {
      return 0;
    }
    const int error = errno;
    if (error == EINTR) continue;
    // An error that arrived after the drain above fails this send once; read it and retry.
    if (attempt == 0 && s.ReceiveWaiting() > 0) continue;
    return error;
  }
}

int Prober::Wait(ProbeTime until, const Sink& sink) {
  System& s = *system_;
  if (s.kept.empty()) {
    const auto left = std::max(std::chrono::nanoseconds(0), until - ProbeClock::now());
    const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                           static_cast<long>(left.count() % 1000000000)};
    pollfd ready[2] = {{s.socket, POLLIN | POLLERR, 0}, {s.wake, POLLIN, 0}};
    ::ppoll(ready, 2, &timeout, nullptr);
    if (ready[1].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t read = ::read(s.wake, &count, sizeof count);
    }
  }
  s.ReceiveWaiting();
  // Moved out first: the sink may send, which keeps the replies it reads in s.kept.
  std::vector<std::pair<int, Answer>> taken;
  taken.swap(s.kept);
  for (const auto& [serial, answer] : taken) sink(serial, answer);
  return static_cast<int>(taken.size());
}

void Prober::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(system_->wake, &one, sizeof one);
}

int Prober::System::ReceiveWaiting() {
  int count = 0;
  for (bool any = true; any;) {
    any = false;
    while (ReceiveOne(true)) any = true, ++count;
    while (ReceiveOne(false)) any = true, ++count;
  }
  return count;
}

AnswerKind Prober::System::KindOfError(int type, int code) const {
  // A UDP probe that reaches the target is refused with "port unreachable"; to an echo probe
  // the same answer means the host did not take it.
  const AnswerKind portRefused = mode == Mode::kUdp ? AnswerKind::kArrived
                                                     : AnswerKind::kHostUnreachable;
  if (target.family == Family::kIpv6) {
    if (type != ICMP6_DST_UNREACH) return AnswerKind::kTransit;
    switch (code) {
      case ICMP6_DST_UNREACH_NOPORT:
        return portRefused;
      case ICMP6_DST_UNREACH_NOROUTE:
        return AnswerKind::kNetUnreachable;
      default:
        return AnswerKind::kHostUnreachable;
    }
  }
  if (type != ICMP_DEST_UNREACH) return AnswerKind::kTransit;
  switch (code) {
    case ICMP_PORT_UNREACH:
      return portRefused;
    case ICMP_NET_UNREACH:
    case ICMP_NET_UNKNOWN:
    case ICMP_NET_ANO:
    case ICMP_NET_UNR_TOS:
      return AnswerKind::kNetUnreachable;
    case ICMP_PROT_UNREACH:
      return AnswerKind::kProtocolUnreachable;
    default:
      return AnswerKind::kHostUnreachable;
  }
}

bool Prober::System::ReceiveOne(bool errorQueue) {
  const FamilyCalls& calls = CallsFor(target);
  unsigned char data[512];
  alignas(cmsghdr) unsigned char control[512];
  sockaddr_storage from{};
  iovec io{data, sizeof data};
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t size =
      ::recvmsg(socket, &message, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
  if (size < 0) return errno == EINTR;

  Answer answer;
  answer.received = ProbeClock::now();
  const sock_extended_err* failure = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      answer.received = ToSteady(stamp);
    } else if (c->cmsg_level == calls.level && c->cmsg_type == calls.receiveError) {
      failure = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    }
  }

  int serial = -1;
  if (errorQueue) {
    // The queue holds errors about this socket's own probes only, and every probe goes to the
    // target, so the destination they name needs no check: for the unspecified address the
    // probes reach the host itself and the errors name its loopback address instead.
    if (failure == nullptr || failure->ee_origin != calls.errorOrigin) return true;
    const auto offender = FromSocketAddress(SO_EE_OFFENDER(failure));
    if (!offender) return true;
    answer.address = *offender;
    answer.kind = KindOfError(failure->ee_type, failure->ee_code);
    if (mode == Mode::kUdp) {
      serial = PortOf(from) - kFirstUdpPort;
    } else if (static_cast<std::size_t>(size) >= kEchoHeaderSize) {
      // The quoted part of our echo request, from its ICMP header on.
      serial = EchoSequence(data);
    }
  } else {
    if (mode != Mode::kIcmpEcho || static_cast<std::size_t>(size) < kEchoHeaderSize) return true;
    if (data[0] != calls.echoReply) return true;
    const auto replier = FromSocketAddress(reinterpret_cast<const sockaddr*>(&from));
    if (!replier) return true;
    answer.kind = AnswerKind::kArrived;
    answer.address = *replier;
    serial = EchoSequence(data);
  }
  if (serial >= 0) kept.emplace_back(serial, answer);
  return true;
}

}  // namespace platform
