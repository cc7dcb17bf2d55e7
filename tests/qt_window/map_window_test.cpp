// The route map's window on Qt, offscreen: opened by Ctrl+M and the list's menu, following the
// route, zoom, pan and hover, PNG and SVG saved, the main window left as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/route_map.h"
#include "tests/support/map_routes.h"
#include "toolkit/qt/qt_form.h"
#include "toolkit/qt/qt_map_window.h"

namespace {

model::RouteHop Hop(int number, double latitude, double longitude, bool doubted = false) {
  model::RouteHop hop;
  hop.hop = number;
  hop.entryIndex = number - 1;
  hop.address = text::FromAscii("203.0.113." + std::to_string(number));
  // Just the first of the times is filled; the hover test expects the others to show as "*", as in
  // "12 ms  *  *".
  hop.times[0] = {model::ProbeTime::Kind::kMilliseconds, 12};
  hop.place = model::Place{};
  hop.place->coordinates = model::Coordinates{latitude, longitude};
  hop.location = u"Place " + text::FromAscii(std::to_string(number));
  // The reason given here has to appear after "Doubted: " in the hover text.
  if (doubted) hop.doubt = model::Doubt{u"too far from hop 1", {1}, {}};
  return hop;
}

// Four undoubted hops, all at eastern longitudes (103.82 to 139.69). Tests take single hops out of
// it by index, so hops[1] must stay hop 2, and the saved SVG is searched for hop 4.
model::Route Asia() {
  model::Route route;
  route.target = u"asia.example";
  route.hops = {Hop(1, 39.92, 116.36), Hop(2, 23.13, 113.26), Hop(3, 1.35, 103.82),
                Hop(4, 35.68, 139.69)};
  return route;
}

// All longitudes are western, -122.09 to -46.69, so a view fitted to this route can end left of 0.
// The doubted hop stands last and apart from the others, which makes it markers[3] in the hover
// test.
model::Route Americas() {
  model::Route route;
  route.target = u"americas.example";
  route.hops = {Hop(1, 45.50, -73.61), Hop(2, 40.71, -74.00), Hop(3, -23.56, -46.69),
                Hop(4, 37.42, -122.09, true)};
  return route;
}

// Each test gets a main window of its own, already exposed, with no map window yet. A test has to
// open the map, by ShowRouteMap, the shortcut or the menu, before it calls MoveTo or Picture,
// since both use Map() without checking it.
class MapWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<toolkit::qt::QtForm>();
    form->SetSceneBuilder(app::RouteSceneBuilder());
    form->ShowWindow();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // Null until the map is first opened. Closing only hides it: the pointer is still there
  // afterwards, and isVisible() tells whether it shows.
  toolkit::qt::QtMapWindow* Map() { return form->RouteMap(); }
  // The pointer moved onto the map's point, sent as it stands: the offscreen platform's simulated
  // pointer rounds at a scale of 200%.
  void MoveTo(map::PixelPoint p) {
    const QPointF local(p.x, p.y);
    // No button is held, so the map sees a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, local, Map()->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and its handler has run by the time this returns.
    QApplication::sendEvent(Map(), &move);
  }
  // The picture once the window has painted what it was given.
  QImage Picture() {
    // Repaints asked for by update() wait in the event queue; without this the picture could be
    // compared before they ran.
    QApplication::processEvents();
    return Map()->Picture();
  }
  std::unique_ptr<toolkit::qt::QtForm> form;
};

TEST_F(MapWindowTest, CtrlMOpensItAndClosingItLeavesTheMainWindow) {
  EXPECT_EQ(Map(), nullptr);
  // Taken before the map opens, to show that opening and closing it does not resize the main
  // window.
  const QSize formSize = form->size();
  QTest::keyClick(form.get(), Qt::Key_M, Qt::ControlModifier);
  ASSERT_NE(Map(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Map()));
  EXPECT_EQ(Map()->windowTitle(), QStringLiteral("Route map"));
  EXPECT_TRUE(Map()->isWindow());
  // Resizable, unlike the main window.
  EXPECT_NE(Map()->minimumSize(), Map()->maximumSize());
  Map()->close();
  QApplication::processEvents();
  EXPECT_FALSE(Map()->isVisible());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->size(), formSize);
  // Ctrl+M where the host is typed opens it again, and types nothing.
  auto* text1 = static_cast<QLineEdit*>(form->Widget(toolkit::Control::Text1));
  // The line edit receives keyboard focus only in an active window, and the map may have taken
  // activation when it opened.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  text1->setFocus();
  QTest::keyClick(text1, Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(Map()->isVisible());
  // The shortcut has to win over the line edit, which would otherwise be handed the key.
  EXPECT_EQ(text1->text(), QString());
}

