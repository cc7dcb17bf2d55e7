// The window's states and transitions, driven by real widget events on the offscreen platform:
// start-up, Trace, the Enter key, Stop, closing, Copy and the empty host; the window answering and
// painting during a trace, and pastes into the host box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/qt_window/window_fixture.h"
#include "tests/support/fake_processes.h"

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
  EXPECT_TRUE(state.QuitRequested);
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

// --- During a trace: painting, keys, pastes -----------------------------------------------------

// Passes every operation on to the window and notes, at each yield, the output lines of the pass
// under way, the entries and the paint events of the window's widgets so far.
class PassRecorder final : public QObject, public toolkit::Toolkit {
 public:
  struct Pass {
    std::vector<text::Text> lines;  // OutputLines of the pass
    QStringList entries;             // the list at the pass's last yield
    int listPaintsAtStart = 0;       // paint events before its first yield
    int paintsAtStart = 0;
  };

  explicit PassRecorder(toolkit::qt::QtForm& window)
      : window_(window), list_(window.findChild<QListWidget*>("List1")) {
    window.installEventFilter(this);
    for (QWidget* widget : window.findChildren<QWidget*>()) widget->installEventFilter(this);
  }
  // The state of the form that this toolkit serves.
  void Watch(const trace::TraceState& state) { state_ = &state; }

  void Yield() override {
    if (passes.empty() || passes.back().lines != state_->OutputLines) {
      passes.push_back({state_->OutputLines, {}, listPaints, paints});
    }
    window_.Yield();
    passes.back().entries.clear();
    for (int i = 0; i < list_->count(); ++i) passes.back().entries << list_->item(i)->text();
  }
  void HandleEvents() override { window_.HandleEvents(); }
  void WaitForEvents(std::uint32_t milliseconds) override { window_.WaitForEvents(milliseconds); }
  bool WaitForEventsOrOutput(platform::Handle readEnd, std::uint32_t milliseconds) override {
    return window_.WaitForEventsOrOutput(readEnd, milliseconds);
  }
  void ListClear() override { window_.ListClear(); }
  int ListCount() override { return window_.ListCount(); }
  void ListAppend(const text::Text& entry) override { window_.ListAppend(entry); }
  text::Text ListEntry(int i) override { return window_.ListEntry(i); }
  void ListReplace(int i, const text::Text& entry) override { window_.ListReplace(i, entry); }
  void ListSetTip(int i, const text::Text& tip) override { window_.ListSetTip(i, tip); }
  void MessageBox(const text::Text& message) override { window_.MessageBox(message); }
  [[noreturn]] void EndProgram() override { window_.EndProgram(); }
  text::Text Caption(toolkit::Control c) override { return window_.Caption(c); }
  void SetCaption(toolkit::Control c, const text::Text& v) override { window_.SetCaption(c, v); }
  void SetEnabled(toolkit::Control c, bool v) override { window_.SetEnabled(c, v); }
  text::Text Text(toolkit::Control c) override { return window_.Text(c); }
  void SetText(toolkit::Control c, const text::Text& v) override { window_.SetText(c, v); }
  void SetSelection(toolkit::Control c, int s, int l) override { window_.SetSelection(c, s, l); }
  void SetFocus(toolkit::Control c) override { window_.SetFocus(c); }
  void ShowIconInImage() override { window_.ShowIconInImage(); }
  void ShowWindow() override { window_.ShowWindow(); }
  void ClipboardClear() override { window_.ClipboardClear(); }
  void ClipboardSetText(const text::Text& v) override { window_.ClipboardSetText(v); }
  std::optional<toolkit::RouteFileChoice> AskRouteFileName() override {
    return window_.AskRouteFileName();
  }
  text::Text ClipboardText() override { return window_.ClipboardText(); }
  std::optional<text::Text> AskTraceFileName() override { return window_.AskTraceFileName(); }
  void ReadTracesChanged(int count, int shown) override { window_.ReadTracesChanged(count, shown); }
  std::optional<int> AskTraceChoice(const std::vector<text::Text>& choices, int shown) override {
    return window_.AskTraceChoice(choices, shown);
  }

  std::vector<Pass> passes;
  int listPaints = 0;
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      if (watched == list_->viewport()) ++listPaints;
    }
    return false;
  }

 private:
  toolkit::qt::QtForm& window_;
  QListWidget* list_;
  const trace::TraceState* state_ = nullptr;
};

