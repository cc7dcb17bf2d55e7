// The route map's scene: projection and views, arcs across the 180th meridian, markers per place,
// labels kept apart, doubted hops, the compiled outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "map/geometry.h"
#include "map/outline.h"
#include "map/outline_data.h"
#include "map/png_writer.h"
#include "map/scene.h"
#include "route_map/scene_builder.h"
#include "tests/support/map_routes.h"
#include "trace/distance_check.h"

namespace {

constexpr model::Coordinates kBeijing{39.9236, 116.3600};
constexpr model::Coordinates kGuangzhou{23.1291, 113.2640};
constexpr model::Coordinates kMountainView{37.4225, -122.0850};
constexpr model::Coordinates kAmsterdam{52.3740, 4.8897};
constexpr model::Coordinates kSaoPaulo{-23.5611, -46.6876};
constexpr model::Coordinates kSuva{-18.1416, 178.4419};  // Fiji, beside the 180th meridian
constexpr model::Coordinates kApia{-13.8333, -171.7667};  // Samoa, on its other side

// A hop answering in ms, at a place or at none, doubted with a reason or not.
model::RouteHop Hop(int number, std::optional<model::Coordinates> at, double ms = 10,
                    const char16_t* doubt = nullptr) {
  model::RouteHop hop;
  hop.hop = number;
  hop.entryIndex = number - 1;
  hop.address = text::FromAscii("192.0.2." + std::to_string(number));
  for (model::ProbeTime& time : hop.times) time = {model::ProbeTime::Kind::kMilliseconds, ms};
  if (at) {
    hop.place = model::Place{};
    hop.place->city = u"Somewhere";
    hop.place->coordinates = *at;
    hop.location = u"Somewhere, Some Country";
  }
  if (doubt) hop.doubt = model::Doubt{doubt, {3}, {}};
  return hop;
}

model::Route RouteOf(std::vector<model::RouteHop> hops) {
  model::Route route;
  route.target = u"example.net";
  route.hops = std::move(hops);
  return route;
}

map::Scene Build(const model::Route& route, const map::View& view) {
  return route_map::BuildScene(route, view, u"IP Geolocation by DB-IP");
}

// No step of a drawn path longer than a few degrees: a jump would be a line across the picture.
double LongestStep(const std::vector<map::Point>& points) {
  double longest = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    longest = std::max(longest, std::hypot(points[i].x - points[i - 1].x,
                                           points[i].y - points[i - 1].y));
  }
  return longest;
}

TEST(Projection, GeographicAndPixelsRoundTrip) {
  const struct {
    model::Coordinates at;
  } cases[] = {{kBeijing}, {kMountainView}, {kSaoPaulo}, {{0, 180}}, {{-90, -179.99}}, {{90, 0}}};
  const map::View views[] = {
      map::WorldView(1280, 800), map::FitView({kBeijing, kMountainView}, 1280, 800),
      map::ZoomedAbout(map::WorldView(640, 480), {100, 300}, 7.5)};
  for (const auto& c : cases) {
    const model::Coordinates back = map::Unproject(map::Project(c.at));
    EXPECT_NEAR(back.latitude, c.at.latitude, 1e-9);
    // 180 and -180 are one meridian.
    EXPECT_NEAR(std::remainder(back.longitude - c.at.longitude, 360), 0, 1e-9);
    for (const map::View& view : views) {
      const map::Point p = map::Project(c.at);
      const map::Point q = map::ToMap(view, map::ToPixels(view, p));
      EXPECT_NEAR(q.x, p.x, 1e-9);
      EXPECT_NEAR(q.y, p.y, 1e-9);
    }
  }
  // A longitude a whole turn away lands in the view's window.
  const map::View pacific = map::FitView({kGuangzhou, kMountainView}, 1280, 800);
  EXPECT_NEAR(map::IntoWindow(pacific, -122.085), 237.915, 1e-9);
  EXPECT_NEAR(map::IntoWindow(map::WorldView(1280, 800), 190), -170, 1e-9);
}

TEST(Projection, ZoomKeepsThePointUnderThePointerAndPanFollowsIt) {
  const map::View world = map::WorldView(1280, 800);
  const map::PixelPoint pointer{900, 250};
  const map::Point under = map::ToMap(world, pointer);
  const map::View zoomed = map::ZoomedAbout(world, pointer, 4);
  EXPECT_NEAR(zoomed.Scale(), world.Scale() * 4, 1e-9);
  const map::PixelPoint again = map::ToPixels(zoomed, under);
  EXPECT_NEAR(again.x, pointer.x, 1e-6);
  EXPECT_NEAR(again.y, pointer.y, 1e-6);
  const map::View panned = map::Panned(zoomed, 40, -25);
  const map::PixelPoint moved = map::ToPixels(panned, under);
  EXPECT_NEAR(moved.x, pointer.x + 40, 1e-6);
  EXPECT_NEAR(moved.y, pointer.y - 25, 1e-6);
  // Never past the poles however far it is dragged.
  const map::View dragged = map::Panned(zoomed, 0, 100000);
  EXPECT_GE(dragged.area.top, -90);
}

TEST(Projection, FitHoldsThePlacesWithAMarginTheShortWayRound) {
  const map::View view = map::FitView({kGuangzhou, kBeijing, kMountainView}, 1280, 800);
  // Across the Pacific: some 125 degrees of longitude, not the 235 across Africa.
  EXPECT_LT(view.area.width, 200);
  EXPECT_NEAR(view.area.width / view.area.height, 1280.0 / 800.0, 1e-9);
  for (const model::Coordinates& at : {kGuangzhou, kBeijing, kMountainView}) {
    const map::PixelPoint p =
        map::ToPixels(view, {map::IntoWindow(view, at.longitude), -at.latitude});
    EXPECT_GT(p.x, 40);
    EXPECT_LT(p.x, 1240);
    EXPECT_GT(p.y, 40);
    EXPECT_LT(p.y, 760);
  }
}