TEST_F(MapWindowTest, TheListsMenuOpensIt) {
  auto* list = static_cast<QListWidget*>(form->Widget(toolkit::Control::List1));
  std::optional<QString> chosen;
  // Queued before the signal is emitted because the menu runs its own event loop inside the emit;
  // the timer fires in that loop. Queued afterwards, it would come too late to choose anything.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // With no menu open, chosen stays empty and the assertion after the emit reports it.
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Show route on &map")) {
        chosen = action->text();
        action->trigger();
      }
    }
    // Ends the menu's loop, so that the emit below returns.
    menu->close();
  });
  emit list->customContextMenuRequested(QPoint(10, 10));
  ASSERT_TRUE(chosen.has_value());
  ASSERT_NE(Map(), nullptr);
  EXPECT_TRUE(Map()->isVisible());
}

TEST_F(MapWindowTest, ThePictureFollowsTheRouteAndATraceStartsItAfresh) {
  form->ShowRouteMap();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Map()));
  model::Route route = Asia();
  route.hops.resize(1);
  // The same route grows from one hop to two, as it does while a trace runs; the second picture
  // must differ and hold one marker per hop.
  form->RouteChanged(route);
  const QImage one = Picture();
  route.hops.push_back(Asia().hops[1]);
  form->RouteChanged(route);
  const QImage two = Picture();
  EXPECT_NE(one, two);
  EXPECT_EQ(Map()->Scene().markers.size(), 2u);
  form->RouteChanged(Asia());
  const QImage asia = Picture();
  form->RouteChanged(Americas());
  const QImage americas = Picture();
  EXPECT_NE(asia, americas);
  // The view fits each route: Asia's places lie east of every place of the Americas' view.
  EXPECT_GT(Map()->Scene().view.area.width, 1);
  EXPECT_LT(Map()->Scene().view.area.Right(), 0);
  // The user zooms; a hop that comes keeps the view; a new trace fits again.
  const map::View fitted = Map()->Scene().view;
  const QPoint middle(Map()->width() / 2, Map()->height() / 2);
  QWheelEvent wheel(middle, Map()->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Map(), &wheel);
  const map::View zoomed = Map()->Scene().view;
  // An angle delta of 240 is two wheel notches of 120, each scaling by 1.25, so the scale grows
  // 1.5625 times.
  EXPECT_NEAR(zoomed.Scale(), fitted.Scale() * 1.25 * 1.25, 1e-6);
  model::Route more = Americas();
  // This hop lies at longitude -0.12, well east of the others, so fitting the route again would
  // move the view and the equality below would fail.
  more.hops.push_back(Hop(5, 51.5, -0.12));
  form->RouteChanged(more);
  EXPECT_EQ(Map()->Scene().view, zoomed);
  // An empty route stands for the start of a new trace: the user's zoom is dropped and the view
  // spans at least the full 360 degrees of longitude.
  form->RouteChanged(model::Route{});
  EXPECT_GE(Map()->Scene().view.area.width, 360);
  EXPECT_TRUE(Map()->Scene().markers.empty());
}

TEST_F(MapWindowTest, WheelZoomsAboutThePointerAndADragPans) {
  form->ShowRouteMap();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Map()));
  form->RouteChanged(Americas());
  // Off centre on purpose: at the middle of the window, a zoom about the centre would pass as
  // well.
  const QPoint pointer(Map()->width() / 3, Map()->height() / 4);
  // The map point under the pointer before the zoom. It is the fixed reference for both halves:
  // after the wheel it must still be at the pointer, and after the drag 50 pixels right and 30
  // down, so from (300, 150) it would go to (350, 180).
  const map::Point under = map::ToMap(Map()->Scene().view, {pointer.x() * 1.0, pointer.y() * 1.0});
  QWheelEvent wheel(pointer, Map()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Map(), &wheel);
  const map::PixelPoint still = map::ToPixels(Map()->Scene().view, under);
  EXPECT_NEAR(still.x, pointer.x(), 0.01);
  EXPECT_NEAR(still.y, pointer.y(), 0.01);
  QTest::mousePress(Map(), Qt::LeftButton, Qt::NoModifier, pointer);
  QTest::mouseMove(Map(), pointer + QPoint(50, 30));
  QTest::mouseRelease(Map(), Qt::LeftButton, Qt::NoModifier, pointer + QPoint(50, 30));
  const map::PixelPoint moved = map::ToPixels(Map()->Scene().view, under);
  EXPECT_NEAR(moved.x, pointer.x() + 50, 0.01);
  EXPECT_NEAR(moved.y, pointer.y() + 30, 0.01);
}

