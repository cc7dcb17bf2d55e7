// A lossy, slow link between two network namespaces for tests: packets cross between two TUN
// devices, each one dropped or delayed by a seeded draw, and every probe's fate is counted.
//
// Run it inside the near namespace (the one towards the prober):
//   lossy_relay --far-netns /run/netns/NS [--device NAME] [--far-device NAME] [--seed N]
//               [--loss-out PCT] [--delay-out MS] [--jitter-out MS]
//               [--loss-back PCT] [--delay-back MS] [--jitter-back MS]
//               [--summary FILE] [--log FILE]
// It makes the TUN device NAME (default "lossy") here and one in NS (named as --far-device says,
// else the same), prints "ready" on its standard output once both exist and closes it; the
// caller gives them addresses and brings them up. "out" is the direction from here to NS, "back" the other.
//
// The draws touch only what a prober sends (UDP, TCP, ICMP echo requests) on the way out and
// what answers it (ICMP errors, echo replies) on the way back; the rest (neighbour discovery,
// listener reports) crosses untouched, so that the same seed gives the same fate to the same
// sequence of probes however much else the kernel sends. Each answer is matched to its probe by
// the headers the answer quotes, so the summary says of each probe whether the relay dropped it,
// dropped its answer, passed both (with the sum of the two delays), or saw no answer.
//
// SIGTERM and SIGINT write the summary and end the relay; SIGUSR1 writes it and starts the
// counts again from nothing, so that one link can measure one prober after another (a probe in
// flight then is forgotten, and its answer crosses uncounted).
// The summary (written whole, then renamed into place) holds lines of fields split by spaces:
//   probes FAMILY PROTOCOL TTL SENT LOST_OUT LOST_BACK ANSWERED UNANSWERED MEAN_MS MIN_MS MAX_MS
//          STDEV_MS JITTER_MS
//   direction out|back PASSED DROPPED OTHER
// TTL is what the probe's header held when it reached the relay; the delays are of the answered
// probes, out and back together, as measured from the read of a packet to its write; STDEV_MS is
// their sample deviation, JITTER_MS the mean of the differences between consecutive ones, in the
// order the probes came (the first counting 0).

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

constexpr int kOut = 0;
constexpr int kBack = 1;
constexpr std::array<const char*, 2> kDirectionNames = {"out", "back"};
constexpr size_t kMaxPacket = 65536;

struct Shaping {
  double loss_pct = 0;
  double delay_ms = 0;
  double jitter_ms = 0;
};

struct Options {
  std::string far_netns;
  std::string device = "lossy";
  std::string far_device;  // empty: the same as device
  uint64_t seed = 1;
  std::array<Shaping, 2> shaping;
  std::string summary;
  std::string log;
};

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "lossy_relay: %s\n", message.c_str());
  std::exit(1);
}

[[noreturn]] void DieErrno(const std::string& what) {
  Die(what + ": " + std::strerror(errno));
}

double Number(std::string_view name, const char* text) {
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || value < 0)
    Die("bad value for " + std::string(name) + ": " + text);
  return value;
}

Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    if (i + 1 >= argc) Die("missing value after " + std::string(name));
    const char* value = argv[++i];
    if (name == "--far-netns") options.far_netns = value;
    else if (name == "--device") options.device = value;
    else if (name == "--far-device") options.far_device = value;
    else if (name == "--seed") options.seed = static_cast<uint64_t>(Number(name, value));
    else if (name == "--loss-out") options.shaping[kOut].loss_pct = Number(name, value);
    else if (name == "--delay-out") options.shaping[kOut].delay_ms = Number(name, value);
    else if (name == "--jitter-out") options.shaping[kOut].jitter_ms = Number(name, value);
    else if (name == "--loss-back") options.shaping[kBack].loss_pct = Number(name, value);
    else if (name == "--delay-back") options.shaping[kBack].delay_ms = Number(name, value);
    else if (name == "--jitter-back") options.shaping[kBack].jitter_ms = Number(name, value);
    else if (name == "--summary") options.summary = value;
    else if (name == "--log") options.log = value;
    else Die("unknown option " + std::string(name));
  }
  if (options.far_netns.empty()) Die("--far-netns is required");
  if (options.far_device.empty()) options.far_device = options.device;
  if (options.device.size() >= IFNAMSIZ || options.far_device.size() >= IFNAMSIZ)
    Die("device name too long");
  for (const Shaping& s : options.shaping) {
    if (s.loss_pct > 100) Die("a loss is a percentage, at most 100");
    if (s.jitter_ms > s.delay_ms) Die("the jitter may not exceed the delay");
  }
  return options;
}

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int OpenTun(const std::string& name) {
  int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) DieErrno("open /dev/net/tun");
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::memcpy(request.ifr_name, name.c_str(), name.size());
  if (ioctl(fd, TUNSETIFF, &request) < 0) DieErrno("TUNSETIFF " + name);
  return fd;
}

