// Unprivileged IPv4 probes: ICMP echo through a datagram ICMP socket where the system lets this
// user's group have one, otherwise UDP to unlikely ports; ICMP errors come back on the socket's
// error queue either way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/tracert/schedule.h"

namespace tracert {

class Prober {
 public:
  enum class Mode { kIcmpEcho, kUdp };

  // Receives (serial, answer) for every reply that names one of our probes.
  using Sink = std::function<void(int serial, const Answer& answer)>;

  // Opens the socket for target (host byte order); on failure returns null and sets error.
  static std::unique_ptr<Prober> Open(std::uint32_t target, int* error);
  ~Prober();
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;

  int descriptor() const { return socket_; }

  // Sends the probe numbered serial with the given time to live. Replies already waiting are
  // handed to sink first: a pending error on the socket would otherwise fail the send.
  // Returns 0 or the errno of the failed send.
  int Send(int serial, int timeToLive, const Sink& sink);

  // Hands every reply waiting on the socket to sink; returns how many it read.
  int ReceiveWaiting(const Sink& sink);

 private:
  Prober(int socket, Mode mode, std::uint32_t target);
  bool ReceiveOne(bool errorQueue, const Sink& sink);

  int socket_;
  Mode mode_;
  std::uint32_t target_;
};

}  // namespace tracert