TEST(Arcs, CrossTheAntimeridianTheShortWayAndAreCutThere) {
  const model::Route route = RouteOf({Hop(7, kGuangzhou), Hop(8, kMountainView)});
  // Whole world: the path leaves at the right edge and comes back at the left, in two pieces.
  const map::Scene world = Build(route, map::WorldView(1280, 800));
  ASSERT_EQ(world.arcs.size(), 2u);
  for (const map::Arc& arc : world.arcs) {
    EXPECT_LT(LongestStep(arc.points), 3);
    for (const map::Point& p : arc.points) {
      EXPECT_GE(p.x, -180 - 1e-9);
      EXPECT_LE(p.x, 180 + 1e-9);
      EXPECT_GT(std::abs(p.x), 110) << "the long way round, across Africa";
    }
  }
  EXPECT_NEAR(world.arcs[0].points.front().x, kGuangzhou.longitude, 1e-9);
  EXPECT_NEAR(world.arcs[0].points.back().x, 180, 1e-9);
  EXPECT_NEAR(world.arcs[1].points.front().x, -180, 1e-9);
  EXPECT_NEAR(world.arcs[1].points.front().y, world.arcs[0].points.back().y, 1e-9);
  EXPECT_NEAR(world.arcs[1].points.back().x, kMountainView.longitude, 1e-9);
  // It bends north of both ends, as a great circle at those latitudes does.
  double north = 90;
  for (const map::Arc& arc : world.arcs) {
    for (const map::Point& p : arc.points) north = std::min(north, p.y);
  }
  EXPECT_LT(north, -45);

  // Fitted across the Pacific: one piece, on past 180.
  const map::Scene fitted = Build(route, map::FitRoute(route, 1280, 800));
  ASSERT_EQ(fitted.arcs.size(), 1u);
  EXPECT_LT(LongestStep(fitted.arcs[0].points), 3);
  EXPECT_NEAR(fitted.arcs[0].points.back().x, 360 + kMountainView.longitude, 1e-9);
  ASSERT_EQ(fitted.markers.size(), 2u);
  EXPECT_NEAR(fitted.markers[1].at.x, 360 + kMountainView.longitude, 1e-9);

  // A short hop across the meridian: Fiji to Samoa stays a short hop.
  const map::Scene islands = Build(RouteOf({Hop(1, kSuva), Hop(2, kApia)}),
                                   map::WorldView(1280, 800));
  double length = 0;
  for (const map::Arc& arc : islands.arcs) {
    for (std::size_t i = 1; i < arc.points.size(); ++i) {
      length += std::hypot(arc.points[i].x - arc.points[i - 1].x,
                           arc.points[i].y - arc.points[i - 1].y);
    }
  }
  EXPECT_LT(length, 15);
  EXPECT_EQ(islands.arcs.size(), 2u);
}

TEST(Markers, ConsecutiveHopsAtOnePlaceShareAMarker) {
  const model::Route route = RouteOf({Hop(1, std::nullopt), Hop(2, kBeijing), Hop(3, kBeijing),
                                      Hop(4, kGuangzhou), Hop(5, kBeijing), Hop(6, kGuangzhou),
                                      Hop(7, kGuangzhou), Hop(8, kGuangzhou)});
  const map::Scene scene = Build(route, map::FitRoute(route, 1280, 800));
  ASSERT_EQ(scene.markers.size(), 2u);
  EXPECT_EQ(scene.markers[0].label, u"2-3, 5");
  EXPECT_EQ(scene.markers[1].label, u"4, 6-8");
  EXPECT_EQ(scene.markers[1].hops, (std::vector<int>{4, 6, 7, 8}));
  // The marker's text tells each hop: number, address, times, whole location.
  EXPECT_NE(scene.markers[1].title.find(u"Hop 6: 192.0.2.6  10 ms  10 ms  10 ms"),
            text::Text::npos);
  EXPECT_NE(scene.markers[1].title.find(u"Somewhere, Some Country"), text::Text::npos);
  // No arc between hops at one place; one each way between the two places, three in all.
  EXPECT_EQ(scene.arcs.size(), 3u);

  const struct {
    std::vector<int> hops;
    const char16_t* numbers;
  } cases[] = {{{8, 9, 10, 11}, u"8-11"}, {{3}, u"3"}, {{3, 7}, u"3, 7"},
               {{1, 2, 4, 5, 6, 9}, u"1-2, 4-6, 9"}, {{11, 8, 10, 9}, u"8-11"}, {{}, u""}};
  for (const auto& c : cases) EXPECT_EQ(route_map::HopNumbers(c.hops), c.numbers);
}

TEST(Markers, ARouteWithNoLocatedHopShowsTheWorld) {
  const model::Route route = RouteOf({Hop(1, std::nullopt), Hop(2, std::nullopt)});
  const map::View view = map::FitRoute(route, 1280, 800);
  EXPECT_EQ(view, map::WorldView(1280, 800));
  EXPECT_GE(view.area.width, 360);
  const map::Scene scene = Build(route, view);
  EXPECT_TRUE(scene.markers.empty());
  EXPECT_TRUE(scene.arcs.empty());
  EXPECT_TRUE(scene.labels.empty());
  EXPECT_FALSE(scene.graticule.empty());
  EXPECT_EQ(scene.caption, u"No hop has a place yet");
  EXPECT_NE(scene.credit.find(u"Natural Earth"), text::Text::npos);
  EXPECT_NE(scene.credit.find(u"IP Geolocation by DB-IP"), text::Text::npos);
  // Nothing of the route is drawn, so the legend names nothing.
  EXPECT_TRUE(scene.legend.empty());
  // An empty route too.
  EXPECT_TRUE(Build(model::Route{}, map::FitRoute(model::Route{}, 300, 200)).markers.empty());
}

