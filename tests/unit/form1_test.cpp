// Form1's five handlers against the recording toolkit: start-up, Trace and Stop, Copy, the Enter
// key and closing, with Stop and close requests played re-entrantly at the runner's yields.
#include "app/form1.h"

#include <gtest/gtest.h>

#include "tests/support/fake_toolkit.h"
#include "trace/runner.h"

namespace {

using testing_support::FakeToolkit;
using testing_support::ProgramEnded;
using toolkit::Control;

// Every trace here is stopped (or closed) at its first yield. What the list then holds depends on
// the trace command beside the test (it may be missing, or finish within its first read), so
// these tests look at the handlers' own effects; the window tests check the entries against a
// fixed fake command.
const text::Text kHost = u"127.0.0.1";

class Form1Test : public testing::Test {
 protected:
  void SetUp() override {
    trace::SetPassSleepMillisecondsForTesting(1);
    window_.captions[Control::Command1] = u"&Tracert";
    window_.captions[Control::Label1] = u"&Domain Name or IP:";
    window_.enabled[Control::Command1] = true;
    window_.enabled[Control::Text1] = true;
  }
  void TearDown() override { trace::SetPassSleepMillisecondsForTesting(1000); }

  void ExpectIdleAfterTrace() {
    EXPECT_EQ(window_.captions[Control::Command1], u"&Tracert");
    EXPECT_TRUE(window_.enabled[Control::Command1]);
    EXPECT_TRUE(window_.enabled[Control::Command2]);
    EXPECT_TRUE(window_.enabled[Control::Text1]);
    EXPECT_FALSE(form_.State().StopRequested);
    const int length = static_cast<int>(window_.texts[Control::Text1].size());
    EXPECT_EQ(window_.selections[Control::Text1], std::make_pair(0, length));
    EXPECT_EQ(window_.focus, Control::Text1);
  }

  // The window's controls as a yield found them.
  struct Seen {
    text::Text command1;
    bool command1Enabled = true, command2Enabled = true, text1Enabled = true;
  };

  FakeToolkit window_;
  app::Form1 form_{window_, u""};
};

TEST_F(Form1Test, StartUpWithoutArgumentsShowsTheWindowBeforeDisablingCopy) {
  bool shownAtYield = false, iconAtYield = false, copyEnabledAtYield = false;
  window_.enabled[Control::Command2] = true;
  window_.AtYield(1, [&] {
    shownAtYield = window_.windowShown;
    iconAtYield = window_.iconShown;
    copyEnabledAtYield = window_.enabled[Control::Command2];
  });
  form_.State().QuitRequested = true;
  form_.Form_Load();
  EXPECT_TRUE(shownAtYield);
  EXPECT_TRUE(iconAtYield);
  EXPECT_TRUE(copyEnabledAtYield);
  EXPECT_EQ(window_.yields, 1);
  EXPECT_FALSE(window_.enabled[Control::Command2]);
  EXPECT_EQ(window_.texts[Control::Text1], u"");
  EXPECT_EQ(window_.captions[Control::Command1], u"&Tracert");
  EXPECT_FALSE(form_.State().QuitRequested);
  EXPECT_TRUE(window_.messages.empty());
}

TEST_F(Form1Test, StartUpWithArgumentsTracesThemAsOneText) {
  FakeToolkit window;
  window.captions[Control::Command1] = u"&Tracert";
  app::Form1 form(window, u"127.0.0.1  extra words");
  bool running = false;
  window.AtYield(2, [&] {
    running = window.captions[Control::Command1] == u"&Stop" && !window.enabled[Control::Text1];
    form.Command1_Click();
  });
  form.Form_Load();
  EXPECT_TRUE(running);
  EXPECT_EQ(window.texts[Control::Text1], u"127.0.0.1  extra words");
  EXPECT_FALSE(window.list.empty());
  EXPECT_EQ(window.captions[Control::Command1], u"&Tracert");
  EXPECT_TRUE(window.enabled[Control::Command2]);
  EXPECT_EQ(window.selections[Control::Text1], std::make_pair(0, 22));
}

TEST_F(Form1Test, TraceRunsInTheRunningStateAndStopDisablesTheButton) {
  window_.texts[Control::Text1] = kHost;
  window_.list = {u"old entry"};
  Seen atStop;
  bool stopState = false;
  window_.AtYield(1, [&] {
    atStop.command1 = window_.captions[Control::Command1];
    atStop.command1Enabled = window_.enabled[Control::Command1];
    atStop.command2Enabled = window_.enabled[Control::Command2];
    atStop.text1Enabled = window_.enabled[Control::Text1];
    form_.Command1_Click();
    stopState = form_.State().StopRequested && !window_.enabled[Control::Command1] &&
                window_.captions[Control::Command1] == u"&Stop";
  });
  form_.Command1_Click();
  EXPECT_EQ(atStop.command1, u"&Stop");
  EXPECT_TRUE(atStop.command1Enabled);
  EXPECT_FALSE(atStop.command2Enabled);
  EXPECT_FALSE(atStop.text1Enabled);
  EXPECT_TRUE(stopState);
  ASSERT_FALSE(window_.list.empty());
  EXPECT_NE(window_.list.front(), u"old entry");
  ExpectIdleAfterTrace();
}

TEST_F(Form1Test, EmptyHostClearsTheListAndStartsNothing) {
  window_.list = {u"a", u"b"};
  form_.State().StopRequested = true;
  form_.State().LastHopNumber = 7;
  form_.State().LastHopLine = u"  7 ...";
  form_.Command1_Click();
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.yields, 0);
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_EQ(form_.State().LastHopNumber, 0);
  EXPECT_EQ(form_.State().LastHopLine, u"");
  ExpectIdleAfterTrace();
}

