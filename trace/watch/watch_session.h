// A watch of a route: rounds of probes to one host on a thread of its own, a snapshot of every
// hop's figures after each round, for the terminal and the windows alike.
#pragma once

#include <functional>
#include <memory>

#include "location/location.h"
#include "model/route.h"
#include "text/text.h"
#include "trace/watch/rounds.h"

namespace trace::watch {

struct WatchSettings {
  text::Text host;  // a name or an address, as typed
  RoundSettings rounds;
};

struct WatchSnapshot {
  // Hop by hop up to the target: the most frequent address, its place and location text, every
  // responder with its own, the figures (stats), and the distance check's doubts.
  model::Route route;
  int rounds = 0;         // rounds whose probes have all gone out
  bool finished = false;  // the last snapshot: the rounds asked for are over, or it was stopped
  bool paused = false;
  text::Text error;       // why no probe could go out (an unknown host, no socket); then finished
};

class WatchSession {
 public:
  // Called on the session's own thread as each round after the first begins (with the rounds
  // before it, and the answers that came by then), on Pause and Resume, and once at the end
  // (finished set); a window hands the snapshot over to its own thread. The callback must not
  // destroy the session.
  using Callback = std::function<void(const WatchSnapshot& snapshot)>;

  // Starts at once: resolves the host and sends the first round on the session's thread. The
  // places are looked up on that thread, in databases, which must be the session's own (from a
  // discovery of its own, location::DiscoverDatabases): the form's are renewed by
  // TakeUpReplacedFiles as each trace starts, on the form's thread, which would swap a replaced
  // file under a lookup of this one.
  WatchSession(WatchSettings settings, location::Databases databases, Callback callback);
  // Stops, and returns once the thread has ended and the prober is closed.
  ~WatchSession();
  WatchSession(const WatchSession&) = delete;
  WatchSession& operator=(const WatchSession&) = delete;

  // No probe goes out until Resume; the figures stay as they are (a probe in flight still
  // counts). Resume begins a round afresh.
  void Pause();
  void Resume();
  // Ends the rounds: no new probe goes out, the ones in flight are given up, the last
  // snapshot (finished) is handed over, and the thread ends. Returns at once.
  void Stop();

  // Blocks until the thread has ended (the rounds asked for are over, or Stop).
  void Join();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace trace::watch
