// The statistics window's link to the program, which owns the watch of a route: the window asks
// for a watch of the host in the box, pauses and ends it, and is handed every round's table.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "model/route.h"
#include "text/text.h"
#include "toolkit/stats_table.h"
#include "toolkit/toolkit.h"

namespace toolkit {

// The captions of the statistics window and of the commands that open it.
inline constexpr text::TextView kMenuWatchRouteCaption = u"&Watch route";
inline constexpr text::TextView kPauseCaption = u"&Pause";
inline constexpr text::TextView kResumeCaption = u"&Resume";
inline constexpr text::TextView kStatsCopyCaption = u"&Copy";
inline constexpr text::TextView kStatsSaveCaption = u"&Save as...";
inline constexpr text::TextView kNoHostToWatch =
    u"Type a host in the main window's box, then choose Watch route (Ctrl+R).";

// One round as the window shows it, and what Copy and Save as take from it.
struct WatchRound {
  StatsTable table;
  model::Route route;  // the figures behind the table, for the documents
  bool paused = false;
  bool finished = false;  // no round follows: stopped, or it could not start
  text::Text error;       // why no probe could go out; else empty
};

// The status line above the table: the host and the rounds, a pause, or why nothing happens.
inline text::Text WatchStatus(const WatchRound& round) {
  if (!round.error.empty()) return round.error;
  text::Text status = round.table.target + u": " +
                      text::FromAscii(std::to_string(round.table.rounds)) +
                      (round.table.rounds == 1 ? u" round" : u" rounds");
  if (round.paused) status += u", paused";
  if (round.finished) status += u", stopped";
  return status;
}

class RouteWatcher {
 public:
  using RoundSink = std::function<void(WatchRound round)>;
  virtual ~RouteWatcher() = default;

  // Starts a watch of host (not empty), ending the one before; every round, and the last one
  // once the watch ends, goes to sink on the watch's own thread: a window takes it over to its
  // own thread before it touches a widget.
  virtual void Start(const text::Text& host, RoundSink sink) = 0;
  // No probe goes out until Resume; the figures stay.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Ends the watch: once it returns no probe is out, its thread has ended and sink is not called
  // again. Does nothing when no watch runs.
  virtual void Stop() = 0;
  // The table as the terminal prints it (Copy), and the round as a document (Save as), written
  // by the terminal's own writers.
  virtual text::Text TableText(const StatsTable& table) = 0;
  virtual std::string Document(const WatchRound& round, RouteFileType type) = 0;
};

// What a statistics window keeps of its watch, and the decisions that are the same in every
// toolkit: which round it shows, whether a watch runs, whether it is paused.
class WatchView {
 public:
  // Hands a round on to the window's thread, where it comes back through Take.
  using Post = std::function<void(WatchRound round, unsigned generation)>;

  explicit WatchView(RouteWatcher& watcher) : watcher_(watcher) {}
  ~WatchView() { Stop(); }
  WatchView(const WatchView&) = delete;
  WatchView& operator=(const WatchView&) = delete;

  // Ends the watch before and starts one of host, the round emptied; a host that is empty
  // starts none.
  void Start(const text::Text& host, Post post) {
    Stop();
    // A round that a watch before this one sent on its way, and that arrives after it ended,
    // is left out by its generation.
    ++generation_;
    paused_ = false;
    round_ = WatchRound{};
    round_.table.target = host;
    if (host.empty()) return;
    watcher_.Start(host, [post = std::move(post), generation = generation_](WatchRound round) {
      post(std::move(round), generation);
    });
    watching_ = true;
  }
  // Ends the watch, if one runs; the last round stays.
  void Stop() {
    if (!watching_) return;
    watcher_.Stop();
    watching_ = false;
    round_.finished = true;
  }
  void TogglePause() {
    if (!watching_) return;
    paused_ = !paused_;
    if (paused_) {
      watcher_.Pause();
    } else {
      watcher_.Resume();
    }
    round_.paused = paused_;
  }
  // On the window's thread: the round becomes the one shown, unless an older watch's (false).
  bool Take(WatchRound round, unsigned generation) {
    if (generation != generation_) return false;
    // Paused is the user's to say; a round that was under way when Pause came says otherwise.
    round.paused = paused_;
    if (round.finished) watching_ = false;
    round_ = std::move(round);
    return true;
  }

  const WatchRound& Round() const { return round_; }
  bool Watching() const { return watching_; }
  bool Paused() const { return paused_; }
  bool HasHost() const { return !round_.table.target.empty(); }
  // The status line: the host and its rounds, or what to do when there is no host.
  text::Text Status() const { return HasHost() ? WatchStatus(round_) : text::Text(kNoHostToWatch); }
  text::TextView PauseCaption() const { return paused_ ? kResumeCaption : kPauseCaption; }
  text::Text TableText() { return watcher_.TableText(round_.table); }
  std::string Document(RouteFileType type) { return watcher_.Document(round_, type); }

 private:
  RouteWatcher& watcher_;
  WatchRound round_;
  unsigned generation_ = 0;
  bool watching_ = false;
  bool paused_ = false;
};

}  // namespace toolkit