// What a packet is to the counts: a probe going out, an answer coming back (with the key of the
// probe it answers), or neither. The key holds the fields a probe and the quote of it in an
// answer share: addresses, protocol, ports or echo identifier and sequence, and the UDP checksum
// and IPv4 identification, which tell apart probes sent to the same port.
using Key = std::tuple<int, int, std::string, std::string, uint32_t, uint32_t, uint32_t>;

struct Probe {
  int family = 0;
  int protocol = 0;  // IPPROTO_UDP, IPPROTO_TCP, or IPPROTO_ICMP / IPPROTO_ICMPV6 for echo
  int ttl = 0;
  Key key;
};

enum class Kind { kProbe, kAnswer, kOther };

struct Reading {
  Kind kind = Kind::kOther;
  Probe probe;  // the probe itself, or the probe answered
};

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

struct Header {
  int family = 0;
  int protocol = 0;
  int ttl = 0;
  uint32_t ident = 0;
  std::string source, destination;
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
};

// The IP header of DATA (the last protocol of an IPv6 header chain is not looked for: the probes
// here carry no extension headers).
std::optional<Header> ReadHeader(const uint8_t* data, size_t size) {
  if (size < 1) return std::nullopt;
  Header h;
  int version = data[0] >> 4;
  if (version == 4 && size >= 20) {
    size_t length = size_t{data[0] & 0x0fu} * 4;
    if (length < 20 || length > size) return std::nullopt;
    h.family = 4;
    h.ttl = data[8];
    h.protocol = data[9];
    h.ident = Be16(data + 4);
    h.source.assign(reinterpret_cast<const char*>(data + 12), 4);
    h.destination.assign(reinterpret_cast<const char*>(data + 16), 4);
    h.payload = data + length;
    h.payload_size = size - length;
    return h;
  }
  if (version == 6 && size >= 40) {
    h.family = 6;
    h.protocol = data[6];
    h.ttl = data[7];
    h.source.assign(reinterpret_cast<const char*>(data + 8), 16);
    h.destination.assign(reinterpret_cast<const char*>(data + 24), 16);
    h.payload = data + 40;
    h.payload_size = size - 40;
    return h;
  }
  return std::nullopt;
}

bool IsEcho(const Header& h, bool request) {
  if (h.payload_size < 8) return false;
  int type = h.payload[0];
  if (h.family == 4 && h.protocol == IPPROTO_ICMP) return type == (request ? 8 : 0);
  if (h.family == 6 && h.protocol == IPPROTO_ICMPV6) return type == (request ? 128 : 129);
  return false;
}

// The key of a probe from its header; SWAPPED for an echo reply, whose addresses are the
// request's the other way round.
std::optional<Probe> ProbeOf(const Header& h, bool swapped) {
  Probe probe;
  probe.family = h.family;
  probe.protocol = h.protocol;
  probe.ttl = h.ttl;
  const std::string& from = swapped ? h.destination : h.source;
  const std::string& to = swapped ? h.source : h.destination;
  uint32_t ident = h.family == 4 ? h.ident : 0;
  if ((h.protocol == IPPROTO_UDP || h.protocol == IPPROTO_TCP) && h.payload_size >= 8) {
    uint32_t check = h.protocol == IPPROTO_UDP ? Be16(h.payload + 6) : 0;
    probe.key = {h.family, h.protocol, from, to, uint32_t{Be16(h.payload)} << 16 |
                 Be16(h.payload + 2), check, ident};
    return probe;
  }
  if (h.protocol == IPPROTO_ICMP || h.protocol == IPPROTO_ICMPV6) {
    // An echo's identifier and sequence; the IPv4 identification of a reply is its own, so it
    // stays out of the key.
    probe.key = {h.family, h.protocol, from, to, Be16(h.payload + 4), Be16(h.payload + 6), 0};
    return probe;
  }
  return std::nullopt;
}

