// Tests of the trace runner against fake trace commands: passes, stops, closes, failures, leaks.
#include "trace/runner.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/own_directory.h"
#include "platform/posix/spawn_rules.h"
#include "tests/support/fake_processes.h"
#include "tests/support/fake_scenarios.h"
#include "tests/support/fake_toolkit.h"
#include "trace/output_lines.h"

namespace {

using testing_support::FakesDirectory;
using testing_support::FakeToolkit;
using testing_support::NoChildLeft;
using testing_support::ProgramEnded;
using Lines = std::vector<text::Text>;

const text::Text kHeader = u"Tracing route to 203.0.113.7 over a maximum of 30 hops";
const text::Text kHop1 = u"  1    <1 ms    <1 ms    <1 ms  198.51.100.2 ";
const text::Text kStop = u"Tracert Stop!";

text::Text FakeCommand(const char* scenario) {
  const std::string fake = FakesDirectory() + "/fake_tracert";
  return u"\"" + text::FromUtf8(fake) + u"\" -d " + text::FromAscii(scenario);
}

// What the fake writes in that scenario, as one text.
std::string ScenarioOutput(std::string_view scenario) {
  const fake_scenarios::Scenario* found = fake_scenarios::Find(scenario);
  return found == nullptr ? std::string() : fake_scenarios::WholeOutput(*found);
}

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the directory's own descriptor
}

bool Contains(const Lines& lines, const text::Text& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class RunnerTest : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(NoChildLeft()) << "a child was left running or unreaped";
  }

  // Records OutputLines whenever a yield finds them changed: one snapshot per read that brought
  // text, since every yield of a pass sees the lines of that pass.
  void RecordSnapshots() {
    window_.OnEveryYield([this] {
      if (snapshots_.empty() || snapshots_.back() != state_.OutputLines) {
        snapshots_.push_back(state_.OutputLines);
      }
    });
  }

  void Run(const char* scenario) {
    trace::RunTrace(state_, window_, FakeCommand(scenario), pace_);
  }
  // The list of a stopped trace ends in "Tracert Stop!", that of a completed one in its final
  // entry, with no "Tracert Stop!" anywhere.
  void ExpectTheListToEnd(bool stopEntry) {
    ASSERT_FALSE(window_.list.empty());
    if (stopEntry) {
      EXPECT_EQ(window_.list.back(), kStop);
    } else {
      EXPECT_FALSE(Contains(window_.list, kStop));
      EXPECT_TRUE(window_.list.back().starts_with(u"Trace complete.  "));
    }
  }
  // A close ends the program where the trace would have returned.
  void RunExpectingTheEnd(const char* scenario, bool close) {
    if (close) {
      EXPECT_THROW(Run(scenario), ProgramEnded);
    } else {
      Run(scenario);
    }
    EXPECT_EQ(window_.ended, close);
  }

  trace::TraceState state_;
  FakeToolkit window_;
  // The pause after each pass, short so that the tests go quickly.
  std::uint32_t pace_ = 1;
  std::vector<Lines> snapshots_;
};

TEST_F(RunnerTest, WholeTraceIsListedAndCompletes) {
  Run("whole");
  const Lines expected = text::Split(text::FromAscii(ScenarioOutput("whole")), u"\r\n");
  ASSERT_EQ(expected.size(), 9u);
  EXPECT_EQ(state_.OutputLines, expected);
  EXPECT_EQ(state_.CurrentLine, u"Trace complete.");
  EXPECT_TRUE(state_.StopRequested);
  ASSERT_EQ(window_.list.size(), 5u);
  EXPECT_TRUE(window_.list.back().starts_with(u"Trace complete.  "));
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_FALSE(window_.ended);
}

TEST_F(RunnerTest, ChildThatPrintsNothingMakesOnePassAndLeavesTheListAlone) {
  window_.list = {u"kept"};
  Run("nothing");
  EXPECT_EQ(window_.yields, 1);  // the runner's own yield; the walk over no line yields nothing
  EXPECT_TRUE(state_.OutputLines.empty());
  EXPECT_EQ(window_.list, (Lines{u"kept"}));
  EXPECT_FALSE(state_.StopRequested);
  EXPECT_TRUE(window_.messages.empty());
}

