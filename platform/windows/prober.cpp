// Probes on Windows through the ICMP helper functions, which need no administrator's rights: an
// echo request with a time to live, answered by the target or by the router where it ran out.
#include "platform/prober.h"

// winsock2.h before windows.h, and both before the ICMP helper's headers, which use their types.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

// After the system's socket headers, which it stands on.
#include "platform/socket_address.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr WORD kPayloadSize = 32;
// As long as the longest wait of a watch and then some: the caller counts a probe lost on its
// own clock, and a reply that comes later is handed over all the same and ignored there.
constexpr DWORD kEchoTimeoutMilliseconds = 5000;
// A reply, the echoed data, the eight bytes of an ICMP error and the status block that an
// asynchronous call keeps in the buffer, with room to spare.
constexpr DWORD kReplyBufferSize = 512;
// How long closing waits for the system to give back the buffers of probes still out.
constexpr DWORD kCloseWaitMilliseconds = 1000;
// A wait takes at most this many handles: the wake event and the oldest probes' events. With
// more probes out than that, it looks again after a short slice for the newer ones.
constexpr std::size_t kWaitHandles = MAXIMUM_WAIT_OBJECTS;
constexpr DWORD kCrowdedSliceMilliseconds = 10;

// The IPv6 reply, which mingw's headers leave out. The system packs its address part into 26
// bytes and puts the status on the next four-byte boundary.
#pragma pack(push, 1)
struct Ipv6AddressEx {
  USHORT port;
  ULONG flowInfo;
  USHORT address[8];
  ULONG scopeId;
};
#pragma pack(pop)
struct Icmp6EchoReply {
  Ipv6AddressEx address;
  ULONG status;
  unsigned int roundTripTime;
};
static_assert(sizeof(Ipv6AddressEx) == 26);
static_assert(offsetof(Icmp6EchoReply, status) == 28);

// The kind of answer a reply's status tells of; none for a probe that timed out or failed.
std::optional<AnswerKind> KindOf(ULONG status) {
  switch (status) {
    case IP_SUCCESS: return AnswerKind::kArrived;
    case IP_TTL_EXPIRED_TRANSIT:  // and IPv6's IP_HOP_LIMIT_EXCEEDED, the same number
    case IP_TIME_EXCEEDED: return AnswerKind::kTransit;
    case IP_DEST_NET_UNREACHABLE: return AnswerKind::kNetUnreachable;
    case IP_DEST_PROT_UNREACHABLE: return AnswerKind::kProtocolUnreachable;
    case IP_DEST_HOST_UNREACHABLE:
    case IP_DEST_PORT_UNREACHABLE:
    case IP_DEST_UNREACHABLE: return AnswerKind::kHostUnreachable;
    default: return std::nullopt;
  }
}

void StartWinsock() {
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

sockaddr_in6 ToSocketAddress6(const Address& address) {
  sockaddr_in6 where{};
  where.sin6_family = AF_INET6;
  std::memcpy(&where.sin6_addr, address.bytes.data(), 16);
  return where;
}

}  // namespace

// One probe out: the system writes its reply into the buffer, then sets the event.
struct ProbeOut {
  int serial = 0;
  HANDLE event = nullptr;
  ProbeTime sent;
  std::vector<unsigned char> reply;
};

struct Prober::System {
  HANDLE icmp = INVALID_HANDLE_VALUE;
  Address target;
  HANDLE wake = nullptr;
  std::vector<ProbeOut> out;  // oldest first
  // Events of probes done, kept for the next ones: making one costs a call to the system that
  // would fall between the caller's clock and the send, and count as round trip.
  std::vector<HANDLE> spare;

  ~System();
  // The answer in a probe's reply buffer, once its event is set; none for a probe that was lost.
  std::optional<Answer> AnswerOf(ProbeOut& probe) const;
  // Hands the answers of the probes whose events are set to sink and forgets those probes.
  int HandFinished(const Sink& sink);
};

Prober::System::~System() {
  if (icmp != INVALID_HANDLE_VALUE) IcmpCloseHandle(icmp);
  // Closing the handle ends the requests still out; each buffer is freed only once its event
  // says the system is done with it. One the system still holds after the wait is left to it.
  const ProbeTime until = ProbeClock::now() + std::chrono::milliseconds(kCloseWaitMilliseconds);
  for (ProbeOut& probe : out) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - ProbeClock::now());
    const DWORD wait = static_cast<DWORD>(std::max<long long>(0, left.count()));
    if (WaitForSingleObject(probe.event, wait) == WAIT_OBJECT_0) {
      CloseHandle(probe.event);
    } else {
      new std::vector<unsigned char>(std::move(probe.reply));
    }
  }
  for (HANDLE event : spare) CloseHandle(event);
  if (wake != nullptr) CloseHandle(wake);
}