Reading Classify(const uint8_t* data, size_t size, int direction) {
  Reading reading;
  std::optional<Header> h = ReadHeader(data, size);
  if (!h) return reading;
  if (direction == kOut) {
    bool probe = h->protocol == IPPROTO_UDP || h->protocol == IPPROTO_TCP || IsEcho(*h, true);
    if (!probe) return reading;
    if (std::optional<Probe> p = ProbeOf(*h, false)) reading = {Kind::kProbe, *p};
    return reading;
  }
  if (IsEcho(*h, false)) {
    if (std::optional<Probe> p = ProbeOf(*h, true)) reading = {Kind::kAnswer, *p};
    return reading;
  }
  bool icmp = (h->family == 4 && h->protocol == IPPROTO_ICMP) ||
              (h->family == 6 && h->protocol == IPPROTO_ICMPV6);
  if (!icmp || h->payload_size < 8) return reading;
  int type = h->payload[0];
  // Destination unreachable and time exceeded, of either family; both quote the probe.
  bool error = h->family == 4 ? (type == 3 || type == 11) : (type == 1 || type == 3);
  if (!error) return reading;
  std::optional<Header> quoted = ReadHeader(h->payload + 8, h->payload_size - 8);
  if (!quoted) return reading;
  if (std::optional<Probe> p = ProbeOf(*quoted, false)) reading = {Kind::kAnswer, *p};
  return reading;
}

struct ClassCounts {
  uint64_t sent = 0, lost_out = 0, lost_back = 0;
  std::map<uint64_t, double> delays_ms;  // of the answered probes, by the order they came in
};

struct DirectionCounts {
  uint64_t passed = 0, dropped = 0, other = 0;
};

// A probe that went out and whose answer has not come back.
struct Pending {
  std::tuple<int, int, int> klass;
  double out_delay_ms = 0;
};

struct Queued {
  int64_t due_ns;
  uint64_t order;  // equal due times leave in the order they came
  int direction;
  int64_t read_ns;
  std::optional<Probe> probe;        // a probe, or the probe an answer answers
  std::optional<uint64_t> probe_id;  // the entry of pending_ that its write settles
  std::vector<uint8_t> packet;
  bool operator>(const Queued& other) const {
    return std::tie(due_ns, order) > std::tie(other.due_ns, other.order);
  }
};

class Relay {
 public:
  explicit Relay(const Options& options) : options_(options) {
    for (int d = 0; d < 2; ++d) random_[d].seed(options.seed * 2 + static_cast<uint64_t>(d));
    if (!options.log.empty()) {
      log_ = std::fopen(options.log.c_str(), "w");
      if (!log_) DieErrno("open " + options.log);
      // Whole lines as they happen: a test may wait on the log for the probes it wants to see.
      setvbuf(log_, nullptr, _IOLBF, 0);
    }
  }

  void Start() {
    fds_[kOut] = OpenTun(options_.device);
    int far = open(options_.far_netns.c_str(), O_RDONLY | O_CLOEXEC);
    if (far < 0) DieErrno("open " + options_.far_netns);
    if (setns(far, CLONE_NEWNET) < 0) DieErrno("setns " + options_.far_netns);
    close(far);
    fds_[kBack] = OpenTun(options_.far_device);
    // The delays are a few milliseconds wide; the default timer slack would add 50 us to each.
    prctl(PR_SET_TIMERSLACK, 1UL);
  }