TEST_F(Form1Test, EnterKeyStartsATraceWhateverTheShiftStateOtherKeysNothing) {
  window_.texts[Control::Text1] = u"";
  for (int key : {0, 10, 27, 32, 65, 113}) form_.Text1_KeyUp(key, 0);
  EXPECT_TRUE(window_.selections.empty()) << "a key other than Enter ran the Trace handler";
  for (int shift : {0, 1, 2, 4, 7}) {
    window_.selections.clear();
    window_.list = {u"x"};
    form_.Text1_KeyUp(13, shift);
    EXPECT_TRUE(window_.list.empty()) << shift;
    EXPECT_EQ(window_.selections.count(Control::Text1), 1u) << shift;
  }
}

TEST_F(Form1Test, CopyEndsEveryEntryInCrLfAndClearsFirst) {
  struct Case {
    std::vector<text::Text> list;
    text::Text clipboard;
  } cases[] = {
      {{}, u""},
      {{u"one"}, u"one\r\n"},
      {{u"Tracing   ", u"  1  x", u""}, u"Tracing   \r\n  1  x\r\n\r\n"},
  };
  for (const Case& c : cases) {
    window_.list = c.list;
    window_.clipboard = u"left over";
    const int clears = window_.clipboardClears;
    form_.Command2_Click();
    EXPECT_EQ(window_.clipboard, c.clipboard);
    EXPECT_EQ(window_.clipboardClears, clears + 1);
  }
}

TEST_F(Form1Test, CloseWhileIdleGoesAheadAfterItsYield) {
  int cancel = 7;
  form_.Form_Unload(cancel);
  EXPECT_EQ(cancel, 0);
  EXPECT_TRUE(form_.State().StopRequested);
  EXPECT_TRUE(form_.State().QuitRequested);
  EXPECT_EQ(window_.captions[Control::Label1], u"Wait Tracert Stop ...");
  EXPECT_EQ(window_.yields, 1);
}

// A close during a trace is refused (also a second one, and one after Stop); the runner then
// ends the program, and the Trace handler never resumes.
TEST_F(Form1Test, CloseDuringTraceIsRefusedAndTheRunnerEndsTheProgram) {
  enum class Then { Close, StopThenClose, CloseTwice };
  for (Then then : {Then::Close, Then::StopThenClose, Then::CloseTwice}) {
    FakeToolkit window;
    window.captions[Control::Command1] = u"&Tracert";
    window.texts[Control::Text1] = kHost;
    app::Form1 form(window, u"");
    std::vector<int> cancels;
    window.AtYield(1, [&] {
      if (then == Then::StopThenClose) form.Command1_Click();
      for (int i = 0; i < (then == Then::CloseTwice ? 2 : 1); ++i) {
        int cancel = 0;
        form.Form_Unload(cancel);
        cancels.push_back(cancel);
      }
    });
    EXPECT_THROW(form.Command1_Click(), ProgramEnded);
    EXPECT_TRUE(window.ended);
    EXPECT_EQ(cancels, std::vector<int>(then == Then::CloseTwice ? 2 : 1, 1));
    EXPECT_EQ(window.captions[Control::Label1], u"Wait Tracert Stop ...");
    EXPECT_EQ(window.captions[Control::Command1], u"&Stop") << "the Trace handler resumed";
    EXPECT_TRUE(form.State().QuitRequested);
  }
}

}  // namespace