TEST(Labels, KeptApartAndInsideTheView) {
  // Thirty hops in a tight cluster and a few at the edges of the view.
  std::vector<model::RouteHop> hops;
  for (int i = 0; i < 30; ++i) {
    hops.push_back(Hop(i + 1, model::Coordinates{48 + (i % 6) * 0.4, 2 + (i / 6) * 0.5}));
  }
  hops.push_back(Hop(31, kSaoPaulo));
  hops.push_back(Hop(32, kBeijing));
  const model::Route route = RouteOf(hops);
  for (const map::View& view : {map::FitRoute(route, 1280, 800), map::WorldView(640, 400)}) {
    const map::Scene scene = Build(route, view);
    ASSERT_EQ(scene.markers.size(), 32u);
    ASSERT_GT(scene.labels.size(), 8u);
    const map::PixelRect picture{0, 0, view.width, view.height};
    for (std::size_t i = 0; i < scene.labels.size(); ++i) {
      const map::Label& label = scene.labels[i];
      EXPECT_TRUE(picture.Contains(label.box)) << "label " << i << " off the edge";
      EXPECT_FALSE(label.box.Intersects(scene.legendBox));
      EXPECT_FALSE(label.box.Intersects(scene.creditBox));
      for (std::size_t j = i + 1; j < scene.labels.size(); ++j) {
        EXPECT_FALSE(label.box.Intersects(scene.labels[j].box)) << i << " and " << j;
      }
      for (const map::Marker& marker : scene.markers) {
        const map::PixelPoint c = map::ToPixels(view, marker.at);
        const map::PixelRect dot{c.x + marker.nudge.x - map::kMarkerRadius,
                                 c.y + marker.nudge.y - map::kMarkerRadius,
                                 2 * map::kMarkerRadius, 2 * map::kMarkerRadius};
        EXPECT_FALSE(label.box.Intersects(dot));
      }
    }
  }
  // Beside the right edge the label goes to the left of its marker.
  const model::Route edge = RouteOf({Hop(1, model::Coordinates{0, 179.5})});
  const map::Scene scene = Build(edge, map::WorldView(1280, 800));
  ASSERT_EQ(scene.labels.size(), 1u);
  EXPECT_LT(scene.labels[0].box.Right(), map::ToPixels(scene.view, scene.markers[0].at).x);
}

TEST(Doubt, DoubtedHopsAndTheirArcsHaveTheirOwnStyle) {
  const char16_t* reason =
      u"Mountain View is 9,550 km from hop 3 (Beijing): answering in 44 ms and 4 ms they can be "
      u"at most 5,200 km apart";
  const model::Route route =
      RouteOf({Hop(3, kBeijing, 4), Hop(7, kGuangzhou, 38), Hop(8, kMountainView, 45, reason),
               Hop(9, kMountainView, 44, reason), Hop(10, std::nullopt),
               Hop(11, kMountainView, 44, reason), Hop(12, kMountainView, 150)});
  const map::Scene scene = Build(route, map::FitRoute(route, 1280, 800));
  ASSERT_EQ(scene.markers.size(), 4u);
  EXPECT_FALSE(scene.markers[0].doubted);
  EXPECT_FALSE(scene.markers[1].doubted);
  EXPECT_TRUE(scene.markers[2].doubted);
  EXPECT_EQ(scene.markers[2].label, u"8-9, 11");
  EXPECT_NE(scene.markers[2].title.find(text::Text(u"Doubted: ") + reason), text::Text::npos);
  // The trusted hop 12 at the same place has its own marker, moved off the doubted one.
  EXPECT_FALSE(scene.markers[3].doubted);
  EXPECT_EQ(scene.markers[3].label, u"12");
  EXPECT_NE(scene.markers[3].nudge, (map::PixelPoint{0, 0}));
  // The path runs through the trusted hops alone: 3 -> 7 across hops the route does not hold,
  // then 7 -> 12 across the doubted hops 8, 9 and 11 and the placeless 10, both dashed.
  ASSERT_GE(scene.arcs.size(), 2u);
  EXPECT_TRUE(scene.arcs.front().dashed);
  EXPECT_EQ(std::make_pair(scene.arcs.front().fromHop, scene.arcs.front().toHop),
            std::make_pair(3, 7));
  for (std::size_t i = 1; i < scene.arcs.size(); ++i) {
    EXPECT_TRUE(scene.arcs[i].dashed);
    EXPECT_EQ(std::make_pair(scene.arcs[i].fromHop, scene.arcs[i].toHop), std::make_pair(7, 12));
  }
  bool legendTellsDoubt = false;
  for (const map::LegendItem& item : scene.legend) {
    legendTellsDoubt |= item.swatch == map::LegendSwatch::Doubted;
  }
  EXPECT_TRUE(legendTellsDoubt);
  // The marker under the pointer: the doubted one, not the trusted one beside it.
  const map::PixelPoint at = map::ToPixels(scene.view, scene.markers[2].at);
  EXPECT_EQ(map::MarkerAt(scene, at), 2);
  EXPECT_EQ(map::MarkerAt(scene, {at.x + scene.markers[3].nudge.x, at.y + scene.markers[3].nudge.y}),
            3);
  EXPECT_EQ(map::MarkerAt(scene, {at.x + 200, at.y + 200}), -1);
}

