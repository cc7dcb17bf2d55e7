// The watch's thread: the prober and the rounds between Wait and Send, a snapshot per round.
#include "trace/watch/watch_session.h"

#include <mutex>
#include <thread>
#include <utility>

#include "platform/prober.h"
#include "trace/watch/watch_route.h"

namespace trace::watch {

struct WatchSession::Shared {
  WatchSettings settings;
  location::Databases databases;
  Callback callback;

  std::mutex lock;
  bool stop = false;
  bool pause = false;
  platform::Prober* prober = nullptr;  // while the thread has one open
  std::thread thread;

  // Makes the thread look at stop and pause again now; call with lock held.
  void Poke() {
    if (prober != nullptr) prober->Wake();
  }
  void Run();
};

namespace {

WatchSnapshot Failure(const WatchSettings& settings, text::Text error) {
  WatchSnapshot snapshot;
  snapshot.route.target = settings.host;
  snapshot.finished = true;
  snapshot.error = std::move(error);
  return snapshot;
}

}  // namespace

void WatchSession::Shared::Run() {
  const std::optional<platform::Address> target =
      platform::ResolveHost(text::ToUtf8(settings.host), platform::Families::kAny);
  if (!target) {
    callback(Failure(settings,
                     u"Unable to resolve target system name " + settings.host + u"."));
    return;
  }
  int error = 0;
  std::unique_ptr<platform::Prober> opened = platform::Prober::Open(*target, &error);
  if (!opened) {
    callback(Failure(settings, u"Unable to open a socket for probes: " +
                                   text::FromUtf8(platform::ProbeErrorText(error)) + u"."));
    return;
  }
  {
    std::lock_guard<std::mutex> held(lock);
    prober = opened.get();
  }

  Rounds rounds(settings.rounds);
  PlaceCache places(databases);
  const platform::Prober::Sink sink = [&rounds](int serial, const platform::Answer& answer) {
    rounds.Answered(serial, answer);
  };
  const auto snapshot = [&](bool finished) {
    WatchSnapshot made;
    made.route = WatchRoute(rounds, settings.host, places);
    made.route.stopped = finished && !rounds.Finished();
    made.rounds = rounds.RoundsSent();
    made.finished = finished;
    made.paused = rounds.Paused();
    callback(made);
  };

  int reported = 0;
  for (;;) {
    bool toggled = false;
    {
      std::lock_guard<std::mutex> held(lock);
      if (stop) break;
      toggled = pause != rounds.Paused();
      if (pause && !rounds.Paused()) rounds.Pause();
      if (!pause && rounds.Paused()) rounds.Resume(Clock::now());
    }
    if (toggled) snapshot(false);
    for (auto probe = rounds.NextProbe(Clock::now()); probe;
         probe = rounds.NextProbe(Clock::now())) {
      // A round's snapshot waits until the next round begins, so that the answers that came
      // within the interval are in it.
      if (probe->timeToLive == 1 && rounds.RoundsSent() != reported) {
        reported = rounds.RoundsSent();
        snapshot(false);
      }
      // Taken before the send: over loopback the reply is stamped before the send returns.
      const Time sent = Clock::now();
      if (opened->Send(probe->serial, probe->timeToLive) != 0) {
        rounds.SendFailed(*probe, sent);
      } else {
        rounds.Sent(*probe, sent);
      }
    }
    if (rounds.Finished()) break;
    // Nothing due by the clock (paused): only Wake ends the wait.
    const Time until = rounds.NextWake().value_or(Clock::now() + std::chrono::hours(24));
    opened->Wait(until, sink);
    rounds.Expire(Clock::now());
  }
  {
    std::lock_guard<std::mutex> held(lock);
    prober = nullptr;
  }
  opened.reset();
  snapshot(true);
}

WatchSession::WatchSession(WatchSettings settings, location::Databases databases,
                           Callback callback)
    : shared_(std::make_shared<Shared>()) {
  shared_->settings = std::move(settings);
  shared_->databases = std::move(databases);
  shared_->callback = std::move(callback);
  shared_->thread = std::thread([shared = shared_.get()] { shared->Run(); });
}

WatchSession::~WatchSession() {
  Stop();
  Join();
}

void WatchSession::Pause() {
  std::lock_guard<std::mutex> held(shared_->lock);
  shared_->pause = true;
  shared_->Poke();
}

void WatchSession::Resume() {
  std::lock_guard<std::mutex> held(shared_->lock);
  shared_->pause = false;
  shared_->Poke();
}

void WatchSession::Stop() {
  std::lock_guard<std::mutex> held(shared_->lock);
  shared_->stop = true;
  shared_->Poke();
}

void WatchSession::Join() {
  if (shared_->thread.joinable() && shared_->thread.get_id() != std::this_thread::get_id()) {
    shared_->thread.join();
  }
}

}  // namespace trace::watch