  void Run() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signal_fd < 0) DieErrno("signalfd");

    std::puts("ready");
    std::fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);

    std::vector<uint8_t> buffer(kMaxPacket);
    for (;;) {
      std::array<pollfd, 3> polled = {pollfd{fds_[kOut], POLLIN, 0},
                                      pollfd{fds_[kBack], POLLIN, 0},
                                      pollfd{signal_fd, POLLIN, 0}};
      timespec wait{};
      timespec* timeout = nullptr;
      if (!queue_.empty()) {
        int64_t left = std::max<int64_t>(0, queue_.top().due_ns - NowNs());
        wait = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        timeout = &wait;
      }
      if (ppoll(polled.data(), polled.size(), timeout, nullptr) < 0 && errno != EINTR)
        DieErrno("ppoll");
      if (polled[2].revents & POLLIN) {
        signalfd_siginfo info{};
        while (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          WriteSummary();
          if (info.ssi_signo != SIGUSR1) return;
          Reset();
        }
      }
      for (int d = 0; d < 2; ++d) {
        if (!(polled[static_cast<size_t>(d)].revents & POLLIN)) continue;
        for (;;) {
          ssize_t got = read(fds_[d], buffer.data(), buffer.size());
          if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) break;
            DieErrno("read");
          }
          Take(d, buffer.data(), static_cast<size_t>(got));
        }
      }
      ReleaseDue();
    }
  }

 private:
  void Take(int direction, const uint8_t* data, size_t size) {
    int64_t now = NowNs();
    Reading reading = Classify(data, size, direction);
    Queued queued{now, order_++, direction, now, std::nullopt, std::nullopt,
                  std::vector<uint8_t>(data, data + size)};
    DirectionCounts& counts = directions_[direction];
    if (reading.kind == Kind::kOther) {
      ++counts.other;
      queue_.push(std::move(queued));
      return;
    }
    const Shaping& shaping = options_.shaping[static_cast<size_t>(direction)];
    std::mt19937_64& random = random_[direction];
    bool drop = std::uniform_real_distribution<double>(0, 100)(random) < shaping.loss_pct;
    double delay_ms = shaping.delay_ms;
    if (shaping.jitter_ms > 0) {
      delay_ms = std::uniform_real_distribution<double>(
          shaping.delay_ms - shaping.jitter_ms, shaping.delay_ms + shaping.jitter_ms)(random);
    }
    const Probe& probe = reading.probe;
    queued.probe = probe;
    if (reading.kind == Kind::kProbe) {
      auto klass = std::make_tuple(probe.family, probe.protocol, probe.ttl);
      ++classes_[klass].sent;
      if (drop) {
        ++classes_[klass].lost_out;
      } else {
        uint64_t id = next_id_++;
        pending_[id] = {klass, 0};
        waiting_[probe.key].push_back(id);
        queued.probe_id = id;
      }
    } else if (auto found = waiting_.find(probe.key); found != waiting_.end()) {
      // The oldest probe of the key that is still waiting is the one answered.
      uint64_t id = found->second.front();
      found->second.pop_front();
      if (found->second.empty()) waiting_.erase(found);
      if (drop) {
        ++classes_[pending_[id].klass].lost_back;
        pending_.erase(id);
      } else {
        queued.probe_id = id;
      }
    }
    if (drop) {
      ++counts.dropped;
      Log(now, direction, "drop", 0, probe);
      return;
    }
    ++counts.passed;
    queued.due_ns = now + static_cast<int64_t>(delay_ms * 1e6);
    queue_.push(std::move(queued));
  }

  void ReleaseDue() {
    while (!queue_.empty() && queue_.top().due_ns <= NowNs()) {
      Queued queued = queue_.top();
      queue_.pop();
      int target = queued.direction == kOut ? kBack : kOut;
      // EIO: the device on the other side is not up yet, which the kernel treats as a loss.
      if (write(fds_[target], queued.packet.data(), queued.packet.size()) < 0 && errno != EIO)
        DieErrno("write");
      int64_t now = NowNs();
      double delay_ms = static_cast<double>(now - queued.read_ns) / 1e6;
      if (queued.probe_id) Settle(queued.direction, *queued.probe_id, delay_ms);
      if (queued.probe) Log(now, queued.direction, "pass", delay_ms, *queued.probe);
    }
  }

  void Reset() {
    directions_ = {};
    classes_.clear();
    pending_.clear();
    waiting_.clear();  // what is still queued settles nothing: its entry is gone
  }

  // A probe written out keeps its out delay; an answer written back settles its probe.
  void Settle(int direction, uint64_t id, double delay_ms) {
    auto found = pending_.find(id);
    if (found == pending_.end()) return;
    if (direction == kOut) {
      found->second.out_delay_ms = delay_ms;
      return;
    }
    classes_[found->second.klass].delays_ms[id] = found->second.out_delay_ms + delay_ms;
    pending_.erase(found);
  }

  // One line a probe or answer: seconds, direction, pass or drop, its delay in ms (0 when
  // dropped), family, protocol and TTL.
  void Log(int64_t now, int direction, const char* verdict, double delay_ms, const Probe& probe) {
    if (!log_) return;
    std::fprintf(log_, "%.6f %s %s %.3f %d %d %d\n", static_cast<double>(now) / 1e9,
                 kDirectionNames[static_cast<size_t>(direction)], verdict, delay_ms, probe.family,
                 probe.protocol, probe.ttl);
  }

  void WriteSummary() {
    if (log_) std::fflush(log_);
    if (options_.summary.empty()) return;
    std::string temporary = options_.summary + ".part";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) DieErrno("open " + temporary);
    std::fputs("# probes FAMILY PROTOCOL TTL SENT LOST_OUT LOST_BACK ANSWERED UNANSWERED"
               " MEAN_MS MIN_MS MAX_MS STDEV_MS JITTER_MS\n", out);
    for (const auto& [klass, c] : classes_) {
      auto [family, protocol, ttl] = klass;
      const char* name = protocol == IPPROTO_UDP ? "udp"
                         : protocol == IPPROTO_TCP ? "tcp" : "icmp";
      uint64_t answered = c.delays_ms.size();
      double sum = 0, min = 0, max = 0, jitter_sum = 0, previous = 0;
      bool first = true;
      for (const auto& [id, delay] : c.delays_ms) {
        sum += delay;
        min = first ? delay : std::min(min, delay);
        max = first ? delay : std::max(max, delay);
        if (!first) jitter_sum += std::abs(delay - previous);
        previous = delay;
        first = false;
      }
      double mean = answered ? sum / static_cast<double>(answered) : 0;
      double squares = 0;
      for (const auto& [id, delay] : c.delays_ms) squares += (delay - mean) * (delay - mean);
      double stdev = answered > 1 ? std::sqrt(squares / static_cast<double>(answered - 1)) : 0;
      double jitter = answered ? jitter_sum / static_cast<double>(answered) : 0;
      std::fprintf(out, "probes %d %s %d %llu %llu %llu %llu %llu %.3f %.3f %.3f %.3f %.3f\n",
                   family, name, ttl, static_cast<unsigned long long>(c.sent),
                   static_cast<unsigned long long>(c.lost_out),
                   static_cast<unsigned long long>(c.lost_back),
                   static_cast<unsigned long long>(answered),
                   static_cast<unsigned long long>(c.sent - c.lost_out - c.lost_back - answered),
                   mean, min, max, stdev, jitter);
    }
    for (int d = 0; d < 2; ++d)
      std::fprintf(out, "direction %s %llu %llu %llu\n", kDirectionNames[static_cast<size_t>(d)],
                   static_cast<unsigned long long>(directions_[d].passed),
                   static_cast<unsigned long long>(directions_[d].dropped),
                   static_cast<unsigned long long>(directions_[d].other));
    if (std::fclose(out) != 0 || std::rename(temporary.c_str(), options_.summary.c_str()) != 0)
      DieErrno("write " + options_.summary);
  }

  const Options& options_;
  std::array<int, 2> fds_{-1, -1};
  std::array<std::mt19937_64, 2> random_;
  std::array<DirectionCounts, 2> directions_{};
  std::map<std::tuple<int, int, int>, ClassCounts> classes_;
  std::map<uint64_t, Pending> pending_;          // probes passed out, not yet settled
  std::map<Key, std::deque<uint64_t>> waiting_;  // of those, the ones whose answer is awaited
  uint64_t next_id_ = 0;
  std::priority_queue<Queued, std::vector<Queued>, std::greater<>> queue_;
  uint64_t order_ = 0;
  FILE* log_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  Options options = ReadOptions(argc, argv);
  Relay relay(options);
  relay.Start();
  relay.Run();
  return 0;
}
