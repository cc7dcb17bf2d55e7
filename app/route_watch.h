// The program's watch of a route for the statistics window: one session at a time, each round
// made into the table the window shows, and its documents written by the terminal's writers.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "location/location.h"
#include "toolkit/route_watch.h"
#include "trace/watch/rounds.h"
#include "trace/watch/watch_session.h"

namespace app {

// Location files of a watch's own, found afresh as each watch starts, as the program finds its
// own at start-up. Never the form's: those are renewed on the form's thread as each trace starts,
// which would swap a file under a lookup on the watch's thread.
location::Databases WatchDatabases();

class RouteWatch final : public toolkit::RouteWatcher {
 public:
  using DatabaseSource = std::function<location::Databases()>;
  // databases: called as each watch starts, for that watch's own; rounds: their pace, the
  // program's own the defaults (tests quicken them).
  explicit RouteWatch(DatabaseSource databases = WatchDatabases,
                      trace::watch::RoundSettings rounds = {});
  // Ends the watch that runs, if any.
  ~RouteWatch() override;
  RouteWatch(const RouteWatch&) = delete;
  RouteWatch& operator=(const RouteWatch&) = delete;

  void Start(const text::Text& host, RoundSink sink) override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  text::Text TableText(const toolkit::StatsTable& table) override;
  std::string Document(const toolkit::WatchRound& round, toolkit::RouteFileType type) override;

 private:
  DatabaseSource databases_;
  trace::watch::RoundSettings rounds_;
  std::unique_ptr<trace::watch::WatchSession> session_;
};

}  // namespace app