TEST_F(RunnerTest, PiecesAreReassembledAcrossReads) {
  // Read 1 ends in CR CR, read 2 brings the LF and ends inside hop 2's line, read 3 completes.
  RecordSnapshots();
  Run("pieces");
  const text::Text hop2Start = u"  2     5 ms";
  const text::Text hop2 = u"  2     5 ms     4 ms     6 ms  203.0.113.7 ";
  EXPECT_EQ(snapshots_, (std::vector<Lines>{
                            {u"", kHeader + u"\r\r"},
                            {u"", kHeader, u"", kHop1, hop2Start},
                            {u"", kHeader, u"", kHop1, hop2, u"", u"Trace complete.", u""},
                        }));
  // Exactly as if everything had come in one read.
  EXPECT_EQ(state_.OutputLines,
            trace::SplitOutputLines(text::FromAscii(ScenarioOutput("pieces"))));
  EXPECT_FALSE(Contains(window_.list, kStop));
  EXPECT_EQ(state_.CurrentLine, u"Trace complete.");
}

TEST_F(RunnerTest, OutputEndingWithoutCompletionIsNotMarkedStopped) {
  RecordSnapshots();
  Run("unfinished");
  // One snapshot per piece written, each the lines of all pieces so far.
  const fake_scenarios::Scenario* unfinished = fake_scenarios::Find("unfinished");
  ASSERT_NE(unfinished, nullptr);
  std::vector<Lines> expected;
  std::string sofar;
  for (const fake_scenarios::Piece& piece : unfinished->pieces) {
    sofar += piece.bytes;
    expected.push_back(text::Split(text::FromAscii(sofar), u"\r\n"));
  }
  EXPECT_EQ(expected, (std::vector<Lines>{{kHeader, u""}, {kHeader, kHop1, u"  2   "}}));
  EXPECT_EQ(snapshots_, expected);
  EXPECT_FALSE(state_.StopRequested);
  ASSERT_EQ(window_.list.size(), 3u);
  EXPECT_NE(window_.list.back(), kStop);
}

TEST_F(RunnerTest, OutputLargerThanThePipeArrivesWholeAtMost1024BytesAPass) {
  const std::string expected = ScenarioOutput("flood");
  ASSERT_GT(expected.size(), 65536u);  // what a pipe holds by default
  // Comparing whole snapshots at every yield would take too long here: count passes with news.
  int passesWithText = 0;
  std::size_t lastCount = 0;
  text::Text lastLine;
  window_.OnEveryYield([&] {
    if (state_.OutputLines.empty()) return;
    if (state_.OutputLines.size() != lastCount || state_.OutputLines.back() != lastLine) {
      ++passesWithText;
      lastCount = state_.OutputLines.size();
      lastLine = state_.OutputLines.back();
    }
  });
  Run("flood");
  EXPECT_EQ(state_.OutputLines, trace::SplitOutputLines(text::FromAscii(expected)));
  EXPECT_GE(passesWithText, static_cast<int>((expected.size() + 1023) / 1024));
  EXPECT_FALSE(state_.StopRequested);
}

struct StopCase {
  const char* name;
  const char* scenario;
  bool close;           // a close request (Stop and Quit) rather than a Stop click
  bool stopEntry;       // "Tracert Stop!" expected as the last entry
  std::size_t processes;  // the fake and the helpers it starts
};

class RunnerStopTest : public RunnerTest, public testing::WithParamInterface<StopCase> {
 protected:
  testing_support::RecordedPids recorded_;
};

