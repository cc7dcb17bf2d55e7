// The Qt window's wait for the trace's output beside its own events, and the hop list's measures
// of its entries, which it takes once per text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <unistd.h>

#include <thread>

#include "platform/process.h"
#include "tests/qt_window/window_fixture.h"

namespace window_test {
namespace {

// A pipe whose write end the test holds, closed by the end of the test either way.
class PipeTest : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(platform::CreatePipe(&readEnd_, &writeEnd_));
  }
  void TearDown() override {
    if (writer_.joinable()) writer_.join();
    platform::CloseHandle(readEnd_);
    CloseWriteEnd();
    WindowTest::TearDown();
  }
  // After milliseconds, from another thread: one byte written, or the write end closed.
  void Later(int milliseconds, bool close) {
    writer_ = std::thread([this, milliseconds, close] {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      if (close) {
        CloseWriteEnd();
      } else {
        EXPECT_EQ(write(static_cast<int>(writeEnd_), "x", 1), 1);
      }
    });
  }
  void CloseWriteEnd() {
    platform::CloseHandle(writeEnd_);
    writeEnd_ = 0;
  }

 protected:
  platform::Handle readEnd_ = 0;
  platform::Handle writeEnd_ = 0;
  std::thread writer_;
};

// Long enough that a wait which ran to its bound rather than waking is plain to see.
constexpr std::uint32_t kLongBound = 20000;

// Waits as the runner does, again after each return that handled events, until output is there or
// the time is up; true when output was.
bool WaitAsTheRunnerDoes(toolkit::qt::QtForm& window, platform::Handle readEnd,
                         std::uint32_t milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < milliseconds) {
    if (window.WaitForEventsOrOutput(readEnd,
                                     milliseconds - static_cast<std::uint32_t>(waited.elapsed()))) {
      return true;
    }
  }
  return false;
}

TEST_F(PipeTest, WaitWakesForOutputOrTheEndOfThePipeLongBeforeItsBound) {
  Create();
  form->Form_Load();
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "write end closed" : "one byte written");
    Later(100, close);
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(WaitAsTheRunnerDoes(*window, readEnd_, kLongBound));
    EXPECT_LT(waited.elapsed(), kLongBound / 2) << "the wait ran to its bound";
    writer_.join();
    if (!close) {
      char byte = 0;
      std::size_t count = 0;
      ASSERT_TRUE(platform::ReadFile(readEnd_, &byte, 1, &count));
      ASSERT_EQ(count, 1u);
    }
  }
}

TEST_F(PipeTest, WaitReturnsAtOnceWhenOutputIsAlreadyWaiting) {
  Create();
  ASSERT_EQ(write(static_cast<int>(writeEnd_), "x", 1), 1);
  // No event loop turn is needed to see it: nothing else may run inside this wait.
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  EXPECT_TRUE(window->WaitForEventsOrOutput(readEnd_, kLongBound));
  EXPECT_FALSE(ran);
}

TEST_F(PipeTest, WaitWithNothingToReadSaysSoAndHandlesTheWindowsEvents) {
  Create();
  form->Form_Load();
  QElapsedTimer waited;
  waited.start();
  EXPECT_FALSE(WaitAsTheRunnerDoes(*window, readEnd_, 150));
  EXPECT_GE(waited.elapsed(), 150);

  // An event is handled inside the wait, which then returns for the runner to look at its state.
  bool handled = false;
  QTimer::singleShot(100, [&] { handled = true; });
  waited.restart();
  while (!handled && waited.elapsed() < kLongBound) {
    EXPECT_FALSE(window->WaitForEventsOrOutput(readEnd_, kLongBound));
  }
  EXPECT_TRUE(handled);
  EXPECT_LT(waited.elapsed(), kLongBound / 2) << "the wait ran to its bound";
}

// The list measures each text once and keeps the measure; what it shows must still be measured as
// a plain list measures it, through longer and shorter texts and a clear.
TEST_F(WindowTest, ListMeasuresItsEntriesAsAPlainListDoes) {
  Create();
  form->Form_Load();
  QListWidget plain(window.get());
  plain.setGeometry(List1()->geometry());
  plain.setFont(List1()->font());
  plain.show();
  const QString wide = QString("  3     1 ms     1 ms     1 ms  198.51.100.3    ") + QString(120, 'W');
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const auto append = [&](const QString& entry) {
    window->ListAppend(entry.toStdU16String());
    plain.addItem(entry);
  };
  const auto set = [&](int i, const QString& entry) {
    window->ListSet(i, entry.toStdU16String());
    plain.item(i)->setText(entry);
  };
  const std::vector<Step> steps = {
      {"short entries", [&] { for (const QString& entry : Trace192()) append(entry); }},
      {"an entry set to a wide text", [&] { set(1, wide); }},
      {"that entry set back to a short text", [&] { set(1, "  1"); }},
      {"the same wide text appended twice", [&] { append(wide); append(wide); }},
      {"cleared, then one short entry", [&] {
         window->ListClear();
         plain.clear();
         append("x");
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    window->Yield();
    QCoreApplication::sendPostedEvents();
    plain.doItemsLayout();
    ASSERT_EQ(List1()->count(), plain.count());
    for (int row = 0; row < plain.count(); ++row) {
      EXPECT_EQ(List1()->visualItemRect(List1()->item(row)).size(),
                plain.visualItemRect(plain.item(row)).size())
          << "row " << row;
    }
    EXPECT_EQ(List1()->horizontalScrollBar()->maximum(), plain.horizontalScrollBar()->maximum());
  }
}

}  // namespace
}  // namespace window_test
