// A file of 100 RIPE Atlas results opened in the Qt window with its route map open: the time from
// the file's name given in the open dialog to the first trace painted in the list and on the map,
// read, placed and checked on the way. Prints the median and the slowest of several runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/route_map.h"
#include "tests/bench/figures.h"
#include "toolkit/qt/qt_form.h"
#include "toolkit/qt/qt_map_window.h"

namespace {

constexpr int kTraces = 100;
constexpr int kHops = 16;

// Public networks of several continents, so that the hops are placed as real ones would be.
constexpr int kFirstOctets[] = {8,   23,  31,  37,  46,  62,  80,  89,  91,  104,
                                142, 151, 185, 193, 194, 195, 203, 212, 213, 217};

std::string Address(int trace, int hop) {
  const int first = kFirstOctets[(trace * 7 + hop * 3) % std::size(kFirstOctets)];
  return std::to_string(first) + "." + std::to_string((trace * 13 + hop) % 250 + 1) + "." +
         std::to_string((hop * 17) % 250 + 1) + ".1";
}

// Three replies a hop, the third hop silent, the last the target.
std::string AtlasFile() {
  std::string all = "[\n";
  for (int t = 0; t < kTraces; ++t) {
    const std::string target = Address(t, kHops);
    all += std::string(t == 0 ? "" : ",\n") + "{\"af\": 4, \"dst_addr\": \"" + target +
           "\", \"dst_name\": \"" + target + "\", \"from\": \"" + Address(t, 0) +
           "\", \"fw\": 5080, \"msm_id\": 9000, \"prb_id\": " + std::to_string(1000 + t) +
           ", \"type\": \"traceroute\", \"result\": [";
    for (int h = 1; h <= kHops; ++h) {
      all += std::string(h == 1 ? "" : ", ") + "{\"hop\": " + std::to_string(h) + ", \"result\": [";
      for (int r = 0; r < 3; ++r) {
        if (r > 0) all += ", ";
        all += h == 3 ? std::string("{\"x\": \"*\"}")
                      : "{\"from\": \"" + Address(t, h) + "\", \"rtt\": " +
                            std::to_string(2.5 * h + r) + ", \"size\": 28, \"ttl\": 60}";
      }
      all += "]}";
    }
    all += "]}";
  }
  return all + "\n]\n";
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORLD_MMDB\n", argv[0]);
    return 2;
  }
  QApplication application(argc, argv);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("read-window-bench-" + std::to_string(QCoreApplication::applicationPid()) + ".json");
  std::ofstream(file, std::ios::binary) << AtlasFile();
  const auto bytes = std::filesystem::file_size(file);

  toolkit::qt::QtForm window;
  window.SetSceneBuilder(app::RouteSceneBuilder());
  trace::TraceState state;
  app::SystemServices services(trace::kPassSleepMilliseconds,
                               text::FromUtf8(argv[1]));
  app::Form1 form(window, state, u"", services);
  window.SetEvents(&form);
  form.Form_Load();
  window.ShowRouteMap();
  auto* list = static_cast<QListWidget*>(window.Widget(toolkit::Control::List1));

  constexpr int kRuns = 10;
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer timer;
    // The dialog answered as a user's Enter would, from inside its own loop.
    QTimer::singleShot(0, &window, [&] {
      auto* dialog = window.findChild<QFileDialog*>("OpenTraceDialog");
      if (dialog == nullptr) std::exit(3);
      dialog->selectFile(QString::fromStdString(file.string()));
      timer.start();
      static_cast<QDialog*>(dialog)->accept();
    });
    form.List1_MenuOpenTrace();
    list->repaint();
    window.RouteMap()->repaint();
    times.push_back(timer.nsecsElapsed() / 1e6);
    if (list->count() < kHops || state.Route.hops.size() != static_cast<std::size_t>(kHops)) {
      std::fprintf(stderr, "the list shows %d entries, the route %zu hops\n", list->count(),
                   state.Route.hops.size());
      return 1;
    }
  }
  std::filesystem::remove(file);
  std::printf("%d RIPE Atlas results of %d hops (%llu bytes), opened in the window with its map open"
              ", %d runs\n",
              kTraces, kHops, static_cast<unsigned long long>(bytes), kRuns);
  std::printf("to the first trace on screen: median %6.1f ms, slowest %6.1f ms, first %6.1f ms"
              "   (goal <= 1000 ms)\n",
              bench::Median(times), *std::max_element(times.begin(), times.end()), times.front());
  return 0;
}
