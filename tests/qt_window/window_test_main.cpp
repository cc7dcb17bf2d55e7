// Test main for the window tests: GoogleTest over a QApplication on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  // The tests are worked out for the offscreen platform (96 DPI, no window manager), which also
  // needs no display: without one Qt would abort before a single test (or the discovery) runs.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  return RUN_ALL_TESTS();
}
