// The window's states and transitions, driven by real widget events on the offscreen platform:
// start-up, Trace, the Enter key, Stop, closing, Copy and the empty host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include "tests/qt_window/window_fixture.h"

namespace window_test {
namespace {

TEST_F(WindowTest, StartWithoutArgumentsIsIdleBeforeTheFirstTrace) {
  Create();
  form->Form_Load();
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Tracert");
  const Snapshot s = Take();
  EXPECT_EQ(s.command1, "&Tracert");
  EXPECT_TRUE(s.command1Enabled);
  EXPECT_FALSE(s.command2Enabled);
  EXPECT_TRUE(s.text1Enabled);
  EXPECT_FALSE(s.stopRequested);
  EXPECT_FALSE(s.quitRequested);
  EXPECT_EQ(Text1()->text(), "");
  EXPECT_EQ(List1()->count(), 0);
  EXPECT_FALSE(window->findChild<QLabel*>("Image1")->pixmap().isNull());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EXPECT_EQ(QApplication::focusWidget(), Text1());
  EXPECT_TRUE(TracertRuns().isEmpty());
}

TEST_F(WindowTest, ClickOnTraceRunsTheTraceAndReturnsToIdle) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "192.0.2.9");
  std::vector<Snapshot> during;
  Repeatedly([&] {
    during.push_back(Take());
    return false;
  });
  QTest::mouseClick(Command1(), Qt::LeftButton);

  ASSERT_FALSE(during.empty()) << "the trace never yielded";
  for (const Snapshot& s : during) {
    EXPECT_EQ(s.command1, "&Stop");
    EXPECT_TRUE(s.command1Enabled);
    EXPECT_FALSE(s.command2Enabled);
    EXPECT_FALSE(s.text1Enabled);
    EXPECT_FALSE(s.quitRequested);
  }
  EXPECT_EQ(Entries(), Trace192());
  EXPECT_EQ(TracertRuns(), QStringList{"-d 192.0.2.9"});
  ExpectIdleAfterTrace(Take(), Text1());
}

// Enter acts on release only, whatever modifier comes with it; a held key starts one trace.
struct EnterCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

class EnterKeyTest : public WindowTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKeyTest, ReleaseStartsOneTrace) {
  const EnterCase& c = GetParam();
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "127.0.0.1");
  // Held down: presses and releases marked as repeats, which start nothing.
  for (int i = 0; i < 3; ++i) {
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), i > 0);
    QApplication::sendEvent(Text1(), &press);
    if (i < 2) {
      QKeyEvent repeat(QEvent::KeyRelease, c.key, c.modifiers, QString(), true);
      QApplication::sendEvent(Text1(), &repeat);
    }
  }
  EXPECT_TRUE(TracertRuns().isEmpty());
  EXPECT_EQ(List1()->count(), 0);
  QTest::keyRelease(Text1(), c.key, c.modifiers);
  EXPECT_EQ(TracertRuns(), QStringList{"-d 127.0.0.1"});
  EXPECT_EQ(Entries(), Trace127());
  ExpectIdleAfterTrace(Take(), Text1());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EnterKeyTest,
    ::testing::Values(EnterCase{"Return", Qt::Key_Return, Qt::NoModifier},
                      EnterCase{"ShiftReturn", Qt::Key_Return, Qt::ShiftModifier},
                      EnterCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
                      EnterCase{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, OtherKeysStartNothing) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "127.0.0.1");
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Escape, Qt::Key_M, Qt::Key_Tab}) {
    QTest::keyRelease(Text1(), key);
  }
  EXPECT_TRUE(TracertRuns().isEmpty());
  EXPECT_EQ(Command1()->text(), "&Tracert");
}

TEST_F(WindowTest, AccessKeysClickTraceAndMoveTheFocusToTheHostBox) {
  Create();
  form->Form_Load();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClicks(Text1(), "127.0.0.1");
  List1()->setFocus();
  QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), Text1());

  QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
  // The access key clicks the button a moment later (an animated click); the trace runs then.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Command2()->isEnabled(); }, 5000));
  EXPECT_EQ(TracertRuns(), QStringList{"-d 127.0.0.1"});
  EXPECT_EQ(Entries(), Trace127());
}