// The window keeps the screen in step with the list, pass by pass, without painting anything
// again that did not change: a pass that changes nothing in the list paints nothing at all.
TEST_F(WindowTest, EachPassPaintsTheListWhenItChangedAndNothingWhenNothingDid) {
  window = std::make_unique<toolkit::qt::QtForm>();
  PassRecorder recorder(*window);
  trace::TraceState recordedState;
  app::Form1 recorded(recorder, recordedState, u"", services);
  recorder.Watch(recordedState);
  window->SetEvents(&recorded);
  recorded.Form_Load();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QTest::keyClicks(Text1(), "steps.test");
  QTest::mouseClick(Command1(), Qt::LeftButton);
  window->SetEvents(nullptr);
  ASSERT_EQ(TracertRuns(), QStringList{"-d steps.test"});
  ASSERT_FALSE(Entries().isEmpty());
  ASSERT_EQ(Entries().last(), "Trace complete.  192.0.2.9  DocNetOne");

  // Each pass from the first yield that saw its output to the first yield of the next; the first
  // pass also paints the controls that the start of the trace changed.
  const std::vector<PassRecorder::Pass>& passes = recorder.passes;
  int changed = 0, unchanged = 0;
  for (std::size_t k = 1; k < passes.size(); ++k) {
    const bool last = k + 1 == passes.size();
    const int listPaints = (last ? recorder.listPaints : passes[k + 1].listPaintsAtStart) -
                           passes[k].listPaintsAtStart;
    const int allPaints =
        (last ? recorder.paints : passes[k + 1].paintsAtStart) - passes[k].paintsAtStart;
    if (passes[k].entries != passes[k - 1].entries) {
      ++changed;
      EXPECT_GT(listPaints, 0) << "pass " << k << " changed the list and did not paint it";
    } else if (!last) {
      ++unchanged;
      EXPECT_EQ(allPaints, 0) << "pass " << k << " changed nothing and painted";
    }
  }
  EXPECT_GE(changed, 3) << "the hops and the final entry came in passes of their own";
  EXPECT_GE(unchanged, 2) << "the blank lines came in passes of their own";
}

// The display server repeats a held key as release/press pairs with one timestamp each, and Qt
// marks a pair as a repeat only when both halves have arrived by the time it looks. Held Enter
// starts one trace, on its release, however many pairs come unmarked; and one trace still, if
// early, when the second half of a pair comes too late to be recognised in time.
TEST_F(WindowTest, HeldEnterStartsOneTraceWhateverRepeatsQtMissed) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "127.0.0.1");
  const auto send = [this](QEvent::Type type, bool autoRepeat, quint64 timestamp) {
    QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QString(), autoRepeat);
    key.setTimestamp(timestamp);
    QApplication::sendEvent(Text1(), &key);
  };
  const auto idle = [this] { return Command2()->isEnabled(); };
  for (const bool lateHalf : {false, true}) {
    SCOPED_TRACE(lateHalf ? "a late second half" : "pairs in one piece");
    const qsizetype before = TracertRuns().size();
    const quint64 t = lateHalf ? 20000 : 1000;
    send(QEvent::KeyPress, false, t);
    send(QEvent::KeyRelease, false, t + 660);  // a pair that Qt did not mark
    send(QEvent::KeyPress, false, t + 660);
    send(QEvent::KeyRelease, true, t + 700);  // one that it did
    send(QEvent::KeyPress, true, t + 700);
    send(QEvent::KeyRelease, false, t + 740);
    if (lateHalf) {  // the release acts before its press comes: a trace, over by the press
      ASSERT_TRUE(QTest::qWaitFor([&] { return TracertRuns().size() > before && idle(); }, 5000));
    }
    send(QEvent::KeyPress, false, t + 740);
    QTest::qWait(200);
    EXPECT_EQ(TracertRuns().size(), before + (lateHalf ? 1 : 0)) << "while the key was held";
    send(QEvent::KeyRelease, false, t + 9000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return TracertRuns().size() > before && idle(); }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(TracertRuns().size(), before + 1) << "traces started by one held key";
    EXPECT_EQ(Entries(), Trace127());
  }
}

