// A watch over loopback, where the host answers as the target at the first hop: its snapshots,
// Pause, Resume and Stop, and that nothing of it is left once it is gone.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "location/world_store.h"
#include "trace/watch/watch_session.h"

namespace {

using namespace std::chrono_literals;
using trace::watch::WatchSession;
using trace::watch::WatchSettings;
using trace::watch::WatchSnapshot;

// The snapshots as they come, and a wait for the one that a test looks for.
class Snapshots {
 public:
  // The returned function keeps a bare pointer to this object, so a Snapshots has to outlive the
  // session that calls it. Each test declares it before the session, and it is therefore destroyed
  // after it.
  WatchSession::Callback Callback() {
    return [this](const WatchSnapshot& snapshot) {
      std::lock_guard<std::mutex> held(lock_);
      all_.push_back(snapshot);
      changed_.notify_all();
    };
  }
  // Looks only at snapshots that no earlier call has passed, so successive calls move forward
  // through the watch. It waits without a time limit, and returns a copy because all_ may grow and
  // move its elements once the lock is released.
  WatchSnapshot WaitFor(const std::function<bool(const WatchSnapshot&)>& wanted) {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      for (std::size_t i = seen_; i < all_.size(); ++i) {
        if (wanted(all_[i])) {
          // Everything up to the match is used up, the skipped snapshots too: after a match at
          // index 4 the next call starts at 5.
          seen_ = i + 1;
          return all_[i];
        }
      }
      // Waiting releases the lock, which lets the callback append. seen_ has not moved, so after
      // waking the scan starts over from it, and a wakeup with nothing new does no harm.
      changed_.wait(held);
    }
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<WatchSnapshot> all_;
  std::size_t seen_ = 0;
};

// With 0 rounds the tests let a watch run until it is stopped or destroyed. The short interval
// keeps three rounds well under a second.
WatchSettings Settings(const char16_t* host, int rounds) {
  WatchSettings settings;
  settings.host = host;
  settings.rounds.rounds = rounds;
  settings.rounds.interval = 100ms;
  return settings;
}

// The threads of this process, and its open sockets.
int Threads() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

int Sockets() {
  int count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) {
      // readlink writes no terminating zero. The zeroed buffer, and the one byte held back from it
      // below, supply it.
      char target[256] = {};
      const std::string path = std::string("/proc/self/fd/") + entry->d_name;
      // A socket's link reads "socket:[inode]". The directory entries "." and ".." are no links,
      // so readlink fails on them, and the descriptor opendir itself holds points to a directory;
      // none of these count.
      if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
          std::string(target).starts_with("socket:")) {
        ++count;
      }
    }
    closedir(fds);
  }
  return count;
}

// A world store, which names the special-purpose ranges.
location::Databases World() {
  std::unique_ptr<location::MaxMindFile> file;
  location::MaxMindFile::Open((std::filesystem::path(WORLD_FIXTURES) / "route.mmdb").u16string(),
                              location::MaxMindFile::Kind::kCity, {"en"}, &file);
  return {{}, std::make_shared<location::WorldStore>(std::move(file), nullptr)};
}