TEST_F(WindowTest, StopKeepsTheCaptionDisablesTheButtonAndEndsTheTrace) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "slow.test");
  bool clicked = false;
  Snapshot afterStop{};
  std::vector<Snapshot> later;
  Repeatedly([&] {
    if (!clicked && List1()->count() >= 3) {
      QTest::mouseClick(Command1(), Qt::LeftButton);
      clicked = true;
      afterStop = Take();
    } else if (clicked) {
      later.push_back(Take());
    }
    return false;
  });
  QTest::mouseClick(Command1(), Qt::LeftButton);

  ASSERT_TRUE(clicked);
  EXPECT_EQ(afterStop.command1, "&Stop");
  EXPECT_FALSE(afterStop.command1Enabled);
  EXPECT_TRUE(afterStop.stopRequested);
  EXPECT_FALSE(afterStop.command2Enabled);
  for (const Snapshot& s : later) {
    EXPECT_EQ(s.command1, "&Stop");
    EXPECT_FALSE(s.command1Enabled);
  }
  const QStringList entries = Entries();
  ASSERT_GE(entries.size(), 4);
  EXPECT_LT(entries.size(), 30) << "the trace ran to its end";
  EXPECT_EQ(entries.first(), "Tracing route to slow.test [192.0.2.9]" + QString(15, ' '));
  EXPECT_EQ(entries.last(), "Tracert Stop!");
  ExpectIdleAfterTrace(Take(), Text1());
}

// One yield after a change is all the runner gives before it blocks in a read or a sleep: the
// screen must show the change by then.
TEST_F(WindowTest, OneYieldPutsTheChangedListOnTheScreen) {
  Create();
  form->Form_Load();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QScreen* screen = window->screen();
  const QRect area(List1()->mapTo(window.get(), QPoint(0, 0)), List1()->size());
  auto onScreen = [&] {
    return screen->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  const QImage blank = onScreen();
  for (const QString& entry : Trace192()) window->ListAppend(entry.toStdU16String());
  window->Yield();
  const QImage shown = onScreen();
  EXPECT_NE(shown, blank) << "the list stayed blank on screen after the yield";
  EXPECT_EQ(shown, List1()->grab().toImage().convertToFormat(QImage::Format_RGB32));
  window->ListSet(1, u"  1     2 ms     2 ms     2 ms  198.51.100.2    DocNetTwo");
  window->Yield();
  EXPECT_EQ(onScreen(), List1()->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(WindowTest, TraceWithAnEmptyHostStartsNothingAndEmptiesTheList) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "127.0.0.1");
  QTest::mouseClick(Command1(), Qt::LeftButton);
  ASSERT_EQ(List1()->count(), 3);
  Text1()->clear();
  QTest::mouseClick(Command1(), Qt::LeftButton);
  EXPECT_EQ(List1()->count(), 0);
  EXPECT_EQ(TracertRuns().size(), 1);
  ExpectIdleAfterTrace(Take(), Text1());
}

TEST_F(WindowTest, CopyPutsEveryEntryWithItsLineEndOnTheClipboard) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "127.0.0.1");
  QTest::mouseClick(Command1(), Qt::LeftButton);
  QTest::mouseClick(Command2(), Qt::LeftButton);
  const QStringList expected = Trace127();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            expected[0] + "\r\n" + expected[1] + "\r\n" + expected[2] + "\r\n");
}