std::optional<Answer> Prober::System::AnswerOf(ProbeOut& probe) const {
  // The buffer was filled with ones before the send: a status the system did not write reads as
  // no status at all, never as a success.
  ULONG status = 0;
  ULONG roundTrip = 0;
  Answer answer;
  if (target.family == Family::kIpv6) {
    const DWORD count = Icmp6ParseReplies(probe.reply.data(), kReplyBufferSize);
    Icmp6EchoReply reply{};
    std::memcpy(&reply, probe.reply.data(), sizeof reply);
    status = reply.status;
    roundTrip = reply.roundTripTime;
    if (count == 0 && status == IP_SUCCESS) return std::nullopt;
    answer.address.family = Family::kIpv6;
    std::memcpy(answer.address.bytes.data(), reply.address.address, 16);
  } else {
    // Some systems count no reply in a time-exceeded answer, yet fill in its status and address.
    const DWORD count = IcmpParseReplies(probe.reply.data(), kReplyBufferSize);
    ICMP_ECHO_REPLY reply{};
    std::memcpy(&reply, probe.reply.data(), sizeof reply);
    status = reply.Status;
    roundTrip = reply.RoundTripTime;
    if (count == 0 && status == IP_SUCCESS) return std::nullopt;
    std::memcpy(answer.address.bytes.data(), &reply.Address, 4);
  }
  const std::optional<AnswerKind> kind = KindOf(status);
  if (!kind) return std::nullopt;
  answer.kind = *kind;
  // The system's own round trip, in whole milliseconds: the time this wait took to look is no
  // part of it.
  answer.received = probe.sent + std::chrono::milliseconds(roundTrip);
  return answer;
}

int Prober::System::HandFinished(const Sink& sink) {
  std::vector<std::pair<int, Answer>> answers;
  for (auto probe = out.begin(); probe != out.end();) {
    if (WaitForSingleObject(probe->event, 0) != WAIT_OBJECT_0) {
      ++probe;
      continue;
    }
    if (const std::optional<Answer> answer = AnswerOf(*probe)) {
      answers.emplace_back(probe->serial, *answer);
    }
    ResetEvent(probe->event);
    spare.push_back(probe->event);
    probe = out.erase(probe);
  }
  // Handed over once the list is whole again: the sink may send.
  for (const auto& [serial, answer] : answers) sink(serial, answer);
  return static_cast<int>(answers.size());
}

std::optional<Address> ResolveHost(std::string_view host, Families families) {
  StartWinsock();
  return sockets::ResolveHostName(host, families);
}

std::string ReverseName(const Address& address) {
  StartWinsock();
  return sockets::ReverseLookUp(address);
}

std::string ProbeErrorText(int error) {
  char* message = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text;
  if (length > 0 && message != nullptr) text.assign(message, length);
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "Error " + std::to_string(error) + ".";
  return text;
}

Prober::Prober(std::unique_ptr<System> system) : system_(std::move(system)) {}
Prober::~Prober() = default;

std::unique_ptr<Prober> Prober::Open(const Address& target, int* error) {
  auto system = std::make_unique<System>();
  system->target = target;
  // IPv6 has functions of its own; wine 8 has none of them and fails here, with error 120.
  system->icmp = target.family == Family::kIpv6 ? Icmp6CreateFile() : IcmpCreateFile();
  if (system->icmp == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    if (*error == 0) *error = ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  system->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (system->wake == nullptr) {
    *error = static_cast<int>(GetLastError());
    return nullptr;
  }
  return std::unique_ptr<Prober>(new Prober(std::move(system)));
}

int Prober::Send(int serial, int timeToLive) {
  System& s = *system_;
  ProbeOut probe;
  probe.serial = serial;
  // Manual reset: the event stays set until the reply is read, however often it is looked at.
  if (!s.spare.empty()) {
    probe.event = s.spare.back();
    s.spare.pop_back();
  } else {
    probe.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  if (probe.event == nullptr) return static_cast<int>(GetLastError());
  probe.reply.assign(kReplyBufferSize, 0xFF);
  unsigned char payload[kPayloadSize] = {};
  IP_OPTION_INFORMATION options{};
  options.Ttl = static_cast<UCHAR>(std::clamp(timeToLive, 1, 255));
  probe.sent = ProbeClock::now();
  DWORD result = 0;
  if (s.target.family == Family::kIpv6) {
    sockaddr_in6 source{};
    source.sin6_family = AF_INET6;
    sockaddr_in6 destination = ToSocketAddress6(s.target);
    result = Icmp6SendEcho2(s.icmp, probe.event, nullptr, nullptr, &source, &destination,
                            payload, kPayloadSize, &options, probe.reply.data(), kReplyBufferSize,
                            kEchoTimeoutMilliseconds);
  } else {
    IPAddr destination = 0;
    std::memcpy(&destination, s.target.bytes.data(), 4);
    result = IcmpSendEcho2(s.icmp, probe.event, nullptr, nullptr, destination, payload,
                           kPayloadSize, &options, probe.reply.data(), kReplyBufferSize,
                           kEchoTimeoutMilliseconds);
  }
  if (result == 0) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      s.spare.push_back(probe.event);
      return static_cast<int>(error);
    }
  } else {
    // Answered before the call returned: the reply is read as any other.
    SetEvent(probe.event);
  }
  s.out.push_back(std::move(probe));
  return 0;
}

int Prober::Wait(ProbeTime until, const Sink& sink) {
  System& s = *system_;
  if (const int handed = s.HandFinished(sink); handed > 0) return handed;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - ProbeClock::now());
    if (left.count() <= 0) return s.HandFinished(sink);
    DWORD wait = static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
    std::vector<HANDLE> handles{s.wake};
    for (const ProbeOut& probe : s.out) {
      if (handles.size() == kWaitHandles) {
        wait = std::min(wait, kCrowdedSliceMilliseconds);
        break;
      }
      handles.push_back(probe.event);
    }
    const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                                               FALSE, wait);
    if (woken == WAIT_OBJECT_0) return s.HandFinished(sink);
    if (const int handed = s.HandFinished(sink); handed > 0) return handed;
    // Only lost probes were done, or the slice ended with more probes out than one wait takes.
    if (woken == WAIT_FAILED) return 0;
  }
}

void Prober::Wake() { SetEvent(system_->wake); }

}  // namespace platform
