// The route in the Qt window: each entry's tooltip (the whole entry, and a doubted hop's reason)
// and the list's context menu (Copy, Save route as...), with the fake trace of Beijing to 8.8.8.8
// and a world file of known places beside this test program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/qt_window/window_fixture.h"
#include "toolkit/entry_look.h"
#include "trace/route_json.h"

namespace window_test {
namespace {

const QString kHop8Reason =
    "Mountain View is 9,550 km from hop 3 (Beijing): answering in 44 ms and 4 ms they can be at "
    "most 5,200 km apart. It can be within 5,200 km of hop 3 (Beijing).";

class RouteWindowTest : public WindowTest {
 protected:
  void TraceTheRoute() {
    Create(u"route.test");
    form->Form_Load();
    ASSERT_EQ(List1()->count(), 13);  // the header, 11 hops and the final entry
  }

  // The tooltip that the list shows when the pointer rests on entry i.
  QString TipOf(int i) {
    QToolTip::hideText();
    QWidget* viewport = List1()->viewport();
    const QPoint at = List1()->visualItemRect(List1()->item(i)).center();
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  // Opens the list's context menu on entry 1 and, once it shows, picks the action captioned so.
  bool PickFromMenu(const QString& caption) {
    bool picked = false;
    Repeatedly([&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return false;
      for (QAction* action : menu->actions()) {
        if (action->text() == caption && action->isEnabled()) {
          picked = true;
          action->trigger();
        }
      }
      menu->close();
      return true;
    });
    QWidget* viewport = List1()->viewport();
    const QPoint at = List1()->visualItemRect(List1()->item(1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    return picked;
  }
};

TEST_F(RouteWindowTest, TooltipsGiveTheWholeEntryAndWhyAHopIsDoubted) {
  TraceTheRoute();
  for (int i = 0; i < List1()->count(); ++i) {
    SCOPED_TRACE(i);
    const QString entry = List1()->item(i)->text();
    if (i >= 8 && i <= 11) {
      EXPECT_TRUE(TipOf(i).startsWith(entry + "\n"));
      EXPECT_FALSE(TipOf(i).mid(entry.size() + 1).isEmpty());
    } else {
      EXPECT_EQ(TipOf(i), entry);
    }
  }
  EXPECT_EQ(TipOf(8), List1()->item(8)->text() + "\n" + kHop8Reason);
  // The entries themselves stay as the list builder wrote them.
  EXPECT_FALSE(List1()->item(8)->text().contains("doubt"));
}

// What a row of the list shows, read from the list's own picture of itself.
struct RowPixels {
  QColor mark;          // at the middle of the warning mark's triangle, below its sign
  double darkest = 1;   // the lightness of the darkest and the lightest pixel of the text
  double lightest = 0;
};

RowPixels ReadRow(const QImage& picture, const QRect& row) {
  RowPixels read;
  const int side = toolkit::DoubtedMarkSide(row.height());
  const QPoint mark(row.left() + toolkit::kDoubtedMarkInset + side / 4,
                    row.top() + (row.height() - side) / 2 + side * 4 / 5);
  read.mark = picture.pixelColor(mark);
  // The text's pixels: right of where a mark ends, in the middle half of the row's height.
  for (int y = row.top() + row.height() / 4; y < row.bottom() - row.height() / 4; ++y) {
    // An entry wider than the list goes on past the picture's edge.
    const int right = std::min(row.right(), picture.width() - 1);
    for (int x = row.left() + side + 2 * toolkit::kDoubtedMarkGap; x < right; ++x) {
      const double lightness = picture.pixelColor(x, y).lightnessF();
      read.darkest = std::min(read.darkest, lightness);
      read.lightest = std::max(read.lightest, lightness);
    }
  }
  return read;
}

// Entry 3 is a trusted hop's, entry 8 a doubted one's: the mark shows before the doubted entry
// alone, its text muted toward the ground, in a light palette and in a dark one; the entries'
// texts, and what Copy copies, stay the list builder's.
TEST_F(RouteWindowTest, DoubtedEntriesShowTheMarkAndAMutedText) {
  const QColor amber(toolkit::kDoubtedMarkFill.red, toolkit::kDoubtedMarkFill.green,
                     toolkit::kDoubtedMarkFill.blue);
  QPalette dark;
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
  dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
  dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
  TraceTheRoute();
  for (const bool inTheDark : {false, true}) {
    SCOPED_TRACE(inTheDark ? "dark palette" : "light palette");
    if (inTheDark) List1()->setPalette(dark);
    List1()->clearSelection();
    List1()->setCurrentRow(-1);
    List1()->scrollToTop();
    const QImage picture = List1()->viewport()->grab().toImage();
    const RowPixels trusted = ReadRow(picture, List1()->visualItemRect(List1()->item(3)));
    const RowPixels doubted = ReadRow(picture, List1()->visualItemRect(List1()->item(8)));
    EXPECT_EQ(doubted.mark, amber) << doubted.mark.name().toStdString();
    EXPECT_NE(trusted.mark, amber);
    const QColor ground = List1()->palette().color(QPalette::Base);
    EXPECT_EQ(trusted.mark, ground) << trusted.mark.name().toStdString();
    if (inTheDark) {
      // A light text on a dark ground, less light; still well apart from the ground.
      EXPECT_LT(doubted.lightest, trusted.lightest - 0.2);
      EXPECT_GT(doubted.lightest, ground.lightnessF() + 0.3);
    } else {
      EXPECT_GT(doubted.darkest, trusted.darkest + 0.2);
      EXPECT_LT(doubted.darkest, ground.lightnessF() - 0.3);
    }
  }
  for (const model::RouteHop& hop : state.Route.hops) {
    EXPECT_EQ(List1()->item(hop.entryIndex)->text().toStdU16String(), hop.entry) << hop.hop;
  }
  QGuiApplication::clipboard()->setText("stale");
  QTest::mouseClick(Command2(), Qt::LeftButton);
  QString expected;
  for (const QString& entry : Entries()) expected += entry + "\r\n";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
  EXPECT_TRUE(expected.contains(QString::fromStdU16String(state.Route.hops[7].entry) + "\r\n"));
}

TEST_F(RouteWindowTest, MenuCopyIsCopy) {
  TraceTheRoute();
  QGuiApplication::clipboard()->setText("stale");
  ASSERT_TRUE(PickFromMenu("&Copy"));
  QString expected;
  for (const QString& entry : Entries()) expected += entry + "\r\n";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST_F(RouteWindowTest, MenuSavesTheRouteAsTheChosenFileType) {
  TraceTheRoute();
  const std::filesystem::path folder =
      (std::filesystem::path(::testing::TempDir()) / "route-window-save").lexically_normal();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The name without an extension: the chosen file type, JSON, gives it one.
  const QString name = QString::fromStdString((folder / "route").string());
  Repeatedly([&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return false;
    dialog->selectNameFilter("JSON files (*.json)");
    emit dialog->filterSelected("JSON files (*.json)");
    dialog->selectFile(name);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
  });
  Repeatedly([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return false;
    ADD_FAILURE() << box->text().toStdString();
    box->close();
    return true;
  });
  ASSERT_TRUE(PickFromMenu("&Save route as..."));
  std::ifstream in(folder / "route.json", std::ios::binary);
  const std::string saved(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(saved, trace::RouteJson(state.Route));
  EXPECT_NE(saved.find(kHop8Reason.toStdString()), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST_F(RouteWindowTest, MenuOffersNothingDuringATrace) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "route-stopped.test");
  bool offered = true;
  bool seen = false;
  Repeatedly([&] {
    if (Command1()->text() != "&Stop" || List1()->count() < 3) return false;
    // The menu's own loop runs inside this yield; what it offers is read, then it is closed.
    Repeatedly([&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return false;
      seen = true;
      offered = false;
      for (QAction* action : menu->actions()) offered = offered || action->isEnabled();
      menu->close();
      return true;
    });
    QWidget* viewport = List1()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &event);
    QTest::mouseClick(Command1(), Qt::LeftButton);  // Stop
    return true;
  });
  QTest::mouseClick(Command1(), Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(offered);
}

}  // namespace
}  // namespace window_test