TEST_F(WindowTest, CopyOfAnEmptyListLeavesAnEmptyClipboard) {
  Create();
  form->Form_Load();
  QGuiApplication::clipboard()->setText("left over");
  QTest::mouseClick(Command1(), Qt::LeftButton);  // empty host: Copy becomes enabled
  ASSERT_TRUE(Command2()->isEnabled());
  QTest::mouseClick(Command2(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

TEST_F(WindowTest, CopyIsDisabledBeforeTheFirstTrace) {
  Create();
  form->Form_Load();
  QGuiApplication::clipboard()->setText("untouched");
  QTest::mouseClick(Command2(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
}

TEST_F(WindowTest, StartWithArgumentsShowsTheWindowThenTraces) {
  Create(u"192.0.2.9");
  bool sawRunning = false;
  bool visibleFirst = false;
  Repeatedly([&] {
    if (Command1()->text() != "&Stop") return false;
    sawRunning = true;
    visibleFirst = window->isVisible() && Text1()->text() == "192.0.2.9";
    return true;
  });
  form->Form_Load();
  EXPECT_TRUE(sawRunning);
  EXPECT_TRUE(visibleFirst);
  EXPECT_EQ(Entries(), Trace192());
  EXPECT_EQ(TracertRuns(), QStringList{"-d 192.0.2.9"});
  ExpectIdleAfterTrace(Take(), Text1());
}

TEST_F(WindowTest, CloseWhileIdleGoesAheadAndEndsTheEventLoop) {
  Create();
  QTimer::singleShot(0, window.get(), [this] { form->Form_Load(); });
  bool accepted = false;
  QTimer::singleShot(50, window.get(), [&] { accepted = window->close(); });
  QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
  QTimer guard;
  guard.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timedOut = true;
    QApplication::exit(1);
  });
  guard.start(10000);
  const int code = QApplication::exec();
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(lastClosed.count(), 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(form->State().QuitRequested);
  EXPECT_EQ(Label1()->text(), "Wait Tracert Stop ...");
}

// Closing during a trace is refused; the runner ends the program once the trace has stopped.
// Runs in a child process, which reports what it saw as it ends.
enum class CloseWhen { Running, AfterStop, Twice };

void CloseDuringTrace(WindowTest& test, CloseWhen when) {
  static WindowTest* current = nullptr;
  static QStringList refusals;
  current = &test;
  std::atexit([] {
    auto* list = current->window->findChild<QListWidget*>("List1");
    const int count = list->count();
    std::fprintf(stderr, "refused=%s label1=%s visible=%d entries=%d last=%s\n",
                 qPrintable(refusals.join(',')),
                 qPrintable(current->window->findChild<QLabel*>("Label1")->text()),
                 current->window->isVisible() ? 1 : 0, count,
                 qPrintable(count ? list->item(count - 1)->text() : QString()));
  });
  test.Create();
  test.form->Form_Load();
  QTest::keyClicks(test.window->findChild<QLineEdit*>("Text1"), "slow.test");
  auto* command1 = test.window->findChild<QPushButton*>("Command1");
  auto* list = test.window->findChild<QListWidget*>("List1");
  test.Repeatedly([&, when, command1, list] {
    if (list->count() < 3) return false;
    if (when == CloseWhen::AfterStop) QTest::mouseClick(command1, Qt::LeftButton);
    for (int i = 0; i < (when == CloseWhen::Twice ? 2 : 1); ++i) {
      refusals << (test.window->close() ? "accepted" : "refused");
    }
    return true;
  });
  QTest::mouseClick(command1, Qt::LeftButton);
  std::fprintf(stderr, "the trace returned to its handler\n");
  std::exit(3);
}

TEST_F(WindowTest, CloseDuringTraceIsRefusedAndTheProgramEndsWhenTheTraceStops) {
  EXPECT_EXIT(CloseDuringTrace(*this, CloseWhen::Running), ::testing::ExitedWithCode(0),
              "refused=refused label1=Wait Tracert Stop \\.\\.\\. visible=1 entries=[0-9]+ "
              "last=Tracert Stop!");
}

TEST_F(WindowTest, CloseAfterStopIsRefusedTheSameWay) {
  EXPECT_EXIT(CloseDuringTrace(*this, CloseWhen::AfterStop), ::testing::ExitedWithCode(0),
              "refused=refused label1=Wait Tracert Stop \\.\\.\\. visible=1 entries=[0-9]+ "
              "last=Tracert Stop!");
}

TEST_F(WindowTest, SecondCloseWhileClosingIsRefusedToo) {
  EXPECT_EXIT(CloseDuringTrace(*this, CloseWhen::Twice), ::testing::ExitedWithCode(0),
              "refused=refused,refused label1=Wait Tracert Stop \\.\\.\\. visible=1 "
              "entries=[0-9]+ last=Tracert Stop!");
}

// A close during start-up's yield, before any trace, goes ahead and ends the program there,
// instead of letting start-up carry on without a window.
TEST_F(WindowTest, CloseDuringStartUpEndsTheProgram) {
  EXPECT_EXIT(
      {
        Create(u"192.0.2.9");
        QTimer::singleShot(0, window.get(), [this] { window->close(); });
        form->Form_Load();
        std::fprintf(stderr, "start-up went on\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(TracertRuns().isEmpty());
}

}  // namespace
}  // namespace window_test