// A trace that completes, then one whose command writes nothing, stopped: it ends at once, its
// command is ended, and "Tracert Stop!" is its one entry.
TEST_F(WindowTest, StopOfASilentTraceAfterACompletedOneEndsItAndSaysSo) {
  const testing_support::RecordedPids recorded;
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "127.0.0.1");
  QTest::mouseClick(Command1(), Qt::LeftButton);
  ASSERT_EQ(Entries(), Trace127());

  Text1()->setText("silent.test");
  bool stopped = false;
  QElapsedTimer running;
  Repeatedly([&] {
    if (!running.isValid()) running.start();
    if (running.elapsed() < 300) return false;
    QTest::mouseClick(Command1(), Qt::LeftButton);
    stopped = true;
    return true;
  });
  QTest::mouseClick(Command1(), Qt::LeftButton);

  ASSERT_TRUE(stopped) << "the window did not answer while the command said nothing";
  EXPECT_EQ(Entries(), QStringList{"Tracert Stop!"});
  ExpectIdleAfterTrace(Take(), Text1());
  const std::vector<pid_t> ids = recorded.Read();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(kill(ids[1], 0), 0) << "the silent command still runs";
}

// The host box holds one line: a paste keeps its first line, put where the cursor is, and the
// rest of the box stays as it was. The command-line arguments are put in as they are.
TEST_F(WindowTest, PasteKeepsItsFirstLineOnly) {
  struct Case {
    const char* before;
    int selectionStart, selectionLength;
    const char* clipboard;
    const char* after;
  } cases[] = {
      {"", 0, 0, "127.0.0.1\nsecond line\r\nthird", "127.0.0.1"},
      {"abcd", 2, 0, "X\r\nY", "abXcd"},
      {"abcd", 1, 2, "\nY", "ad"},
      {"ab", 2, 0, "X\rY", "abX"},
      {"ab", 0, 2, "one line", "one line"},
  };
  Create();
  form->Form_Load();
  for (const Case& c : cases) {
    Text1()->setText(c.before);
    Text1()->setSelection(c.selectionStart, c.selectionLength);
    if (c.selectionLength == 0) Text1()->setCursorPosition(c.selectionStart);
    QGuiApplication::clipboard()->setText(c.clipboard);
    Text1()->setFocus();
    QTest::keySequence(Text1(), QKeySequence::Paste);
    EXPECT_EQ(Text1()->text(), c.after) << c.clipboard;
  }
  window->SetText(toolkit::Control::Text1, u"a\nb");
  EXPECT_EQ(Text1()->text(), "a\nb");
}


// --- Keys held down, Enter on the buttons, the list following the trace, close with a click ----

// A key held down as the display server repeats it: pairs of a release and a press with one
// timestamp each, which Qt leaves unmarked when the press comes late. A press goes where Qt sends
// it: to the shortcut it matches, if any, else to the widget with the focus.
class HeldKey {
 public:
  HeldKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers, QString text)
      : window_(window), key_(key), modifiers_(modifiers), text_(std::move(text)) {}
  void Press() {
    if (qt_sendShortcutOverrideEvent(window_, timestamp_, key_, modifiers_, text_)) return;
    Send(QEvent::KeyPress);
  }
  void Release() { Send(QEvent::KeyRelease); }
  // One repeat: a release and an unmarked press, 40 ms after the last.
  void Repeat() {
    timestamp_ += 40;
    Release();
    Press();
  }
  void LetGo() {
    timestamp_ += 500;
    Release();
  }

 private:
  void Send(QEvent::Type type) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_;
    QKeyEvent key(type, key_, modifiers_, text_);
    key.setTimestamp(timestamp_);
    QApplication::sendEvent(target, &key);
  }

  QWidget* window_;
  Qt::Key key_;
  Qt::KeyboardModifiers modifiers_;
  QString text_;
  quint64 timestamp_ = 100000;
};

// Enter on a button that has the focus presses it, as on the other toolkit; Enter in the host box
// still presses no button (the tests above).
TEST_F(WindowTest, EnterOnAFocusedButtonPressesIt) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "127.0.0.1");
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "keypad Enter");
    const qsizetype before = TracertRuns().size();
    Command1()->setFocus();
    QTest::keyClick(Command1(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return TracertRuns().size() == before + 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Command2()->isEnabled(); }, 5000));
    EXPECT_EQ(Entries(), Trace127());
  }
  QGuiApplication::clipboard()->setText("stale");
  Command2()->setFocus();
  QTest::keyClick(Command2(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QGuiApplication::clipboard()->text().startsWith("Tracing route"); }, 5000));
}