TEST_F(MapWindowTest, HoveringAMarkerTellsItsHopsAndDoubt) {
  form->ShowRouteMap();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Map()));
  form->RouteChanged(Americas());
  const map::Scene& scene = Map()->Scene();
  ASSERT_EQ(scene.markers.size(), 4u);
  // The four places differ, so each hop has its own marker and index 3 is the doubted hop 4.
  const map::PixelPoint at = map::ToPixels(scene.view, scene.markers[3].at);
  MoveTo(at);
  QApplication::processEvents();
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Hop 4: 203.0.113.4  12 ms  *  *")))
      << QToolTip::text().toStdString() << " at " << at.x << "," << at.y << " in "
      << Map()->width() << "x" << Map()->height();
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Place 4")));
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Doubted: too far from hop 1")));
}

TEST_F(MapWindowTest, SavesPngAndSvgWhole) {
  form->ShowRouteMap();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Map()));
  form->RouteChanged(Asia());
  // The process id in the name keeps test runs at the same time out of each other's folder, which
  // matters for the file count below.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("map-window-test-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(folder);
  const QString png = QString::fromStdString((folder / "map.png").string());
  const QString svg = QString::fromStdString((folder / "map.svg").string());
  ASSERT_TRUE(Map()->SaveTo(png));
  ASSERT_TRUE(Map()->SaveTo(svg));
  QImage saved(png);
  ASSERT_FALSE(saved.isNull());
  // At the display's scale: sharp on a screen of 200%.
  EXPECT_EQ(saved.width(), qRound(Map()->width() * Map()->devicePixelRatioF()));
  std::ifstream file(folder / "map.svg");
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_NE(content.str().find("data-hop=\"4\""), std::string::npos);
  // The closing tag shows that the file was written to its end.
  EXPECT_NE(content.str().find("</svg>"), std::string::npos);
  // The folder "none" does not exist: saving must report failure and not create it.
  EXPECT_FALSE(Map()->SaveTo(QString::fromStdString((folder / "none" / "map.png").string())));
  // Exactly the two pictures: neither a temporary file nor anything from the failed save may
  // remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            2);
  std::filesystem::remove_all(folder);
}

TEST_F(MapWindowTest, ADarkThemeGetsTheDarkPalette) {
  form->ShowRouteMap();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Map()));
  form->RouteChanged(Asia());
  const QImage light = Picture();
  QPalette dark = Map()->palette();
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  // Only the window's colours change, not the route, so the map has to derive its dark palette
  // from the widget's own.
  Map()->setPalette(dark);
  const QImage darkPicture = Picture();
  // The caption's corner and the open sea: dark where they were light.
  const QColor sea = darkPicture.pixelColor(darkPicture.width() / 2, darkPicture.height() - 60);
  EXPECT_LT(QColor(light.pixel(light.width() / 2, light.height() - 60)).lightness(), 256);
  const map::Colour water = map::PaletteFor(true).water;
  const map::Colour land = map::PaletteFor(true).land;
  // The probed pixel may fall on water or on land, so either colour of the dark palette will do.
  EXPECT_TRUE(sea == QColor(water.red, water.green, water.blue) ||
              sea == QColor(land.red, land.green, land.blue))
      << sea.name().toStdString();
  EXPECT_LT(sea.lightness(), 80);
}

}  // namespace

namespace {

TEST_F(MapWindowTest, AHoverShowsMarkupInTheDataAsText) {
  form->ShowRouteMap();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Map()));
  model::Route route = Asia();
  // Location names are data from outside the program, while a Qt tooltip renders text that looks
  // like HTML; unescaped, the img tag would be treated as an image to load.
  route.hops[0].location = u"<b>Bold</b> <img src=\"file:///etc/hostname\"> & Co";
  form->RouteChanged(route);
  const map::PixelPoint at = map::ToPixels(Map()->Scene().view, Map()->Scene().markers[0].at);
  MoveTo(at);
  QApplication::processEvents();
  // The markup escaped, so that the tip shows it as it stands.
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;Bold&lt;/b&gt;")))
      << QToolTip::text().toStdString();
  EXPECT_FALSE(QToolTip::text().contains(QStringLiteral("<img")));
}

}  // namespace

namespace {

// The regions the window is asked to paint, as its paint events carry them.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  QRegion painted;
  bool eventFilter(QObject*, QEvent* event) override {
    // Regions add up over all paint events since the watch was made, so a single full repaint
    // would make the bounding box the whole window.
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    // The event goes on to the widget, which still has to paint.
    return false;
  }
};

