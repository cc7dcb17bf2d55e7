// The window when no trace command can be found: this test program's folder holds none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <cstdlib>
#include <string>

#include "tests/qt_window/window_fixture.h"

namespace window_test {
namespace {

TEST_F(WindowTest, MissingTraceCommandShowsTheFailureAndReturnsToIdle) {
  // Nothing beside this test program, and nothing on PATH either.
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent/tracert-location-test", 1);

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

  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(message, "CreateProcess failed. Error: 2");
  EXPECT_EQ(title, "Tracert");
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, QMessageBox::Ok);
  EXPECT_EQ(List1()->count(), 0);
  ExpectIdleAfterTrace(Take(), Text1());
}

}  // namespace
}  // namespace window_test