TEST(Arcs, DashedAcrossHopsWithoutAPlace) {
  const model::Route route = RouteOf({Hop(1, kAmsterdam), Hop(2, std::nullopt),
                                      Hop(3, kSaoPaulo), Hop(5, kMountainView)});
  const map::Scene scene = Build(route, map::FitRoute(route, 1280, 800));
  ASSERT_EQ(scene.arcs.size(), 2u);
  EXPECT_TRUE(scene.arcs[0].dashed);   // across hop 2, which has no place
  EXPECT_TRUE(scene.arcs[1].dashed);   // across hop 4, which sent no answer at all
  const model::Route plain = RouteOf({Hop(1, kAmsterdam), Hop(2, kSaoPaulo)});
  const map::Scene solid = Build(plain, map::FitRoute(plain, 1280, 800));
  ASSERT_EQ(solid.arcs.size(), 1u);
  EXPECT_FALSE(solid.arcs[0].dashed);
  bool legendTellsGap = false;
  for (const map::LegendItem& item : scene.legend) {
    legendTellsGap |= item.swatch == map::LegendSwatch::Unplaced;
  }
  EXPECT_TRUE(legendTellsGap);
}

TEST(Outline, DecodedDeltasWrapAtSixteenBits) {
  // From 179.00 east to -179.00 and back: steps that do not fit 16 bits as plain differences
  // when taken from -327.68, as the first point's is from 0.
  const std::uint32_t sizes[] = {3, 2};
  const std::int16_t deltas[] = {
      17900, 4000,                                       // 179.00, 40.00
      static_cast<std::int16_t>(-17900 - 17900), -100,   // -179.00, 39.00
      100, 0,                                            // -178.00, 39.00
      static_cast<std::int16_t>(32767 + 17800 - 65536), 0,  // 327.67 (no ring goes there)
      -32767, -4000};
  const map::Outline outline = map::DecodeOutline(sizes, 2, deltas, 5);
  ASSERT_EQ(outline.rings.size(), 2u);
  EXPECT_EQ(outline.points[0], (map::Point{179, -40}));
  EXPECT_EQ(outline.points[1], (map::Point{-179, -39}));
  EXPECT_EQ(outline.points[2], (map::Point{-178, -39}));
  EXPECT_NEAR(outline.points[3].x, 327.67, 1e-9);
  EXPECT_NEAR(outline.points[4].x, 0, 1e-9);
  EXPECT_NEAR(outline.points[4].y, 1, 1e-9);
  EXPECT_DOUBLE_EQ(outline.rings[0].bounds.left, -179);
  EXPECT_DOUBLE_EQ(outline.rings[0].bounds.width, 358);
}

TEST(Outline, CompiledCountriesCrossTheMeridianUnbroken) {
  const map::Outline* fine = map::CountryOutline(map::Detail::Fine);
  if (fine == nullptr) GTEST_SKIP() << "built without map data: " << map::data::kProvenance;
  EXPECT_GT(fine->rings.size(), 1500u);
  EXPECT_GT(fine->points.size(), 90000u);
  ASSERT_NE(map::CountryOutline(map::Detail::Coarse), nullptr);
  EXPECT_LT(map::CountryOutline(map::Detail::Coarse)->points.size(), fine->points.size() / 5);
  // Chukotka and Fiji reach past the 180th meridian without a step across the world.
  int across = 0;
  for (const map::Ring& ring : fine->rings) {
    if ((ring.bounds.Right() > 180.01 && ring.bounds.left < 180) ||
        (ring.bounds.left < -180.01 && ring.bounds.Right() > -180)) {
      ++across;
      std::vector<map::Point> points(fine->points.begin() + ring.begin,
                                     fine->points.begin() + ring.begin + ring.count);
      EXPECT_LT(LongestStep(points), 20);
    }
  }
  EXPECT_GE(across, 2);
  // In the world's view such a ring shows twice: at its place and a turn to the west.
  map::Scene scene;
  scene.view = map::WorldView(1280, 800);
  scene.outline = fine;
  int visits = 0, shifted = 0;
  map::ForEachVisibleRing(scene, [&](const map::Ring& ring, double shift) {
    ++visits;
    if (shift != 0) {
      ++shifted;
      // Past the east edge it shows again at the west one, and the other way round.
      if (shift == -360) {
        EXPECT_GT(ring.bounds.Right(), 180);
      } else {
        EXPECT_EQ(shift, 360);
        EXPECT_LT(ring.bounds.left, -180);
      }
    }
  });
  EXPECT_GE(shifted, across);
  EXPECT_EQ(visits - shifted, static_cast<int>(fine->rings.size()));
}

}  // namespace

namespace {

TEST(Png, StoredPictureWithItsChunks) {
  const std::uint32_t pixels[] = {0xff0000, 0x00ff00, 0x0000ff, 0x123456, 0xabcdef, 0x000000};
  const std::string png = map::EncodePng(3, 2, pixels);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\3\0\0\0\2", 8));
  // IEND's CRC is fixed, and ends the file.
  EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
  // The rows as they stand, each after its filter byte.
  EXPECT_NE(png.find(std::string("\0\xff\0\0\0\xff\0\0\0\xff", 10)), std::string::npos);
  EXPECT_NE(png.find(std::string("\0\x12\x34\x56\xab\xcd\xef\0\0\0", 10)), std::string::npos);
}

}  // namespace

