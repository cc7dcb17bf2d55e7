// The route statistics window's update of one round of a 30-hop route: the round handed over
// from the watch's thread as the program hands it, taken up by the window's event loop, the
// model's rows changed and the window painted. Prints the median and the slowest of many rounds.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bench/figures.h"
#include "toolkit/qt/qt_stats_window.h"

namespace {

// A watch that runs no rounds: the benchmark hands the window its rounds through the sink.
class HandedRounds final : public toolkit::RouteWatcher {
 public:
  void Start(const text::Text&, RoundSink sink) override { sink_ = std::move(sink); }
  void Pause() override {}
  void Resume() override {}
  void Stop() override {}
  text::Text TableText(const toolkit::StatsTable&) override { return {}; }
  std::string Document(const toolkit::WatchRound&, toolkit::RouteFileType) override { return {}; }
  RoundSink sink_;
};

std::string Figure(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// Round n of a 30-hop route: every figure moves, as the figures of a live route do.
toolkit::WatchRound Round(int n) {
  toolkit::WatchRound round;
  round.table.target = u"bench.example";
  round.table.rounds = n;
  for (int hop = 1; hop <= 30; ++hop) {
    toolkit::StatsRow row;
    row.hop = hop;
    const double base = 2.0 * hop + (n % 7) * 0.3;
    const std::string cells[] = {std::to_string(hop),
                                 "198.51.100." + std::to_string(hop),
                                 "Somewhere, Some Region, Some Country (AS6450" + std::to_string(hop % 10) + ")",
                                 Figure((n + hop) % 5 * 1.5) + "%",
                                 std::to_string(n),
                                 Figure(base + 0.7),
                                 Figure(base),
                                 Figure(base - 0.4),
                                 Figure(base + 3.1),
                                 Figure(0.5 + hop % 3 * 0.1),
                                 Figure(0.2 + (n % 4) * 0.05),
                                 hop > 27 ? "?" : ""};
    for (std::size_t c = 0; c < toolkit::kStatsColumnCount; ++c) row.cells[c] = text::FromAscii(cells[c]);
    round.table.rows.push_back(row);
  }
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  HandedRounds watch;
  toolkit::qt::QtStatsWindow window(watch);
  window.Watch(u"bench.example");
  window.resize(1000, 30 * (window.fontMetrics().height() + 6) + 140);
  window.show();
  watch.sink_(Round(1));
  QApplication::processEvents();
  window.grab();
  constexpr int kRounds = 300;
  std::vector<double> updates;
  QElapsedTimer timer;
  for (int n = 2; n < kRounds + 2; ++n) {
    toolkit::WatchRound round = Round(n);
    timer.start();
    watch.sink_(std::move(round));
    QApplication::processEvents();
    // Painted through the widgets' own paint, as the screen's next frame would be.
    const QPixmap painted = window.grab();
    updates.push_back(timer.nsecsElapsed() / 1e6);
    if (window.Model().rowCount() != 30 || window.Round().table.rounds != n || painted.isNull()) {
      std::fprintf(stderr, "round %d was not shown\n", n);
      return 1;
    }
  }
  std::printf("route statistics window, %dx%d, 30 hops, %d rounds\n", window.width(),
              window.height(), kRounds);
  std::printf("update of one round: median %5.2f ms, slowest %5.2f ms   (goal <= 16 ms)\n",
              bench::Median(updates), *std::max_element(updates.begin(), updates.end()));
  return 0;
}
