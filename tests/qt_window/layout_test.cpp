// The window's layout at 96 DPI against the twips table, its border and its placement.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <limits>
#include <vector>

#include "tests/qt_window/window_fixture.h"

namespace window_test {
namespace {

struct Placement {
  // The widget's object name, by which findChild looks it up.
  const char* name;
  QRect pixels;  // twips / 15, rounded: 96 DPI
};

class LayoutTest : public WindowTest {};

TEST_F(LayoutTest, ControlsSitWhereTheTwipsTablePutsThem) {
  Create();
  // An assertion rather than an expectation: at another DPI each row of the table would fail and
  // hide the cause.
  ASSERT_EQ(window->logicalDpiX(), 96) << "the table below is worked out for 96 DPI";
  // Each QRect is left, top, width, height. All the twips here divide evenly: Label2's 6015 x 375
  // gives 401 x 25.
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
    // Stops the test here, since the next line dereferences the pointer.
    ASSERT_NE(widget, nullptr) << p.name;
    EXPECT_EQ(widget->geometry(), p.pixels) << p.name;
  }
  // Label1 sits at 120, 6780 and sizes itself to its caption.
  auto* label1 = window->findChild<QLabel*>("Label1");
  // 120 / 15 = 8 and 6780 / 15 = 452. The size is compared with the hint instead of fixed numbers
  // because it depends on the font.
  EXPECT_EQ(label1->pos(), QPoint(8, 452));
  EXPECT_EQ(label1->size(), label1->sizeHint());
  EXPECT_EQ(label1->text(), "&Domain Name or IP:");
  // The buddy is what gives the "&D" in the caption its effect: the access key moves the focus to
  // Text1.
  EXPECT_EQ(label1->buddy(), window->findChild<QWidget*>("Text1"));

  // 7200 x 7200 twips of client area, fixed.
  EXPECT_EQ(window->size(), QSize(480, 480));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(window->minimumSize(), QSize(480, 480));
  EXPECT_EQ(window->maximumSize(), QSize(480, 480));
}

TEST_F(LayoutTest, CaptionsBorderAndFocusOrder) {
  Create();
  EXPECT_EQ(window->windowTitle(), "Tracert");
  const Qt::WindowFlags flags = window->windowFlags();
  // This hint turns off the default title bar buttons, so the close button has to be asked for by
  // name while the maximize button is left out.
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_EQ(window->findChild<QPushButton*>("Command1")->text(), "&Tracert");
  EXPECT_EQ(window->findChild<QPushButton*>("Command2")->text(), "&Copy");
  EXPECT_EQ(window->findChild<QLabel*>("Label2")->text(), "Tracert with Location");
  for (const char* name : {"Command1", "Command2"}) {
    auto* button = window->findChild<QPushButton*>(name);
    // In a dialog, Qt lets Enter press an auto-default button, so both properties must be off for
    // Enter not to press one of these two.
    EXPECT_FALSE(button->autoDefault()) << name;
    EXPECT_FALSE(button->isDefault()) << name;
  }
  auto* list = window->findChild<QListWidget*>("List1");
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  // Sorting would reorder the rows by their text, and the hops must stay in the order they were
  // added.
  EXPECT_FALSE(list->isSortingEnabled());
  // The heading is bold and larger than the other captions; the host box takes any length.
  const QFont heading = window->findChild<QLabel*>("Label2")->font();
  const QFont plain = window->findChild<QLabel*>("Label1")->font();
  EXPECT_TRUE(heading.bold());
  EXPECT_FALSE(plain.bold());
  EXPECT_GT(heading.pointSizeF(), plain.pointSizeF());
  // QLineEdit stops at 32767 characters unless told otherwise, so this limit has to be set on
  // purpose.
  EXPECT_EQ(window->findChild<QLineEdit*>("Text1")->maxLength(),
            std::numeric_limits<int>::max());

  // Tab order: Text1, Command1, Command2, List1; Image1 and the labels take no focus.
  QStringList order;
  QWidget* w = window->findChild<QWidget*>("Text1");
  for (int i = 0; i < 4; ++i) {
    order << w->objectName();
    // The focus chain is a ring that also holds the window itself, the labels and other widgets
    // that take no focus. The inner loop steps over those until it reaches the next real tab stop.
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
  // Loading shrinks the label from the table's 33 x 33 to the picture's 32 x 32 and leaves its
  // corner in place.
  EXPECT_EQ(image->geometry(), QRect(432, 8, 32, 32));
  // QImage's comparison also looks at the pixel format, so both sides are brought to the same one
  // first.
  EXPECT_EQ(image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            window->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32));
  // An icon may hand back a smaller pixmap than was asked for, so the size is checked on its own.
  EXPECT_EQ(window->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
}

TEST_F(LayoutTest, WindowIsCentredOnItsScreen) {
  Create();
  form->Form_Load();
  const QRect area = window->screen()->availableGeometry();
  // QRect's center is in whole pixels, so halving an odd size may put it one pixel off.
  EXPECT_LE(std::abs(window->frameGeometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(window->frameGeometry().center().y() - area.center().y()), 1);
}

// Image1 shows the icon drawn for its size in the screen's pixels: at 200% the 64-pixel picture,
// not the 32-pixel one blown up. (Run again at 150% and 200% by window_test_at_scale_*.)
TEST_F(LayoutTest, ImageShowsTheIconDrawnForTheScreensScale) {
  Create();
  form->Form_Load();
  const auto* image = window->findChild<QLabel*>("Image1");
  // 32 at 100%, 48 at 150% and 64 at 200%. The same number picks the icon file below.
  const int pixels = qRound(32 * window->devicePixelRatioF());
  const QPixmap picture = image->pixmap();
  EXPECT_EQ(picture.size(), QSize(pixels, pixels));
  // The pixmap must carry the screen's ratio: 64 pixels at a ratio of 2 count as 32, and the label
  // keeps its size.
  EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(32, 32));
  EXPECT_EQ(image->size(), QSize(32, 32));
  const QImage drawn(QStringLiteral(":/icons/tracert-location-%1.png").arg(pixels));
  ASSERT_FALSE(drawn.isNull()) << "the project draws no picture of " << pixels << " pixels";
  // Both through a pixmap, whose premultiplied alpha rounds the edges' half-transparent pixels.
  EXPECT_EQ(picture.toImage().convertToFormat(QImage::Format_ARGB32),
            QPixmap::fromImage(drawn).toImage().convertToFormat(QImage::Format_ARGB32));
}

// At every desktop font from 8 to 14 points every caption is whole and no control covers another.
// (Run again at 150% and 200% by window_test_at_scale_*.)
class DesktopFontTest : public WindowTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    // The font belongs to the whole application and would otherwise carry over into the tests that
    // follow.
    QApplication::setFont(saved_);
    WindowTest::TearDown();
  }

