// The trace runner over the Win32 process layer, with the stand-in tracert.exe beside this program.
#include <windows.h>
#include <tlhelp32.h>

// Toolkit operations, not the Win32 names.
#undef MessageBox
#undef Yield

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_toolkit.h"
#include "tests/support/location_fixture.h"
#include "tests/win32/running_tracerts.h"
#include "trace/runner.h"
#include "trace/trace_state.h"

namespace {

using testing_support::FakeToolkit;

constexpr char16_t kStop[] = u"Tracert Stop!";

// Children of this program named tracert.exe that are still running.
int RunningTracerts() { return windows_tests::RunningTracertsOf(GetCurrentProcessId()); }

bool StartsWith(const text::Text& value, const text::Text& prefix) {
  return value.compare(0, prefix.size(), prefix) == 0;
}

class Runner : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(RunningTracerts(), 0) << "a child outlived its trace";
  }
  void Trace(const char16_t* host) {
    trace::RunTrace(state_, window_, text::Text(u"tracert -d ") + host, kPace);
  }
  // The pause after each pass, short so that the tests go quickly.
  static constexpr std::uint32_t kPace = 20;
  trace::TraceState state_;
  FakeToolkit window_;
};

// Traces that end by themselves list the same entries however the output arrived.
TEST_F(Runner, CompleteTracesWholeInPiecesOrWithDoubledCarriageReturns) {
  testing_support::LocationDatabase database(
      {{testing_support::AddressNumber("203.0.113.0"), testing_support::AddressNumber("203.0.113.255"),
        "Documentation", " (TEST-NET-3)"}});
  for (const char16_t* host : {u"whole.test", u"crcrlf.test"}) {
    state_ = {};
    state_.Databases = database.databases();
    window_.list.clear();
    Trace(host);
    ASSERT_EQ(window_.list.size(), 6u) << text::ToUtf8(host);
    EXPECT_TRUE(StartsWith(window_.list[0], u"Tracing route to whole.test [203.0.113.7]"));
    EXPECT_TRUE(StartsWith(window_.list[1], u"  1    <1 ms    <1 ms    <1 ms  192.168.1.1 "));
    EXPECT_TRUE(StartsWith(window_.list[3], u"  3     *        *        *     Request timed out."));
    EXPECT_EQ(window_.list[4],
              u"  4    12 ms    11 ms    13 ms  203.0.113.7 "
              u"    Documentation (TEST-NET-3)");
    EXPECT_EQ(window_.list[5], u"Trace complete.  203.0.113.7  Documentation (TEST-NET-3)");
    EXPECT_EQ(state_.CurrentLine, u"Trace complete.");
    EXPECT_TRUE(window_.messages.empty());
  }
}

TEST_F(Runner, HopLinesWrittenInPiecesEndAsWholeEntries) {
  Trace(u"pieces.test");
  ASSERT_EQ(window_.list.size(), 4u);
  EXPECT_TRUE(StartsWith(window_.list[0], u"Tracing route to pieces.test [198.51.100.9]"));
  EXPECT_TRUE(StartsWith(window_.list[2], u"  2     7 ms     *        9 ms  198.51.100.9 "));
  EXPECT_TRUE(StartsWith(window_.list[3], u"Trace complete."));
  EXPECT_GT(window_.yields, 3) << "the pieces came over several reads";
}

TEST_F(Runner, ChildThatNeverExitsIsStoppedAndTerminated) {
  window_.AtYield(12, [this] { state_.StopRequested = true; });
  const auto start = std::chrono::steady_clock::now();
  Trace(u"endless.test");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_GE(window_.list.size(), 2u);
  EXPECT_TRUE(StartsWith(window_.list[0], u"Tracing route to endless.test [192.0.2.1]"));
  EXPECT_EQ(window_.list.back(), kStop);
  // The child is gone as soon as the runner returns (checked again in TearDown).
  EXPECT_EQ(RunningTracerts(), 0);
}

TEST_F(Runner, StopEndsWhatTheCommandStartedToo) {
  // Stop once the command's helper runs too (or, should it never start, after many looks).
  std::vector<DWORD> family;
  int looks = 0;
  window_.OnEveryYield([&] {
    if (family.size() < 2 && ++looks < 200) {
      family = windows_tests::TracertsBelow(GetCurrentProcessId());
      return;
    }
    state_.StopRequested = true;
  });
  Trace(u"family.test");
  ASSERT_EQ(family.size(), 2u) << "the fake's helper did not start";
  EXPECT_TRUE(windows_tests::AllEnd(family, 2000));
  EXPECT_EQ(window_.list.back(), kStop);
}

// The runner waits for output in slices, looking into the pipe between them and handling the
// window's events, so a Stop or a close ends the wait on a command that writes nothing at once.
TEST_F(Runner, StopOrCloseEndsTheWaitOnACommandThatWritesNothing) {
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "stop");
    state_ = {};
    window_ = FakeToolkit();
    bool requested = false;
    int slicesAfterRequest = 0;
    window_.OnHandleEvents([&] {
      if (requested) {
        ++slicesAfterRequest;
      } else if (window_.eventSlices == 3) {
        requested = true;
        state_.StopRequested = true;
        state_.QuitRequested = close;
      }
    });
    if (close) {
      EXPECT_THROW(Trace(u"silent.test"), testing_support::ProgramEnded);
    } else {
      Trace(u"silent.test");
    }
    EXPECT_TRUE(requested) << "no events were handled while the runner waited";
    EXPECT_EQ(slicesAfterRequest, 0) << "the wait went on after the request";
    EXPECT_EQ(window_.yields, 1) << "one pass, over no output";
    EXPECT_EQ(window_.list, std::vector<text::Text>{kStop});
    EXPECT_EQ(RunningTracerts(), 0) << "the child outlived the stop";
  }
}

TEST_F(Runner, CloseDuringATraceEndsTheProgramAfterTheChild) {
  window_.AtYield(6, [this] {
    state_.StopRequested = true;
    state_.QuitRequested = true;
  });
  EXPECT_THROW(Trace(u"endless.test"), testing_support::ProgramEnded);
  EXPECT_TRUE(window_.ended);
  EXPECT_EQ(window_.list.back(), kStop);
  EXPECT_EQ(RunningTracerts(), 0);
}

TEST_F(Runner, MissingProgramIsReportedWithItsError) {
  trace::RunTrace(state_, window_, u"no-such-tracert -d 10.0.0.1", kPace);
  EXPECT_EQ(window_.messages, std::vector<text::Text>{u"CreateProcess failed. Error: 2"});
  EXPECT_TRUE(window_.list.empty());
  EXPECT_TRUE(state_.OutputLines.empty());
}

TEST_F(Runner, ChildThatExitsSilently) {
  Trace(u"nothing");
  EXPECT_TRUE(window_.list.empty());
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_FALSE(state_.StopRequested);
}

TEST_F(Runner, ChildReceivesTheCommandLineUnchanged) {
  Trace(u"echo.test");
  ASSERT_FALSE(state_.OutputLines.empty());
  EXPECT_EQ(state_.OutputLines[0], u"ARGS[tracert -d echo.test]");
}

}  // namespace
