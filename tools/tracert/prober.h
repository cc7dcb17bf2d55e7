// Unprivileged probes over IPv4 or IPv6: ICMP echo through a datagram ICMP socket where the
// system lets this user's group have one, otherwise UDP to unlikely ports; ICMP errors come back
// on the socket's error queue either way.
#pragma once

#include <functional>
#include <memory>

#include "tools/tracert/address.h"
#include "tools/tracert/schedule.h"

namespace tracert {

class Prober {
 public:
  enum class Mode { kIcmpEcho, kUdp };

  // Receives (serial, answer) for every reply that names one of our probes.
  using Sink = std::function<void(int serial, const Answer& answer)>;

  // Opens the socket for target's family; on failure returns null and sets error.
  static std::unique_ptr<Prober> Open(const Address& target, int* error);
  ~Prober();
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;

  int descriptor() const { return socket_; }

  // Sends the probe numbered serial with the given time to live (hop limit). Replies already
  // waiting are handed to sink first: a pending error on the socket would otherwise fail the
  // send. Returns 0 or the errno of the failed send.
  int Send(int serial, int timeToLive, const Sink& sink);

  // Hands every reply waiting on the socket to sink; returns how many it read.
  int ReceiveWaiting(const Sink& sink);

 private:
  Prober(int socket, Mode mode, const Address& target);
  bool ReceiveOne(bool errorQueue, const Sink& sink);
  AnswerKind KindOfError(int type, int code) const;

  int socket_;
  Mode mode_;
  Address target_;
};

}  // namespace tracert
