// The route map window's paints, at 1280 x 800 with the 1:50 m outline: the first paint of a
// 30-hop route (the window opened, the scene built, the base map painted, the route over it), the
// redraw after a new hop, the first paint with the three doubted hops' areas shaded and the
// redraw after a hover shades or unshades them. Prints the medians and the slowest of many runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/route_map.h"
#include "map/outline.h"
#include "tests/bench/figures.h"
#include "toolkit/qt/qt_map_window.h"

namespace {

// 30 hops across three continents, some sharing a place, some without one, the last three placed
// in Sydney and doubted, each with the bound the distance check would give it: a hop answering in
// r ms is within 100 r + 200 km of the start.
model::Route Route(int hops) {
  const model::Coordinates places[] = {{39.92, 116.36}, {39.91, 116.40}, {31.23, 121.47},
                                       {23.13, 113.26}, {22.32, 114.17}, {35.68, 139.69},
                                       {1.35, 103.82},  {37.42, -122.09}, {34.05, -118.24},
                                       {41.88, -87.63}, {40.71, -74.01},  {51.51, -0.13},
                                       {52.37, 4.89},   {50.11, 8.68},    {48.86, 2.35}};
  model::Route route;
  route.target = u"bench.example";
  for (int n = 1; n <= hops; ++n) {
    model::RouteHop hop;
    hop.hop = n;
    hop.entryIndex = n - 1;
    hop.address = text::FromAscii("198.51.100." + std::to_string(n));
    hop.times[0] = {model::ProbeTime::Kind::kMilliseconds, 10.0 * n};
    if (n % 7 != 3) {
      hop.place = model::Place{};
      hop.place->coordinates = places[(n / 2) % std::size(places)];
      hop.location = u"Somewhere";
    }
    if (n > 27 && hop.place) {
      hop.place->coordinates = model::Coordinates{-33.87, 151.21};
      hop.doubt = model::Doubt{u"too far", {1}, {}};
      for (const model::RouteHop& trusted : route.hops) {
        if (!trusted.place || trusted.doubt) continue;
        const double reach =
            100 * (trusted.times[0].milliseconds + hop.times[0].milliseconds) + 400;
        hop.doubt->bound.area.push_back({*trusted.place->coordinates, reach});
      }
    }
    route.hops.push_back(hop);
  }
  return route;
}

void MoveTo(QWidget& widget, map::PixelPoint at) {
  const QPointF local(at.x, at.y);
  QMouseEvent move(QEvent::MouseMove, local, widget.mapToGlobal(local), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

int DoubtedMarker(const map::Scene& scene) {
  for (std::size_t i = 0; i < scene.markers.size(); ++i) {
    if (scene.markers[i].doubted) return static_cast<int>(i);
  }
  return map::kNoMarker;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  // The fine outline whatever the view, as the figures are asked for with it.
  const map::SceneBuilder program = app::RouteSceneBuilder();
  const map::SceneBuilder fine = [program](const model::Route& route, const map::View& view) {
    map::Scene scene = program(route, view);
    scene.outline = map::CountryOutline(map::Detail::Fine);
    return scene;
  };
  const model::Route thirty = Route(30), more = Route(31);
  constexpr int kRuns = 40;
  std::vector<double> firstPaints, redraws, shadedFirstPaints, hoverRedraws;
  std::size_t shadedAreas = 0;
  QElapsedTimer timer;
  double coldFirst = 0;
  // The window opened on the route at 1280 x 800, the clock started.
  const auto open = [&](toolkit::qt::QtMapWindow& window) {
    timer.start();
    window.SetRoute(thirty);
    window.Open();
    window.resize(1280, 800);
  };
  for (int run = 0; run < kRuns; ++run) {
    toolkit::qt::QtMapWindow window(fine);
    open(window);
    // Painted through the widget's own paint, as the first expose does, the base map not yet
    // kept.
    const QPixmap first = window.grab();
    const double firstMs = timer.nsecsElapsed() / 1e6;
    if (first.width() != 1280 || window.Scene().view.width != 1280) {
      std::fprintf(stderr, "the window is %dx%d, not 1280x800\n", first.width(), first.height());
      return 1;
    }
    if (run == 0) coldFirst = firstMs;  // with the outline's decoding
    firstPaints.push_back(firstMs);
    for (int hop = 0; hop < 5; ++hop) {
      timer.start();
      window.SetRoute(hop % 2 == 0 ? more : thirty);
      window.grab();
      redraws.push_back(timer.nsecsElapsed() / 1e6);
    }
    window.close();
  }
  for (int run = 0; run < kRuns; ++run) {
    toolkit::qt::QtMapWindow window(fine);
    open(window);
    // The pointer on the doubted hops' marker before the first paint: its areas shaded in it.
    const map::Scene& scene = window.Scene();
    const int doubted = DoubtedMarker(scene);
    const map::PixelPoint on = map::ToPixels(scene.view, scene.markers[doubted].at);
    MoveTo(window, {on.x + scene.markers[doubted].nudge.x, on.y + scene.markers[doubted].nudge.y});
    window.grab();
    shadedFirstPaints.push_back(timer.nsecsElapsed() / 1e6);
    if (window.Shading() != doubted) {
      std::fprintf(stderr, "the hover did not shade the doubted marker's areas\n");
      return 1;
    }
    shadedAreas = 0;
    for (const map::Area& area : scene.areas) shadedAreas += map::Shaded(area, doubted);
    // Off the marker and back: each time the window repaints what the areas' boxes cover.
    for (int hover = 0; hover < 6; ++hover) {
      const int before = window.Shading();
      timer.start();
      MoveTo(window, hover % 2 == 0 ? map::PixelPoint{2, 2} : on);
      QRect changed;
      for (const map::PixelRect& box : map::ShadingChanged(scene, before, window.Shading())) {
        changed |= QRectF(box.left, box.top, box.width, box.height).toAlignedRect();
      }
      window.grab(changed);
      hoverRedraws.push_back(timer.nsecsElapsed() / 1e6);
    }
    window.close();
  }
  std::printf("route map at 1280 x 800, 1:50 m outline (%zu points), 30-hop route, %d runs\n",
              map::CountryOutline(map::Detail::Fine)->points.size(), kRuns);
  std::printf("first paint:            median %6.1f ms, slowest %6.1f ms, first in the process %6.1f ms"
              "   (goal <= 100 ms)\n",
              bench::Median(firstPaints), *std::max_element(firstPaints.begin(), firstPaints.end()),
              coldFirst);
  std::printf("redraw after a new hop: median %6.2f ms, slowest %6.2f ms   (goal <= 16 ms)\n",
              bench::Median(redraws), *std::max_element(redraws.begin(), redraws.end()));
  std::printf("first paint, %zu areas shaded: median %6.1f ms, slowest %6.1f ms"
              "   (goal <= 100 ms)\n",
              shadedAreas, bench::Median(shadedFirstPaints),
              *std::max_element(shadedFirstPaints.begin(), shadedFirstPaints.end()));
  std::printf("redraw after a hover:   median %6.2f ms, slowest %6.2f ms   (goal <= 16 ms)\n",
              bench::Median(hoverRedraws), *std::max_element(hoverRedraws.begin(), hoverRedraws.end()));
  return 0;
}