namespace {

TEST(Repaint, AHopRepaintsWhatItAddsAndAMovedViewEverything) {
  const model::Route two = RouteOf({Hop(1, kAmsterdam), Hop(2, kSaoPaulo)});
  model::Route three = two;
  three.hops.push_back(Hop(3, model::Coordinates{-22.9, -43.2}));  // Rio, beside Sao Paulo
  const map::View view = map::FitRoute(two, 1280, 800);
  const map::Scene before = Build(two, view), after = Build(three, view);
  EXPECT_TRUE(map::ChangedAreas(before, Build(two, view)).empty());
  EXPECT_TRUE(map::SameDrawing(before, Build(two, view)));
  const std::vector<map::PixelRect> areas = map::ChangedAreas(before, after);
  ASSERT_FALSE(areas.empty());
  // The new marker is inside what is repainted; Amsterdam, which did not change, is not.
  const auto covered = [&](map::PixelPoint p) {
    for (const map::PixelRect& a : areas) {
      if (p.x >= a.left && p.x <= a.Right() && p.y >= a.top && p.y <= a.Bottom()) return true;
    }
    return false;
  };
  EXPECT_TRUE(covered(map::ToPixels(view, after.markers[2].at)));
  EXPECT_FALSE(covered(map::ToPixels(view, after.markers[0].at)));
  // A probe's time changes what a hover tells, not the picture.
  model::Route slower = two;
  slower.hops[1].times[2] = {model::ProbeTime::Kind::kMilliseconds, 99};
  EXPECT_TRUE(map::ChangedAreas(before, Build(slower, view)).empty());
  // Another view: all of it.
  const map::View moved = map::Panned(view, 10, 0);
  const std::vector<map::PixelRect> all = map::ChangedAreas(before, Build(two, moved));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], (map::PixelRect{0, 0, 1280, 800}));
}

TEST(Repaint, TheViewFollowsTheRouteOnlyForAPlaceThatNeedsRoom) {
  model::Route route = RouteOf({Hop(1, kAmsterdam), Hop(2, kSaoPaulo)});
  const map::View first = map::FollowRoute(map::WorldView(1280, 800), route, 1280, 800);
  EXPECT_EQ(first, map::FitRoute(route, 1280, 800));
  // Rio lies well inside: the view stays.
  route.hops.push_back(Hop(3, model::Coordinates{-22.9, -43.2}));
  EXPECT_EQ(map::FollowRoute(first, route, 1280, 800), first);
  // Beijing does not: the view fits again.
  route.hops.push_back(Hop(4, kBeijing));
  const map::View wider = map::FollowRoute(first, route, 1280, 800);
  EXPECT_EQ(wider, map::FitRoute(route, 1280, 800));
  // A new trace: the whole world until a hop is located.
  EXPECT_EQ(map::FollowRoute(wider, model::Route{}, 1280, 800), map::WorldView(1280, 800));
  // Far too wide for what the route needs: fitted again.
  const model::Route near = RouteOf({Hop(1, kAmsterdam), Hop(2, model::Coordinates{50.1, 8.7})});
  EXPECT_EQ(map::FollowRoute(map::WorldView(1280, 800), near, 1280, 800),
            map::FitRoute(near, 1280, 800));
}

}  // namespace

