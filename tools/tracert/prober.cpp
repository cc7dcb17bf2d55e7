// Probe sockets for tracert: no raw socket, no capability, no setuid bit.
#include "tools/tracert/prober.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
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

int OpenSocket(int protocol) { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, protocol); }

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

AnswerKind KindOfUnreachable(int code, Prober::Mode mode) {
  switch (code) {
    case ICMP_PORT_UNREACH:
      return mode == Prober::Mode::kUdp ? AnswerKind::kArrived : AnswerKind::kHostUnreachable;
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

}  // namespace

Prober::Prober(int socket, Mode mode, std::uint32_t target)
    : socket_(socket), mode_(mode), target_(target) {}

Prober::~Prober() { ::close(socket_); }

std::unique_ptr<Prober> Prober::Open(std::uint32_t target, int* error) {
  Mode mode = Mode::kIcmpEcho;
  int fd = OpenSocket(IPPROTO_ICMP);
  if (fd < 0) {
    // Refused unless net.ipv4.ping_group_range holds one of our groups.
    mode = Mode::kUdp;
    fd = OpenSocket(IPPROTO_UDP);
  }
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  const int on = 1;
  if (::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
    *error = errno;
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Prober>(new Prober(fd, mode, target));
}

int Prober::Send(int serial, int timeToLive, const Sink& sink) {
  ReceiveWaiting(sink);
  if (::setsockopt(socket_, SOL_IP, IP_TTL, &timeToLive, sizeof timeToLive) != 0) return errno;

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(target_);
  unsigned char packet[sizeof(icmphdr) + kPayloadSize] = {};
  std::size_t size = kPayloadSize;
  unsigned char* data = packet;
  if (mode_ == Mode::kIcmpEcho) {
    // The kernel fills in the identifier and the checksum of a datagram ICMP socket.
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.un.echo.sequence = htons(static_cast<std::uint16_t>(serial));
    std::memcpy(packet, &header, sizeof header);
    size += sizeof header;
  } else {
    to.sin_port = htons(static_cast<std::uint16_t>(kFirstUdpPort + serial));
    data = packet + sizeof(icmphdr);
  }
  for (int attempt = 0;; ++attempt) {
    if (::sendto(socket_, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) {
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

bool Prober::ReceiveOne(bool errorQueue, const Sink& sink) {
  unsigned char data[512];
  alignas(cmsghdr) unsigned char control[512];
  sockaddr_in from{};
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
    } else if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) {
      failure = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    }
  }

  int serial = -1;
  if (errorQueue) {
    // Only errors that a host on the way sent about a probe to our target.
    if (failure == nullptr || failure->ee_origin != SO_EE_ORIGIN_ICMP) return true;
    if (ntohl(from.sin_addr.s_addr) != target_) return true;
    sockaddr_in offender{};
    std::memcpy(&offender, SO_EE_OFFENDER(failure), sizeof offender);
    answer.address = ntohl(offender.sin_addr.s_addr);
    if (failure->ee_type == ICMP_DEST_UNREACH) {
      answer.kind = KindOfUnreachable(failure->ee_code, mode_);
    } else {
      answer.kind = AnswerKind::kTransit;
    }
    if (mode_ == Mode::kUdp) {
      serial = ntohs(from.sin_port) - kFirstUdpPort;
    } else if (static_cast<std::size_t>(size) >= sizeof(icmphdr)) {
      // The quoted part of our echo request, from its ICMP header on.
      icmphdr sent{};
      std::memcpy(&sent, data, sizeof sent);
      serial = ntohs(sent.un.echo.sequence);
    }
  } else {
    if (mode_ != Mode::kIcmpEcho || static_cast<std::size_t>(size) < sizeof(icmphdr)) return true;
    icmphdr reply{};
    std::memcpy(&reply, data, sizeof reply);
    if (reply.type != ICMP_ECHOREPLY) return true;
    answer.kind = AnswerKind::kArrived;
    answer.address = ntohl(from.sin_addr.s_addr);
    serial = ntohs(reply.un.echo.sequence);
  }
  if (serial >= 0) sink(serial, answer);
  return true;
}

}  // namespace tracert