// The request comes at the first yield, while the child is still running and has more to say or
// nothing more at all; a further read would wait 20 s for the fake's give-up line.
TEST_P(RunnerStopTest, EndsAtTheLoopTestKillsTheChildAndMarksTheList) {
  const StopCase& c = GetParam();
  window_.AtYield(1, [&] {
    state_.StopRequested = true;
    state_.QuitRequested = c.close;
  });
  RunExpectingTheEnd(c.scenario, c.close);
  EXPECT_FALSE(Contains(state_.OutputLines, u"NOT KILLED"));
  // Whatever the command started is gone with it, not left to run out its own time.
  const std::vector<pid_t> pids = recorded_.Read();
  EXPECT_EQ(pids.size(), c.processes);
  EXPECT_TRUE(testing_support::AllEnd(pids, std::chrono::seconds(2)));
  ExpectTheListToEnd(c.stopEntry);
  // TearDown checks that the child is gone and reaped.
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RunnerStopTest,
    testing::Values(StopCase{"StopWhileRunning", "forever", false, true, 1},
                    StopCase{"CloseWhileRunning", "forever", true, true, 1},
                    StopCase{"StopWithCompletion", "complete-and-stay", false, false, 1},
                    StopCase{"CloseWithCompletion", "complete-and-stay", true, false, 1},
                    StopCase{"StopWithAHelper", "grandchild", false, true, 2},
                    StopCase{"CloseWithAHelper", "grandchild", true, true, 2}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, StopAfterAReadThatWaitedEndsBeforeTheNextRead) {
  // The second read waits for the fake's late line; the Stop is seen at the yield after it.
  window_.OnEveryYield([&] {
    if (Contains(state_.OutputLines, kHop1)) state_.StopRequested = true;
  });
  Run("late");
  EXPECT_EQ(state_.OutputLines, text::Split(text::FromAscii(ScenarioOutput("late")), u"\r\n"));
  EXPECT_EQ(state_.OutputLines, (Lines{kHeader, kHop1, u""}));
  EXPECT_EQ(window_.list.back(), kStop);
}

// The window answers while the runner waits for output and while it sleeps after a pass: events
// are handled between short slices of either wait. A Stop or a close handled there ends the wait
// at once; only a completed trace keeps the rest of its last second.
enum class RequestWhen { WaitingForOutput, SleepingAfterAPass, SleepingAfterCompletion };

struct SliceCase {
  const char* name;
  const char* scenario;
  RequestWhen when;
  bool close;
  bool waitEndsAtOnce;
  bool stopEntry;
};

class RunnerSliceTest : public RunnerTest, public testing::WithParamInterface<SliceCase> {};

TEST_P(RunnerSliceTest, StopOrCloseBetweenSlices) {
  const SliceCase& c = GetParam();
  pace_ = c.when == RequestWhen::SleepingAfterCompletion ? 300 : 1000;
  bool requested = false;
  int slicesAfterRequest = 0;
  window_.OnHandleEvents([&] {
    if (requested) {
      ++slicesAfterRequest;
      return;
    }
    switch (c.when) {
      case RequestWhen::WaitingForOutput: requested = window_.eventSlices == 3; break;
      case RequestWhen::SleepingAfterAPass: requested = !state_.OutputLines.empty(); break;
      case RequestWhen::SleepingAfterCompletion:
        requested = state_.CurrentLine == u"Trace complete.";
        break;
    }
    if (requested) {
      state_.StopRequested = true;
      state_.QuitRequested = c.close;
    }
  });
  RunExpectingTheEnd(c.scenario, c.close);
  ASSERT_TRUE(requested) << "no events were handled while the runner waited";
  if (c.waitEndsAtOnce) {
    EXPECT_EQ(slicesAfterRequest, 0) << "the wait went on after the request";
  } else {
    EXPECT_GT(slicesAfterRequest, 0) << "the completed trace's last second was cut short";
  }
  if (c.when == RequestWhen::WaitingForOutput) {
    EXPECT_EQ(window_.yields, 1) << "one pass, over no output";
  }
  ExpectTheListToEnd(c.stopEntry);
  EXPECT_FALSE(Contains(state_.OutputLines, u"NOT KILLED"));
  // TearDown checks that the child is gone and reaped.
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RunnerSliceTest,
    testing::Values(
        SliceCase{"StopWhileTheCommandIsSilent", "silent", RequestWhen::WaitingForOutput, false,
                  true, true},
        SliceCase{"CloseWhileTheCommandIsSilent", "silent", RequestWhen::WaitingForOutput, true,
                  true, true},
        SliceCase{"StopDuringThePassSleep", "forever", RequestWhen::SleepingAfterAPass, false,
                  true, true},
        SliceCase{"CloseDuringThePassSleep", "forever", RequestWhen::SleepingAfterAPass, true,
                  true, true},
        SliceCase{"StopAfterCompletion", "whole", RequestWhen::SleepingAfterCompletion, false,
                  false, false},
        SliceCase{"CloseAfterCompletion", "whole", RequestWhen::SleepingAfterCompletion, true,
                  true, false}),
    [](const testing::TestParamInfo<SliceCase>& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, AnExceptionOutOfAPassStillEndsTheChildAndClosesEverything) {
  const int before = OpenDescriptors();
  window_.AtYield(1, [] { throw std::runtime_error("out of a handler"); });
  EXPECT_THROW(Run("forever"), std::runtime_error);
  EXPECT_EQ(OpenDescriptors(), before);
  // TearDown checks that the child is gone and reaped.
}

struct FailureCase {
  const char* name;
  text::Text commandLine;
  text::Text message;
};

class RunnerStartFailureTest : public RunnerTest,
                               public testing::WithParamInterface<FailureCase> {};

TEST_P(RunnerStartFailureTest, ShowsTheErrorMakesOnePassAndLeavesTheListAlone) {
  window_.list = {u"kept"};
  trace::RunTrace(state_, window_, GetParam().commandLine, pace_);
  EXPECT_EQ(window_.messages, (Lines{GetParam().message}));
  EXPECT_EQ(window_.yields, 1);
  EXPECT_TRUE(state_.OutputLines.empty());
  EXPECT_EQ(window_.list, (Lines{u"kept"}));
  EXPECT_FALSE(window_.ended);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RunnerStartFailureTest,
    testing::Values(
        FailureCase{"MissingProgram", u"tracert-location-no-such-program -d 203.0.113.7",
                    u"CreateProcess failed. Error: 2"},
        FailureCase{"MissingPath", u"/no/such/directory/tracert -d 203.0.113.7",
                    u"CreateProcess failed. Error: 2"},
        // One argument beyond what the system passes to a program (E2BIG).
        FailureCase{"HostTooLong", FakeCommand("") + text::Text(200000, u'x'),
                    u"CreateProcess failed. Error: 7"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, CloseDuringAFailedStartMarksTheListAndEndsTheProgram) {
  window_.AtYield(1, [&] {
    state_.StopRequested = true;
    state_.QuitRequested = true;
  });
  EXPECT_THROW(trace::RunTrace(state_, window_, u"tracert-location-no-such-program -d x", pace_),
               ProgramEnded);
  EXPECT_EQ(window_.messages, (Lines{u"CreateProcess failed. Error: 2"}));
  EXPECT_EQ(window_.list, (Lines{kStop}));
}

// A close that came before the trace started (a Trace click run in the close's own yield): the
// waits return at once while the close is pending, so the trace must end, and the program with
// it, rather than go round its loop without end.
TEST_F(RunnerTest, CloseThatCameBeforeTheTraceEndsItAndTheProgram) {
  state_.QuitRequested = true;
  window_.OnEveryYield([&] {
    if (window_.yields > 100) throw std::runtime_error("the runner went round without end");
  });
  window_.OnHandleEvents([&] {
    if (window_.eventSlices > 100) throw std::runtime_error("the runner went round without end");
  });
  EXPECT_THROW(Run("silent"), ProgramEnded);
  EXPECT_TRUE(window_.ended);
  EXPECT_EQ(window_.yields, 1);
}

TEST_F(RunnerTest, PipeFailureShowsTheErrorAndReturnsAtOnce) {
  state_.QuitRequested = true;  // even so, a pipe failure does not end the program
  // With no descriptor to spare the undefined-behaviour sanitizer cannot check a dynamic type
  // it meets for the first time: everything the runner touches is reached and typed before.
  trace::TraceState& state = state_;
  toolkit::Toolkit& window = window_;
  window.ListCount();
  const text::Text command = FakeCommand("whole");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 3;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  trace::RunTrace(state, window, command, 1);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(window_.messages, (Lines{u"CreatePipe failed. Error: 24"}));
  EXPECT_EQ(window_.yields, 0);
  EXPECT_TRUE(window_.list.empty());
  EXPECT_FALSE(window_.ended);
}

TEST_F(RunnerTest, AHundredTracesLeaveNoChildAndNoDescriptor) {
  const int before = OpenDescriptors();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 100; ++i) {
    trace::TraceState state;
    FakeToolkit window;
    const bool stopped = i % 2 == 1;
    if (stopped) window.AtYield(1, [&] { state.StopRequested = true; });
    trace::RunTrace(state, window, FakeCommand(stopped ? "forever" : "whole"), 1);
    ASSERT_EQ(window.list.back() == kStop, stopped) << "trace " << i;
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(NoChildLeft());
}

// --- KillProcess ---------------------------------------------------------------------------------

// Runs KillProcess(id(group)) in a forked child that leads a process group of its own, so that a
// wrong signal to a group can only hit that child. True when the child survived.
bool SurvivesKillProcess(std::int32_t (*id)(pid_t group)) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    trace::KillProcess(id(getpid()));
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(KillProcess, ZeroAndNegativeIdsSignalNothing) {
  EXPECT_TRUE(SurvivesKillProcess([](pid_t) { return std::int32_t{0}; }));
  EXPECT_TRUE(SurvivesKillProcess([](pid_t group) { return static_cast<std::int32_t>(-group); }));
  // Sanity of the harness: its own id is killed.
  EXPECT_FALSE(SurvivesKillProcess([](pid_t self) { return static_cast<std::int32_t>(self); }));
}

}  // namespace