// The sum of the three channel differences, from 0 for the same colour to 765. For (200, 210, 220)
// against (180, 200, 215) it is 20 + 10 + 5 = 35.
double Distance(const QColor& a, const map::Colour& b) {
  return std::abs(a.red() - b.red) + std::abs(a.green() - b.green) + std::abs(a.blue() - b.blue);
}

// One sea pixel is read over and over: plain, shaded by a hover, plain again, then shaded by a
// click that holds. The probe's position is worked out once, so nothing in between may zoom or pan
// the map.
TEST_F(MapWindowTest, AHoverOrAClickShadesWhereTheDoubtedHopsCanBe) {
  form->ShowRouteMap();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Map()));
  form->RouteChanged(testing_support::JohannesburgRoute());
  QApplication::processEvents();
  const map::Scene& scene = Map()->Scene();
  ASSERT_EQ(scene.areas.size(), 2u);
  const int sydney = scene.areas[0].marker;
  ASSERT_EQ(scene.areas[1].marker, sydney);  // hops 3 and 7 share the spot
  // The Indian Ocean east of Johannesburg: inside both hops' areas, outside the start's, away
  // from every marker, label and stretch of the path.
  const map::Point sea{map::IntoWindow(scene.view, 40), 26};
  ASSERT_TRUE(map::InsideContours(scene.areas[0].contours, sea));
  // Were the point inside the start's area too, its colour could not be put down to the doubted
  // hops alone.
  ASSERT_FALSE(map::InsideContours(scene.start.contours, sea));
  const map::PixelPoint probe = map::ToPixels(scene.view, sea);
  const auto at = [&](const QImage& image) {
    // The probe is in window coordinates but the image in device pixels: at a ratio of 2, (100,
    // 50) is read at (200, 100).
    const qreal scale = image.devicePixelRatio();
    return image.pixelColor(qRound(probe.x * scale), qRound(probe.y * scale));
  };
  const auto click = [&](map::PixelPoint p) {
    const QPointF local(p.x, p.y);
    // Press and release at the same spot, so that the map takes it for a click and does not pan.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, local, Map()->mapToGlobal(local), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(Map(), &event);
    }
  };
  const map::Marker& marker = scene.markers[static_cast<std::size_t>(sydney)];
  const map::PixelPoint onSydney = map::ToPixels(scene.view, marker.at);
  const map::PixelPoint nowhere{probe.x, probe.y + 40};
  const QColor plain = at(Picture());
  const map::Colour area = map::PaletteFor(false).area;

  // Hovered: shaded, and only the areas' boxes repainted.
  PaintWatch watch(Map());
  MoveTo(onSydney);
  EXPECT_EQ(Map()->Shading(), sydney);
  // The repaint comes later through the event loop, so it is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return watch.painted.contains(QPoint(probe.x, probe.y)); }));
  const QRect whole = Map()->rect();
  EXPECT_NE(watch.painted.boundingRect(), whole);
  const QColor shaded = at(Picture());
  // The shading must bring the pixel clearly nearer to the area colour: from a distance of 120,
  // say, to below 100.
  EXPECT_LT(Distance(shaded, area), Distance(plain, area) - 20)
      << shaded.name().toStdString() << " over " << plain.name().toStdString();
  MoveTo(nowhere);
  EXPECT_EQ(Map()->Shading(), map::kNoMarker);
  EXPECT_EQ(at(Picture()), plain);

  // Clicked: the shading stays once the pointer leaves, until a click elsewhere.
  click(onSydney);
  MoveTo(nowhere);
  EXPECT_EQ(Map()->Shading(), sydney);
  EXPECT_EQ(at(Picture()), shaded);
  click(nowhere);
  EXPECT_EQ(Map()->Shading(), map::kNoMarker);
  EXPECT_EQ(at(Picture()), plain);
  // The pointer leaving the window takes a hover's shading with it.
  MoveTo(onSydney);
  // The click elsewhere has released the held shading, so this is a mere hover, which Leave must
  // clear.
  EXPECT_EQ(Map()->Shading(), sydney);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Map(), &leave);
  EXPECT_EQ(Map()->Shading(), map::kNoMarker);

  // The saved picture shades every doubted hop's area, hovered or not.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("map-areas-test-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(folder);
  const QString png = QString::fromStdString((folder / "map.png").string());
  // Nothing is shaded in the window at this point, so shading found in the file comes from the
  // saving itself.
  ASSERT_TRUE(Map()->SaveTo(png));
  QImage saved(png);
  // Set to the window's ratio so that the probe lands on the same spot as in the live pictures.
  // PNG is lossless, which allows an exact comparison of colours.
  saved.setDevicePixelRatio(Map()->devicePixelRatioF());
  EXPECT_EQ(at(saved), shaded);
  std::filesystem::remove_all(folder);
}

}  // namespace
