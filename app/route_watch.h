// The program's watch of a route for the statistics window: one session at a time, each round
// made into the table the window shows, and its documents written by the terminal's writers.
#pragma once

#include <memory>
#include <string>

#include "location/location.h"
#include "toolkit/route_watch.h"
#include "trace/watch/rounds.h"
#include "trace/watch/watch_session.h"

namespace app {

class RouteWatch final : public toolkit::RouteWatcher {
 public:
  // databases: the form's, as they are when a watch starts; rounds: their pace, the program's
  // own the defaults (tests quicken them).
  explicit RouteWatch(const location::Databases& databases,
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
  const location::Databases& databases_;
  trace::watch::RoundSettings rounds_;
  std::unique_ptr<trace::watch::WatchSession> session_;
};

}  // namespace app
