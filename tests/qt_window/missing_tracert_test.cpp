// The window when no trace command can be found: this test program's folder holds none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <cstdlib>
#include <set>
#include <string>

#include "tests/qt_window/window_fixture.h"

namespace window_test {
namespace {

// Nothing beside this test program, and, while it lives, nothing on PATH either.
class NoTraceCommandOnPath {
 public:
  NoTraceCommandOnPath() : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", "/nonexistent/tracert-location-test", 1);
  }
  ~NoTraceCommandOnPath() { setenv("PATH", saved_.c_str(), 1); }
  NoTraceCommandOnPath(const NoTraceCommandOnPath&) = delete;
  NoTraceCommandOnPath& operator=(const NoTraceCommandOnPath&) = delete;

 private:
  std::string saved_;
};

TEST_F(WindowTest, MissingTraceCommandShowsTheFailureAndReturnsToIdle) {
  const NoTraceCommandOnPath missing;
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "192.0.2.9");
  QString message, title;
  QMessageBox::Icon icon = QMessageBox::Warning;
  QMessageBox::StandardButtons buttons;
  Repeatedly([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    message = box->text();
    title = box->windowTitle();
    icon = box->icon();
    buttons = box->standardButtons();
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    return true;
  });
  QTest::mouseClick(Command1(), Qt::LeftButton);

  EXPECT_EQ(message, "CreateProcess failed. Error: 2");
  EXPECT_EQ(title, "Tracert");
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, QMessageBox::Ok);
  EXPECT_EQ(List1()->count(), 0);
  ExpectIdleAfterTrace(Take(), Text1());
}

// The press of an Enter that closes the message box of a failed start goes to the box; its
// release comes to the host box once the trace is over, and starts nothing.
TEST_F(WindowTest, EnterThatClosesTheErrorBoxStartsNothing) {
  const NoTraceCommandOnPath missing;
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "192.0.2.9");
  std::set<QWidget*> boxes;
  int boxesShown = 0;
  Repeatedly([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr && boxes.insert(box).second) {
      ++boxesShown;
      QTest::keyPress(box, Qt::Key_Return);
    }
    return false;
  });
  QTest::keyClick(Text1(), Qt::Key_Return);
  ASSERT_EQ(boxesShown, 1);
  ASSERT_TRUE(Command2()->isEnabled()) << "the trace is over";
  QTest::keyRelease(Text1(), Qt::Key_Return);  // the release of the Enter pressed on the box
  QTest::qWait(300);
  EXPECT_EQ(boxesShown, 1) << "the release started the trace, and its box, again";
  ExpectIdleAfterTrace(Take(), Text1());
}

}  // namespace
}  // namespace window_test