 private:
  // Read while the test object is being constructed, so before the test body changes the font.
  QFont saved_ = QApplication::font();
};

// The text without its access key's "&" fits the rectangle, in the widget's font.
void ExpectWhole(const QWidget* widget, QString caption, const QRect& room) {
  const QFontMetrics metrics(widget->font());
  caption.remove(QLatin1Char('&'));
  EXPECT_LE(metrics.horizontalAdvance(caption), room.width())
      << widget->objectName().toStdString() << " cuts \"" << caption.toStdString() << '"';
  EXPECT_LE(metrics.height(), room.height())
      << widget->objectName().toStdString() << " cuts the height of its text";
}

TEST_P(DesktopFontTest, EveryCaptionWholeAndNoControlCovered) {
  QFont desktop(QStringLiteral("DejaVu Sans"));
  desktop.setPointSizeF(GetParam());
  // The font is set before Create so that the window is built under it, as on a desktop that
  // already uses this font.
  QApplication::setFont(desktop);
  Create();
  form->Form_Load();
  auto* label1 = window->findChild<QLabel*>("Label1");
  auto* label2 = window->findChild<QLabel*>("Label2");
  auto* text1 = window->findChild<QLineEdit*>("Text1");
  EXPECT_EQ(label1->font().family(), desktop.family()) << "the desktop's family stays";

  ExpectWhole(label1, label1->text(), label1->contentsRect());
  ExpectWhole(label2, label2->text(), label2->contentsRect());
  for (const char* name : {"Command1", "Command2"}) {
    auto* button = window->findChild<QPushButton*>(name);
    for (const QString& caption : {button->text(), QStringLiteral("&Stop")}) {
      // "&Stop" is measured on Command1 alone, although the button does not show it at this point.
      // Command2 is measured with its own caption only.
      if (caption == "&Stop" && button->objectName() != "Command1") continue;
      QStyleOptionButton option;
      // Copies the button's rectangle, state and font metrics into the option, from which the
      // style works out the area left for the caption inside the border.
      option.initFrom(button);
      option.text = caption;
      ExpectWhole(button, caption,
                  button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button));
    }
  }
  const int frame = text1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, text1);
  // The frame comes off all four sides: a frame of 2 would leave 189 x 16 of a 193 x 20 box.
  ExpectWhole(text1, QStringLiteral("192.0.2.9"), text1->rect().adjusted(frame, frame, -frame, -frame));

  const std::vector<QWidget*> controls = {label1, text1,
                                          window->findChild<QWidget*>("Command1"),
                                          window->findChild<QWidget*>("Command2"),
                                          window->findChild<QWidget*>("List1"), label2,
                                          window->findChild<QWidget*>("Image1")};
  // Starting j after i compares each pair once and no control with itself: 21 pairs for the seven
  // controls. Controls that only touch do not count as overlapping, since intersects needs a
  // shared pixel.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    EXPECT_TRUE(window->rect().contains(controls[i]->geometry()))
        << controls[i]->objectName().toStdString() << " reaches out of the window";
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->objectName().toStdString() << " and "
          << controls[j]->objectName().toStdString() << " overlap";
    }
  }
}

// The end of Range is left out, so the sizes run from 8 to 14, and the tests' names end in "8pt"
// to "14pt".
INSTANTIATE_TEST_SUITE_P(Points, DesktopFontTest, ::testing::Range(8, 15),
                         [](const auto& info) { return std::to_string(info.param) + "pt"; });

TEST(CentredPosition, StaysOnScreen) {
  using toolkit::qt::CentredPosition;
  // Half of what is left over: (1024 - 480) / 2 = 272 and (768 - 480) / 2 = 144.
  EXPECT_EQ(CentredPosition(QRect(0, 0, 1024, 768), QSize(480, 480)), QPoint(272, 144));
  // The area's own corner is added: 100 + 260 = 360 and 50 + 60 = 110.
  EXPECT_EQ(CentredPosition(QRect(100, 50, 1000, 600), QSize(480, 480)), QPoint(360, 110));
  // Smaller than the window: the top left corner stays visible.
  EXPECT_EQ(CentredPosition(QRect(0, 0, 400, 300), QSize(480, 480)), QPoint(0, 0));
  // On a screen left of the main one the limit is that screen's own edge, not 0. Plain centring
  // would give -1024 - 40 = -1064, which is out of the area.
  EXPECT_EQ(CentredPosition(QRect(-1024, 0, 400, 300), QSize(480, 480)), QPoint(-1024, 0));
}

}  // namespace
}  // namespace window_test
