// The window tests' fixture: the Qt window with its Form1, helpers that act during a trace, and the
// entries the fake trace command beside the test program leads to.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/form1.h"
#include "toolkit/qt/qt_form.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& value, std::ostream* os) {
  *os << '"' << value.toStdString() << '"';
}

namespace window_test {

// What the hop list holds after the fake traces of 192.0.2.9 and 127.0.0.1.
QStringList Trace192();
QStringList Trace127();

// The controls' state at one moment.
struct Snapshot {
  QString command1;
  bool command1Enabled;
  bool command2Enabled;
  bool text1Enabled;
  bool stopRequested;
  bool quitRequested;
  QString label1;
};

// Idle after a trace: the button reads Trace again, everything is enabled, the host selected.
void ExpectIdleAfterTrace(const Snapshot& s, QLineEdit* text1);

class WindowTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // The window and its Form1 as main makes them; Form_Load is left to the test.
  void Create(const text::Text& arguments = {});

  QLineEdit* Text1() const;
  QPushButton* Command1() const;
  QPushButton* Command2() const;
  QListWidget* List1() const;
  QLabel* Label1() const;
  QStringList Entries() const;
  Snapshot Take() const;

  // The argument lists of the fake tracert runs so far, one per trace started.
  QStringList TracertRuns() const;

  // Runs action every few milliseconds (so inside the yields of a running trace) until it
  // returns true.
  void Repeatedly(std::function<bool()> action);

  std::unique_ptr<toolkit::qt::QtForm> window;
  trace::TraceState state;  // the form's
  // The program's services at a quicker pace, so that the tests go quickly.
  app::SystemServices services{10};
  std::unique_ptr<app::Form1> form;

 private:
  std::filesystem::path log_;
  std::vector<std::unique_ptr<QTimer>> timers_;
};

}  // namespace window_test