TEST(WatchSession, RoundsOverLoopbackOfBothFamilies) {
  for (const char16_t* host : {u"127.0.0.1", u"::1"}) {
    Snapshots snapshots;
    WatchSession session(Settings(host, 3), World(), snapshots.Callback());
    const WatchSnapshot first = snapshots.WaitFor([](const WatchSnapshot& s) { return !s.finished; });
    EXPECT_EQ(first.rounds, 1);
    const WatchSnapshot last = snapshots.WaitFor([](const WatchSnapshot& s) { return s.finished; });
    session.Join();
    const std::string label = text::ToUtf8(host);
    EXPECT_TRUE(last.error.empty()) << label;
    EXPECT_EQ(last.rounds, 3) << label;
    EXPECT_TRUE(last.route.completed) << label;
    EXPECT_FALSE(last.route.stopped) << label;
    // The host answers as the target at the first hop, so the route has a single entry. Stopping
    // here on a mismatch also protects the access to hops[0] below.
    ASSERT_EQ(last.route.hops.size(), 1u) << label;
    const model::RouteHop& hop = last.route.hops[0];
    EXPECT_EQ(hop.address, host);
    ASSERT_TRUE(hop.stats);
    EXPECT_EQ(hop.stats->sent, 3) << label;
    EXPECT_EQ(hop.stats->received, 3) << label;
    EXPECT_GT(hop.stats->bestMs, 0) << label;
    EXPECT_LE(hop.stats->bestMs, hop.stats->avgMs) << label;
    EXPECT_LE(hop.stats->avgMs, hop.stats->worstMs) << label;
    ASSERT_EQ(hop.responders.size(), 1u) << label;
    EXPECT_EQ(hop.responders[0].count, 3) << label;
    // The special-purpose range's name, through the lookups of the hop list.
    EXPECT_NE(hop.location.find(u"Loopback"), text::Text::npos) << label;
    EXPECT_EQ(hop.responders[0].location, hop.location) << label;
  }
}

TEST(WatchSession, AHostThatCannotBeResolvedEndsAtOnceWithTheReason) {
  Snapshots snapshots;
  WatchSession session(Settings(u"", 0), location::Databases{}, snapshots.Callback());
  // No number of rounds is set that could end this watch, so the finished snapshot comes from the
  // failure itself.
  const WatchSnapshot last = snapshots.WaitFor([](const WatchSnapshot& s) { return s.finished; });
  EXPECT_NE(last.error.find(u"Unable to resolve"), text::Text::npos);
  EXPECT_TRUE(last.route.hops.empty());
}

TEST(WatchSession, PauseResumeAndStop) {
  Snapshots snapshots;
  WatchSession session(Settings(u"127.0.0.1", 0), location::Databases{}, snapshots.Callback());
  snapshots.WaitFor([](const WatchSnapshot& s) { return s.rounds >= 1; });
  session.Pause();
  const WatchSnapshot paused = snapshots.WaitFor([](const WatchSnapshot& s) { return s.paused; });
  session.Resume();
  // This works because the wait before it moved past the paused snapshot; otherwise an unpaused
  // one from before the pause would match.
  snapshots.WaitFor([](const WatchSnapshot& s) { return !s.paused; });
  const WatchSnapshot later = snapshots.WaitFor(
      [&](const WatchSnapshot& s) { return s.rounds > paused.rounds; });
  EXPECT_FALSE(later.paused);
  session.Stop();
  const WatchSnapshot last = snapshots.WaitFor([](const WatchSnapshot& s) { return s.finished; });
  session.Join();
  EXPECT_TRUE(last.route.stopped);
  ASSERT_EQ(last.route.hops.size(), 1u);
  // Stopping keeps the figures gathered so far: the last snapshot has at least the replies of an
  // earlier one.
  EXPECT_GE(last.route.hops[0].stats->received, later.route.hops[0].stats->received);
}

TEST(WatchSession, LeavesNoThreadAndNoSocketBehind) {
  // Counted beforehand and compared as differences, since the process may have threads and sockets
  // of its own.
  const int threads = Threads();
  const int sockets = Sockets();
  {
    Snapshots snapshots;
    WatchSession session(Settings(u"127.0.0.1", 0), location::Databases{}, snapshots.Callback());
    // By the second round the session's thread and socket are surely there to be counted.
    snapshots.WaitFor([](const WatchSnapshot& s) { return s.rounds >= 2; });
    EXPECT_EQ(Threads(), threads + 1);
    EXPECT_EQ(Sockets(), sockets + 1);
  }  // destroyed while rounds go on
  // Neither Stop nor Join was called, so the destructor alone has to have ended the thread and
  // closed the socket by now.
  EXPECT_EQ(Threads(), threads);
  EXPECT_EQ(Sockets(), sockets);
}

}  // namespace
