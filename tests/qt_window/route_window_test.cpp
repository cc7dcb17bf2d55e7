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
#include <QTest>
#include <QToolTip>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/qt_window/window_fixture.h"
#include "trace/route_json.h"

namespace window_test {
namespace {

const QString kHop8Reason =
    "Mountain View is 9,550 km from hop 3 (Beijing): answering in 44 ms and 4 ms they can be at "
    "most 5,200 km apart";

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