namespace {

using testing_support::kJohannesburg;
using testing_support::kLondon;
using testing_support::kSydney;
using testing_support::kTokyo;
constexpr model::Coordinates kSvalbard{78.2232, 15.6267};

model::Bound BoundOf(int within, int ofHop, std::vector<model::AreaCircle> circles) {
  return model::Bound{within, ofHop, std::move(circles)};
}

model::Route Johannesburg() { return testing_support::JohannesburgRoute(); }

bool InsideAll(const std::vector<model::AreaCircle>& circles, const model::Coordinates& at) {
  for (const model::AreaCircle& circle : circles) {
    if (map::DistanceKm(circle.centre, at) > circle.radiusKilometres) return false;
  }
  return true;
}

// Every point of a grid over the view, but those within margin km of a circle's edge (where the
// traced boundary may stand either side), is inside the contours exactly when it is inside every
// circle; and the contours stay inside the view's window of longitudes.
void ExpectTheIntersection(const map::View& view, const std::vector<model::AreaCircle>& circles,
                           double margin) {
  const std::vector<map::Contour> contours = map::CirclesIntersection(view, circles);
  const double west = view.CentreX() - 180;
  for (const map::Contour& contour : contours) {
    for (const map::Point& p : contour) {
      EXPECT_GE(p.x, west - 1e-9);
      EXPECT_LE(p.x, west + 360 + 1e-9);
      EXPECT_GE(p.y, -90 - 1e-9);
      EXPECT_LE(p.y, 90 + 1e-9);
    }
  }
  int checked = 0, inside = 0;
  for (double lat = -89.5; lat < 90; lat += 1.7) {
    for (double x = west + 0.35; x < west + 360; x += 1.9) {
      const model::Coordinates at{lat, x};
      bool nearEdge = false;
      for (const model::AreaCircle& circle : circles) {
        nearEdge |= std::abs(map::DistanceKm(circle.centre, at) - circle.radiusKilometres) < margin;
      }
      if (nearEdge) continue;
      ++checked;
      const bool expected = InsideAll(circles, at);
      inside += expected;
      EXPECT_EQ(map::InsideContours(contours, {x, -lat}), expected) << lat << "," << x;
    }
  }
  EXPECT_GT(checked, 10000);
  EXPECT_GT(inside, 20) << "the fixture's region is too small to tell";
}

TEST(Areas, TheIntersectionOfCirclesOnTheSphere) {
  const map::View world = map::WorldView(1280, 800);
  const map::View pacific = map::FitView({kSydney, kMountainView}, 1280, 800);
  const struct {
    const char* what;
    map::View view;
    std::vector<model::AreaCircle> circles;
  } cases[] = {
      // Round Sydney far past the 180th meridian: in a view centred on Greenwich it shows at both
      // edges, and in one over the Pacific whole.
      {"Sydney, world", world, {{kSydney, 4500}}},
      {"Sydney, Pacific", pacific, {{kSydney, 4500}}},
      // Over the North Pole and down the far side to 84 degrees north.
      {"Svalbard", world, {{kSvalbard, 2000}}},
      {"South Pole", world, {{{-75, 120}, 3000}}},
      // Two circles' lens, and a circle of more than half the Earth less a small one's hole.
      {"lens", world, {{kJohannesburg, 4000}, {kSaoPaulo, 5500}}},
      {"most of the Earth", world, {{kLondon, 15000}, {kBeijing, 16000}}},
      {"the Johannesburg hop", world, {{kJohannesburg, 1900}, {kLondon, 16600}, {kTokyo, 30600}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTheIntersection(c.view, c.circles, 250);
  }
}

TEST(Areas, CrossTheSeamAndCoverAPoleAsTheMapDrawsThem) {
  const map::View world = map::WorldView(1280, 800);
  // A circle round Sydney in the world's view: cut at the seam into a piece at each edge.
  const std::vector<model::AreaCircle> sydney{{kSydney, 4500}};
  const std::vector<map::Contour> cut = map::CirclesIntersection(world, sydney);
  bool east = false, west = false;
  for (const map::Contour& contour : cut) {
    for (const map::Point& p : contour) {
      east |= std::abs(p.x - 180) < 1e-9;
      west |= std::abs(p.x + 180) < 1e-9;
    }
  }
  EXPECT_TRUE(east && west);
  EXPECT_TRUE(map::InsideContours(cut, map::Project(kSuva)));
  EXPECT_TRUE(map::InsideContours(cut, {map::IntoWindow(world, kApia.longitude), -kApia.latitude}));
  // Over the Pacific the same circle is one piece, Samoa a turn to the east.
  const map::View pacific = map::FitView({kSydney, kMountainView}, 1280, 800);
  const std::vector<map::Contour> whole = map::CirclesIntersection(pacific, sydney);
  EXPECT_EQ(whole.size(), 1u);
  EXPECT_TRUE(map::InsideContours(whole, {360 + kApia.longitude, -kApia.latitude}));
  // Round Svalbard: the top edge of the map along the whole turn is inside.
  const std::vector<map::Contour> polar =
      map::CirclesIntersection(world, std::vector<model::AreaCircle>{{kSvalbard, 2000}});
  double leftmost = 1e9, rightmost = -1e9;
  for (const map::Contour& contour : polar) {
    for (const map::Point& p : contour) {
      if (p.y == -90) {
        leftmost = std::min(leftmost, p.x);
        rightmost = std::max(rightmost, p.x);
      }
    }
  }
  EXPECT_DOUBLE_EQ(leftmost, -180);
  EXPECT_DOUBLE_EQ(rightmost, 180);
  EXPECT_TRUE(map::InsideContours(polar, {-164.4, -85}));   // past the pole
  EXPECT_FALSE(map::InsideContours(polar, {-164.4, -80}));
}

TEST(Areas, NoneWhereTheCirclesDoNotMeetAndAllWhereNoneBounds) {
  const map::View world = map::WorldView(1280, 800);
  EXPECT_TRUE(map::CirclesIntersection(
                  world, std::vector<model::AreaCircle>{{kLondon, 1000}, {kSydney, 1000}})
                  .empty());
  // Circles round the whole Earth bound nothing: all of the view's window.
  const std::vector<map::Contour> all =
      map::CirclesIntersection(world, std::vector<model::AreaCircle>{{kLondon, 30000}});
  EXPECT_TRUE(map::InsideContours(all, {179.9, 89.9}));
  EXPECT_TRUE(map::InsideContours(all, {-179.9, -89.9}));
  EXPECT_TRUE(map::CirclesIntersection(world, {}).size() == 1);
}

// The stretches of a scene's path as (from, to, dashed), a stretch cut at the seam once.
std::vector<std::tuple<int, int, bool>> Stretches(const map::Scene& scene) {
  std::vector<std::tuple<int, int, bool>> stretches;
  for (const map::Arc& arc : scene.arcs) {
    const std::tuple<int, int, bool> stretch{arc.fromHop, arc.toHop, arc.dashed};
    if (stretches.empty() || stretches.back() != stretch) stretches.push_back(stretch);
  }
  return stretches;
}

TEST(Path, RunsThroughTheTrustedHopsAndIsDashedAcrossTheOthers) {
  model::Route twoEntries = RouteOf({Hop(1, kAmsterdam), Hop(2, kLondon), Hop(3, kSaoPaulo)});
  twoEntries.hops[1].entryIndex = 1;
  model::RouteHop second = Hop(2, kBeijing);  // another responder of hop 2
  twoEntries.hops.insert(twoEntries.hops.begin() + 2, second);
  const struct {
    const char* what;
    model::Route route;
    std::vector<std::tuple<int, int, bool>> stretches;
  } cases[] = {
      {"Johannesburg", Johannesburg(), {{2, 5, true}, {5, 6, false}}},
      {"consecutive", RouteOf({Hop(1, kAmsterdam), Hop(2, kLondon), Hop(3, kSaoPaulo)}),
       {{1, 2, false}, {2, 3, false}}},
      {"doubted first and last",
       RouteOf({Hop(1, kSydney, 2, u"far"), Hop(2, kAmsterdam), Hop(3, kLondon),
                Hop(4, kSydney, 2, u"far")}),
       {{2, 3, false}}},
      {"a missing hop number", RouteOf({Hop(1, kAmsterdam), Hop(3, kLondon)}), {{1, 3, true}}},
      {"no trusted hop", RouteOf({Hop(1, kSydney, 2, u"far"), Hop(2, std::nullopt)}), {}},
      // Two entries of hop 2: the path goes on from the last, never between the two.
      {"two responders", twoEntries, {{1, 2, false}, {2, 3, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const map::Scene scene = Build(c.route, map::FitRoute(c.route, 1280, 800));
    EXPECT_EQ(Stretches(scene), c.stretches);
    // No stretch touches a doubted hop's marker.
    for (const map::Marker& marker : scene.markers) {
      if (!marker.doubted) continue;
      for (const map::Arc& arc : scene.arcs) {
        for (const map::Point& p : arc.points) {
          EXPECT_GT(std::hypot(p.x - marker.at.x, p.y - marker.at.y), 1)
              << text::ToUtf8(marker.label);
        }
      }
    }
  }
}

TEST(Areas, TheSceneHoldsEachDoubtedHopsAreaAndTheStart) {
  const model::Route route = Johannesburg();
  const map::Scene scene = Build(route, map::FitRoute(route, 1280, 800));
  // Hops 3 and 7 share Sydney's doubted marker; each has its area, about Johannesburg.
  ASSERT_EQ(scene.areas.size(), 2u);
  const map::Point johannesburg = map::Project(kJohannesburg);
  for (const map::Area& area : scene.areas) {
    ASSERT_GE(area.marker, 0);
    EXPECT_TRUE(scene.markers[area.marker].doubted);
    EXPECT_NE(std::find(scene.markers[area.marker].hops.begin(),
                        scene.markers[area.marker].hops.end(), area.hop),
              scene.markers[area.marker].hops.end());
    EXPECT_TRUE(map::InsideContours(area.contours, johannesburg));
    EXPECT_FALSE(map::InsideContours(area.contours, scene.markers[area.marker].at));
    EXPECT_TRUE(map::PixelRect({0, 0, 1280, 800}).Intersects(area.box));
  }
  EXPECT_EQ(scene.areas[0].hop, 3);
  EXPECT_EQ(scene.areas[1].hop, 7);
  // Hop 7 answered later, so it can be further: its area holds hop 3's.
  EXPECT_GT(scene.areas[1].box.width, scene.areas[0].box.width);
  // The start, within 500 km of Johannesburg, faint and named.
  EXPECT_TRUE(map::InsideContours(scene.start.contours, johannesburg));
  EXPECT_FALSE(map::InsideContours(scene.start.contours, {johannesburg.x + 8, johannesburg.y}));
  ASSERT_TRUE(scene.startLabel.has_value());
  EXPECT_EQ(scene.startLabel->text, u"Start");
  for (const map::Label& label : scene.labels) {
    EXPECT_FALSE(label.box.Intersects(scene.startLabel->box));
  }
  // A start the first hops bind no closer than a continent is not drawn.
  model::Route wide = route;
  wide.start->withinKilometres = route_map::kStartAreaMostKilometres + 1;
  const map::Scene far = Build(wide, map::FitRoute(wide, 1280, 800));
  EXPECT_TRUE(far.start.contours.empty());
  EXPECT_FALSE(far.startLabel.has_value());
  EXPECT_EQ(far.areas.size(), 2u);
}

TEST(Legend, NamesExactlyTheStylesDrawn) {
  using S = map::LegendSwatch;
  model::Route noStart = Johannesburg();
  noStart.start.reset();
  model::Route noBounds = noStart;
  for (model::RouteHop& hop : noBounds.hops) {
    if (hop.doubt) hop.doubt->bound = {};
  }
  const struct {
    const char* what;
    model::Route route;
    std::vector<S> swatches;
  } cases[] = {
      {"Johannesburg", Johannesburg(),
       {S::Hop, S::Doubted, S::Path, S::Unplaced, S::Area, S::Start}},
      {"without its start", noStart, {S::Hop, S::Doubted, S::Path, S::Unplaced, S::Area}},
      {"doubts without bounds", noBounds, {S::Hop, S::Doubted, S::Path, S::Unplaced}},
      {"sound", RouteOf({Hop(1, kAmsterdam), Hop(2, kLondon)}), {S::Hop, S::Path}},
      {"a gap only", RouteOf({Hop(1, kAmsterdam), Hop(3, kLondon)}), {S::Hop, S::Unplaced}},
      {"one place", RouteOf({Hop(1, kAmsterdam), Hop(2, kAmsterdam)}), {S::Hop}},
      {"doubted only", RouteOf({Hop(1, kSydney, 1, u"far")}), {S::Doubted}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const map::Scene scene = Build(c.route, map::FitRoute(c.route, 1280, 800));
    std::vector<S> swatches;
    for (const map::LegendItem& item : scene.legend) swatches.push_back(item.swatch);
    EXPECT_EQ(swatches, c.swatches);
    // What the scene holds, style by style, agrees.
    const auto has = [&](S s) {
      return std::find(swatches.begin(), swatches.end(), s) != swatches.end();
    };
    EXPECT_EQ(has(S::Area), !scene.areas.empty());
    EXPECT_EQ(has(S::Start), !scene.start.contours.empty());
    EXPECT_EQ(has(S::Unplaced), std::any_of(scene.arcs.begin(), scene.arcs.end(),
                                            [](const map::Arc& arc) { return arc.dashed; }));
  }
}

TEST(Repaint, ShadingAnotherMarkerRepaintsItsAreasAlone) {
  const model::Route route = Johannesburg();
  const map::Scene scene = Build(route, map::FitRoute(route, 1280, 800));
  const int sydney = scene.areas[0].marker;
  EXPECT_TRUE(map::ShadingChanged(scene, sydney, sydney).empty());
  EXPECT_TRUE(map::ShadingChanged(scene, map::kNoMarker, 0).empty());  // a trusted marker
  const std::vector<map::PixelRect> shown = map::ShadingChanged(scene, map::kNoMarker, sydney);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], scene.areas[0].box);
  EXPECT_EQ(shown[1], scene.areas[1].box);
  EXPECT_EQ(map::ShadingChanged(scene, sydney, map::kNoMarker), shown);
  // A document's shading holds every area.
  EXPECT_EQ(map::ShadingChanged(scene, map::kNoMarker, map::kEveryArea).size(), 2u);
  for (const map::Area& area : scene.areas) {
    EXPECT_TRUE(map::Shaded(area, map::kEveryArea));
    EXPECT_TRUE(map::Shaded(area, sydney));
    EXPECT_FALSE(map::Shaded(area, map::kNoMarker));
  }
  // A new bound for hop 7 repaints its area's box, the rest of the picture staying.
  model::Route tighter = route;
  tighter.hops[6].doubt->bound.area[0].radiusKilometres = 800;
  const std::vector<map::PixelRect> changed =
      map::ChangedAreas(scene, Build(tighter, scene.view));
  EXPECT_NE(std::find(changed.begin(), changed.end(), scene.areas[1].box), changed.end());
  EXPECT_EQ(std::find(changed.begin(), changed.end(), scene.areas[0].box), changed.end());
}

TEST(Routes, SeveralShareMarkersByPlaceAndKeepTheirOwnPaths) {
  model::Route first = RouteOf({Hop(1, kAmsterdam), Hop(2, kLondon)});
  model::Route second = RouteOf({Hop(1, kSaoPaulo), Hop(2, kLondon), Hop(3, kBeijing)});
  second.hops[2].doubt = model::Doubt{u"far", {1}, BoundOf(900, 2, {{kLondon, 900}})};
  first.start = BoundOf(300, 1, {{kAmsterdam, 300}});
  const std::vector<model::Route> routes{first, second};
  const map::Scene scene =
      route_map::BuildScene(routes, map::FitRoutes(routes, 1280, 800), u"credit");
  // Amsterdam, London (both routes' hop 2), Sao Paulo, and Beijing doubted.
  ASSERT_EQ(scene.markers.size(), 4u);
  EXPECT_EQ(scene.markers[1].details.size(), 2u);
  EXPECT_EQ(scene.markers[1].label, u"2");
  EXPECT_NE(scene.markers[1].title.find(u"Route 1, hop 2: "), text::Text::npos);
  EXPECT_NE(scene.markers[1].title.find(u"Route 2, hop 2: "), text::Text::npos);
  std::vector<std::tuple<int, int, int>> stretches;
  for (const map::Arc& arc : scene.arcs) stretches.emplace_back(arc.route, arc.fromHop, arc.toHop);
  EXPECT_EQ(stretches, (std::vector<std::tuple<int, int, int>>{{0, 1, 2}, {1, 1, 2}}));
  ASSERT_EQ(scene.areas.size(), 1u);
  EXPECT_EQ(scene.areas[0].route, 1);
  EXPECT_EQ(scene.areas[0].marker, 3);
  // Each route has its own start: none is drawn for several.
  EXPECT_TRUE(scene.start.contours.empty());
  EXPECT_EQ(scene.caption, u"2 routes to example.net");
  // The view fits them all; one route alone is the scene it always was.
  EXPECT_EQ(map::FitRoutes(std::span(routes).first(1), 1280, 800), map::FitRoute(first, 1280, 800));
  const map::Scene one = Build(first, scene.view);
  EXPECT_EQ(one.markers[0].title.find(u"Hop 1: "), 0u);
  EXPECT_FALSE(one.start.contours.empty());
}

}  // namespace

namespace {

// The distance check's own bounds, on the route as the list gives it, draw the areas the fixture
// holds: the two agree, and the scene shades where the times allow.
TEST(Areas, TheDistanceChecksBoundsAreDrawn) {
  const model::Route expected = testing_support::JohannesburgRoute();
  model::Route route = expected;
  route.start.reset();
  for (model::RouteHop& hop : route.hops) hop.doubt.reset();
  trace::CheckDistances(route);
  ASSERT_TRUE(route.hops[2].doubt && route.hops[6].doubt);
  for (const int i : {2, 6}) {
    EXPECT_EQ(route.hops[i].doubt->bound.withinKilometres,
              expected.hops[i].doubt->bound.withinKilometres);
    EXPECT_EQ(route.hops[i].doubt->bound.ofHop, 2);
  }
  ASSERT_TRUE(route.start.has_value());
  EXPECT_EQ(route.start->withinKilometres, 500);
  const map::View view = map::FitRoute(route, 1280, 800);
  const map::Scene checked = Build(route, view), fixture = Build(expected, view);
  ASSERT_EQ(checked.areas.size(), 2u);
  ASSERT_FALSE(checked.start.contours.empty());
  // The same regions, point for point of a grid over the picture.
  int differ = 0, inside = 0;
  for (double x = 0; x < 1280; x += 8) {
    for (double y = 0; y < 800; y += 8) {
      const map::Point p = map::ToMap(view, {x, y});
      for (std::size_t a = 0; a < 2; ++a) {
        const bool in = map::InsideContours(checked.areas[a].contours, p);
        inside += in;
        differ += in != map::InsideContours(fixture.areas[a].contours, p);
      }
      differ += map::InsideContours(checked.start.contours, p) !=
                map::InsideContours(fixture.start.contours, p);
    }
  }
  EXPECT_GT(inside, 500);
  EXPECT_LT(differ, inside / 50);
}

}  // namespace
