// The program's watch of a route for the statistics window.
#include "app/route_watch.h"

#include <chrono>
#include <utility>

#include "toolkit/console/stats_table_text.h"
#include "trace/route_csv.h"
#include "trace/route_json.h"
#include "trace/watch/stats_rows.h"

namespace app {

RouteWatch::RouteWatch(const location::Databases& databases, trace::watch::RoundSettings rounds)
    : databases_(databases), rounds_(rounds) {}

RouteWatch::~RouteWatch() { Stop(); }

void RouteWatch::Start(const text::Text& host, RoundSink sink) {
  Stop();
  trace::watch::WatchSettings settings;
  settings.host = host;
  settings.rounds = rounds_;
  session_ = std::make_unique<trace::watch::WatchSession>(
      std::move(settings), databases_,
      [sink = std::move(sink)](const trace::watch::WatchSnapshot& snapshot) {
        toolkit::WatchRound round;
        round.table = trace::watch::BuildStatsTable(snapshot.route, snapshot.rounds);
        round.route = snapshot.route;
        round.paused = snapshot.paused;
        round.finished = snapshot.finished;
        round.error = snapshot.error;
        sink(std::move(round));
      });
}

void RouteWatch::Pause() {
  if (session_) session_->Pause();
}

void RouteWatch::Resume() {
  if (session_) session_->Resume();
}

// The session's end joins its thread and closes its prober.
void RouteWatch::Stop() { session_.reset(); }

text::Text RouteWatch::TableText(const toolkit::StatsTable& table) {
  // The whole table however wide: the clipboard has no width of its own.
  return toolkit::console::StatsTableText(table, 0);
}

std::string RouteWatch::Document(const toolkit::WatchRound& round, toolkit::RouteFileType type) {
  if (type == toolkit::RouteFileType::Json) {
    const double interval = std::chrono::duration<double>(rounds_.interval).count();
    return trace::RouteJson(round.route, trace::WatchRun{round.table.rounds, interval});
  }
  return trace::WatchCsv(round.route);
}

}  // namespace app
