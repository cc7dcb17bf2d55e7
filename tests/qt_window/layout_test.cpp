// The window's layout at 96 DPI against the twips table, its border and its placement.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <limits>

#include "tests/qt_window/window_fixture.h"

namespace window_test {
namespace {

struct Placement {
  const char* name;
  QRect pixels;  // twips / 15, rounded: 96 DPI
};

class LayoutTest : public WindowTest {};

TEST_F(LayoutTest, ControlsSitWhereTheTwipsTablePutsThem) {
  Create();
  ASSERT_EQ(window->logicalDpiX(), 96) << "the table below is worked out for 96 DPI";
  const Placement table[] = {
      {"Label2", QRect(8, 16, 401, 25)},    // 120, 240, 6015, 375
      {"Image1", QRect(432, 8, 33, 33)},    // 6480, 120, 495, 495 (until it holds the icon)
      {"List1", QRect(8, 48, 465, 388)},    // 120, 720, 6975, 5820
      {"Text1", QRect(128, 448, 193, 20)},  // 1920, 6720, 2895, 300
      {"Command1", QRect(336, 444, 65, 28)},  // 5040, 6660, 975, 420
      {"Command2", QRect(416, 444, 57, 28)},  // 6240, 6660, 855, 420
  };
  for (const Placement& p : table) {
    auto* widget = window->findChild<QWidget*>(p.name);
    ASSERT_NE(widget, nullptr) << p.name;
    EXPECT_EQ(widget->geometry(), p.pixels) << p.name;
  }
  // Label1 sits at 120, 6780 and sizes itself to its caption.
  auto* label1 = window->findChild<QLabel*>("Label1");
  EXPECT_EQ(label1->pos(), QPoint(8, 452));
  EXPECT_EQ(label1->size(), label1->sizeHint());
  EXPECT_EQ(label1->text(), "&Domain Name or IP:");
  EXPECT_EQ(label1->buddy(), window->findChild<QWidget*>("Text1"));

  // 7200 x 7200 twips of client area, fixed.
  EXPECT_EQ(window->size(), QSize(480, 480));
  EXPECT_EQ(window->minimumSize(), QSize(480, 480));
  EXPECT_EQ(window->maximumSize(), QSize(480, 480));
}

TEST_F(LayoutTest, CaptionsBorderAndFocusOrder) {
  Create();
  EXPECT_EQ(window->windowTitle(), "Tracert");
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_EQ(window->findChild<QPushButton*>("Command1")->text(), "&Tracert");
  EXPECT_EQ(window->findChild<QPushButton*>("Command2")->text(), "&Copy");
  EXPECT_EQ(window->findChild<QLabel*>("Label2")->text(), "Tracert with Location");
  for (const char* name : {"Command1", "Command2"}) {
    auto* button = window->findChild<QPushButton*>(name);
    EXPECT_FALSE(button->autoDefault()) << name;
    EXPECT_FALSE(button->isDefault()) << name;
  }
  auto* list = window->findChild<QListWidget*>("List1");
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_FALSE(list->isSortingEnabled());
  // The heading is bold and larger than the other captions; the host box takes any length.
  const QFont heading = window->findChild<QLabel*>("Label2")->font();
  const QFont plain = window->findChild<QLabel*>("Label1")->font();
  EXPECT_TRUE(heading.bold());
  EXPECT_FALSE(plain.bold());
  EXPECT_GT(heading.pointSizeF(), plain.pointSizeF());
  EXPECT_EQ(window->findChild<QLineEdit*>("Text1")->maxLength(),
            std::numeric_limits<int>::max());

  // Tab order: Text1, Command1, Command2, List1; Image1 and the labels take no focus.
  QStringList order;
  QWidget* w = window->findChild<QWidget*>("Text1");
  for (int i = 0; i < 4; ++i) {
    order << w->objectName();
    do w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || w == window.get());
  }
  EXPECT_EQ(order, QStringList({"Text1", "Command1", "Command2", "List1"}));
  EXPECT_EQ(window->findChild<QWidget*>("Image1")->focusPolicy(), Qt::NoFocus);
}

TEST_F(LayoutTest, ImageTakesThePicturesOwnSizeAtLoad) {
  Create();
  form->Form_Load();
  auto* image = window->findChild<QLabel*>("Image1");
  EXPECT_EQ(image->geometry(), QRect(432, 8, 32, 32));
  EXPECT_EQ(image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            window->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32));
  EXPECT_EQ(window->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
}

TEST_F(LayoutTest, WindowIsCentredOnItsScreen) {
  Create();
  form->Form_Load();
  const QRect area = window->screen()->availableGeometry();
  EXPECT_LE(std::abs(window->frameGeometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(window->frameGeometry().center().y() - area.center().y()), 1);
}

TEST(CentredPosition, StaysOnScreen) {
  using toolkit::qt::CentredPosition;
  EXPECT_EQ(CentredPosition(QRect(0, 0, 1024, 768), QSize(480, 480)), QPoint(272, 144));
  EXPECT_EQ(CentredPosition(QRect(100, 50, 1000, 600), QSize(480, 480)), QPoint(360, 110));
  // Smaller than the window: the top left corner stays visible.
  EXPECT_EQ(CentredPosition(QRect(0, 0, 400, 300), QSize(480, 480)), QPoint(0, 0));
  EXPECT_EQ(CentredPosition(QRect(-1024, 0, 400, 300), QSize(480, 480)), QPoint(-1024, 0));
}

}  // namespace
}  // namespace window_test