// Enter held on the Trace button: one trace, whose Stop button the repeats do not press.
TEST_F(WindowTest, HeldEnterOnTheTraceButtonStartsOneTraceAndStopsNothing) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "slow.test");
  Command1()->setFocus();
  HeldKey enter(window.get(), Qt::Key_Return, Qt::NoModifier, "\r");
  enter.Press();
  int repeatsWhileRunning = 0;
  bool stopPressed = false;
  // Inside the trace's yields: the key is let go and the trace stopped by a click.
  Repeatedly([&] {
    enter.Repeat();
    if (Command1()->text() != "&Stop") return false;
    if (Command1()->isDown() || !Command1()->isEnabled()) stopPressed = true;
    if (++repeatsWhileRunning < 5) return false;
    enter.LetGo();
    QTest::mouseClick(Command1(), Qt::LeftButton);
    return true;
  });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return repeatsWhileRunning >= 5 && Command2()->isEnabled(); }, 15000))
      << "Enter did not press the focused button";
  EXPECT_FALSE(stopPressed) << "a repeat pressed Stop";
  EXPECT_EQ(TracertRuns(), QStringList{"-d slow.test"});
  EXPECT_EQ(Entries().last(), "Tracert Stop!");
}

// Alt+T held while its trace runs and after it has ended presses Trace once, as a held Enter in
// the host box starts one trace.
TEST_F(WindowTest, HeldAccessKeyStartsOneTrace) {
  Create();
  form->Form_Load();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClicks(Text1(), "127.0.0.1");
  HeldKey altT(window.get(), Qt::Key_T, Qt::AltModifier, "t");
  altT.Press();
  int repeatsAfterTheTrace = 0;
  bool pressedAgain = false;
  Repeatedly([&] {
    altT.Repeat();
    if (TracertRuns().isEmpty() || !Command2()->isEnabled()) return false;
    // Pressed by an access key, the button is down at once and clicked a moment later.
    if (Command1()->isDown()) pressedAgain = true;
    return ++repeatsAfterTheTrace >= 5;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return repeatsAfterTheTrace >= 5; }, 10000))
      << "the access key started no trace";
  altT.LetGo();
  EXPECT_FALSE(pressedAgain) << "a repeat pressed Trace again";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Command1()->isDown() && Command2()->isEnabled(); },
                              5000));
  EXPECT_EQ(TracertRuns(), QStringList{"-d 127.0.0.1"});
}

// The list shows its newest entry as the trace adds it; once the user has scrolled away from the
// end, the view stays where the user put it.
TEST_F(WindowTest, ListFollowsTheTraceUnlessScrolledAway) {
  Create();
  form->Form_Load();
  QTest::keyClicks(Text1(), "slow.test");
  QTest::mouseClick(Command1(), Qt::LeftButton);
  QListWidget* list = List1();
  ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "the trace fits the list: nothing to show";
  const auto shown = [list](int row) {
    return list->viewport()->rect().contains(list->visualItemRect(list->item(row)));
  };
  EXPECT_TRUE(shown(list->count() - 1)) << "the newest entry is out of view";
  EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());

  int countWhenScrolled = 0;
  Repeatedly([&] {
    if (Command1()->text() != "&Stop" || list->verticalScrollBar()->maximum() == 0) return false;
    list->scrollToTop();
    countWhenScrolled = list->count();
    return true;
  });
  QTest::mouseClick(Command1(), Qt::LeftButton);
  ASSERT_GT(countWhenScrolled, 0);
  ASSERT_GT(list->count(), countWhenScrolled) << "no entry came after the scroll";
  EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "the view left where the user put it";
  EXPECT_TRUE(shown(0));
}

// A close and a Trace click that arrive together: the close's yield runs the click, which starts
// no trace, and the close ends the program. Runs in a child process, given 30 s to end.
TEST_F(WindowTest, CloseAndATraceClickTogetherEndTheProgram) {
  EXPECT_EXIT(
      {
        alarm(30);
        Create();
        form->Form_Load();
        QTest::keyClicks(Text1(), "slow.test");
        // Queued in this order, as they would come from the display server in one batch.
        QMetaObject::invokeMethod(window.get(), [this] { window->close(); },
                                  Qt::QueuedConnection);
        const QPointF centre = QRectF(Command1()->rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
          QCoreApplication::postEvent(
              Command1(), new QMouseEvent(type, centre, Command1()->mapToGlobal(centre),
                                          Qt::LeftButton, type == QEvent::MouseButtonPress
                                                              ? Qt::LeftButton
                                                              : Qt::NoButton,
                                          Qt::NoModifier));
        }
        const int code = QApplication::exec();
        std::fprintf(stderr, "ended code=%d runs=%d\n", code,
                     static_cast<int>(TracertRuns().size()));
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "ended code=0 runs=0");
  EXPECT_TRUE(TracertRuns().isEmpty());
}

}  // namespace
}  // namespace window_test
