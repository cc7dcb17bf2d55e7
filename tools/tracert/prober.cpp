// Probe sockets for tracert: no raw socket, no capability, no setuid bit.
#include "tools/tracert/prober.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tracert {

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

// Kernel receive stamps are wall-clock times; the schedule runs on the steady clock.
Time ToSteady(const timespec& stamp) {
  timespec wallNow{};
  ::clock_gettime(CLOCK_REALTIME, &wallNow);
  const Time steadyNow = Clock::now();
  const Duration age = std::chrono::seconds(wallNow.tv_sec - stamp.tv_sec) +
                       std::chrono::nanoseconds(wallNow.tv_nsec - stamp.tv_nsec);
  if (age < Duration(0) || age > std::chrono::hours(1)) return steadyNow;
  return steadyNow - age;
}

std::uint16_t PortOf(const sockaddr_storage& where) {
  if (where.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&where)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&where)->sin_port);
}

}  // namespace

Prober::Prober(int socket, Mode mode, const Address& target)
    : socket_(socket), mode_(mode), target_(target) {
  // The kernel takes the unspecified address for this host in UDP and in IPv4 echo probes, but
  // refuses it in IPv6 echo probes; both kinds of probe must trace the same, so it goes to the
  // loopback address as the kernel would send it.
  if (target_.family == Family::kIpv6 && target_ == Address{Family::kIpv6, {}}) {
    target_.bytes[15] = 1;
  }
}

Prober::~Prober() { ::close(socket_); }

std::unique_ptr<Prober> Prober::Open(const Address& target, int* error) {
  const FamilyCalls& calls = CallsFor(target);
  Mode mode = Mode::kIcmpEcho;
  int fd = ::socket(calls.domain, SOCK_DGRAM | SOCK_CLOEXEC, calls.icmpProtocol);
  if (fd < 0) {
    // Refused unless net.ipv4.ping_group_range (it governs IPv6 too) holds one of our groups.
    mode = Mode::kUdp;
    fd = ::socket(calls.domain, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  }
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  const int on = 1;
  if (::setsockopt(fd, calls.level, calls.receiveError, &on, sizeof on) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
    *error = errno;
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Prober>(new Prober(fd, mode, target));
}

int Prober::Send(int serial, int timeToLive, const Sink& sink) {
  const FamilyCalls& calls = CallsFor(target_);
  ReceiveWaiting(sink);
  if (::setsockopt(socket_, calls.level, calls.hopCount, &timeToLive, sizeof timeToLive) != 0) {
    return errno;
  }

  std::uint16_t port = 0;
  unsigned char packet[kEchoHeaderSize + kPayloadSize] = {};
  std::size_t size = kPayloadSize;
  unsigned char* data = packet;
  if (mode_ == Mode::kIcmpEcho) {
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
  const socklen_t toSize = ToSocketAddress(target_, port, &to);
  for (int attempt = 0;; ++attempt) {
    if (::sendto(socket_, data, size, 0, reinterpret_cast<sockaddr*>(&to), toSize) >= 0) {
      return 0;
    }
    const int error = errno;
    if (error == EINTR) continue;
    // An error that arrived after the drain above fails this send once; read it and retry.
    if (attempt == 0 && ReceiveWaiting(sink) > 0) continue;
    return error;
  }
}

int Prober::ReceiveWaiting(const Sink& sink) {
  int count = 0;
  for (bool any = true; any;) {
    any = false;
    while (ReceiveOne(true, sink)) any = true, ++count;
    while (ReceiveOne(false, sink)) any = true, ++count;
  }
  return count;
}

AnswerKind Prober::KindOfError(int type, int code) const {
  // A UDP probe that reaches the target is refused with "port unreachable"; to an echo probe
  // the same answer means the host did not take it.
  const AnswerKind portRefused = mode_ == Mode::kUdp ? AnswerKind::kArrived
                                                     : AnswerKind::kHostUnreachable;
  if (target_.family == Family::kIpv6) {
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

bool Prober::ReceiveOne(bool errorQueue, const Sink& sink) {
  const FamilyCalls& calls = CallsFor(target_);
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
      ::recvmsg(socket_, &message, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
  if (size < 0) return errno == EINTR;

  Answer answer;
  answer.received = Clock::now();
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
    if (mode_ == Mode::kUdp) {
      serial = PortOf(from) - kFirstUdpPort;
    } else if (static_cast<std::size_t>(size) >= kEchoHeaderSize) {
      // The quoted part of our echo request, from its ICMP header on.
      serial = EchoSequence(data);
    }
  } else {
    if (mode_ != Mode::kIcmpEcho || static_cast<std::size_t>(size) < kEchoHeaderSize) return true;
    if (data[0] != calls.echoReply) return true;
    const auto replier = FromSocketAddress(reinterpret_cast<const sockaddr*>(&from));
    if (!replier) return true;
    answer.kind = AnswerKind::kArrived;
    answer.address = *replier;
    serial = EchoSequence(data);
  }
  if (serial >= 0) sink(serial, answer);
  return true;
}

}  // namespace tracert
