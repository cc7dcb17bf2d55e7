// Form1's handlers against the recording toolkit and a stand-in for the runner: start-up, Trace and
// Stop, Copy, the Enter key and closing, with Stop and close requests played re-entrantly while a
// trace runs. No process is started here; the runner's own tests and the window tests run real
// trace commands.
#include "app/form1.h"
#include "trace/route_csv.h"
#include "trace/route_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "location/world_store.h"
#include "readers/read_trace.h"
#include "tests/support/database_image.h"
#include "tests/support/fake_toolkit.h"

namespace {

using testing_support::FakeToolkit;
using testing_support::ProgramEnded;
using toolkit::Control;

const text::Text kHost = u"127.0.0.1";

// Records what Form1 asks of the runner and the discovery. A trace yields once, so that a test can
// play a click or a close at its yield 1, and then does what the runner promises: it returns, or
// ends the program when QuitRequested is set by then. A test may give it more to do first.
class FakeServices final : public app::Form1Services {
 public:
  location::Discovery DiscoverDatabases() override {
    ++discoveries;
    return {{u"found.dat", world}, passedOver};
  }
  void RunTrace(trace::TraceState& state, toolkit::Toolkit& window,
                const text::Text& commandLine) override {
    commandLines.push_back(commandLine);
    currentLinesAtStart.push_back(state.CurrentLine);
    window.Yield();
    if (during) during(state, window);
    if (state.QuitRequested) window.EndProgram();
  }

  int discoveries = 0;
  std::shared_ptr<location::WorldStore> world;
  std::vector<text::Text> passedOver;
  std::vector<text::Text> commandLines;
  std::vector<text::Text> currentLinesAtStart;
  std::function<void(trace::TraceState&, toolkit::Toolkit&)> during;
};

// A form of its own for each case of a table, over a window whose host box holds kHost before
// the form is made.
struct TypedHostWindow {
  TypedHostWindow() {
    window.captions[Control::Command1] = u"&Tracert";
    window.texts[Control::Text1] = kHost;
  }
  FakeToolkit window;
};
struct FormOverTypedHost : TypedHostWindow {
  FakeServices services;
  trace::TraceState state;
  app::Form1 form{window, state, u"", services};
};

class Form1Test : public testing::Test {
 protected:
  void SetUp() override {
    window_.captions[Control::Command1] = u"&Tracert";
    window_.captions[Control::Label1] = u"&Domain Name or IP:";
    window_.enabled[Control::Command1] = true;
    window_.enabled[Control::Text1] = true;
  }

  void ExpectIdleAfterTrace() {
    EXPECT_EQ(window_.captions[Control::Command1], u"&Tracert");
    EXPECT_TRUE(window_.enabled[Control::Command1]);
    EXPECT_TRUE(window_.enabled[Control::Command2]);
    EXPECT_TRUE(window_.enabled[Control::Text1]);
    EXPECT_FALSE(state_.StopRequested);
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
  FakeServices services_;
  trace::TraceState state_;
  app::Form1 form_{window_, state_, u"", services_};
};

TEST_F(Form1Test, StartUpWithoutArgumentsShowsTheWindowBeforeDisablingCopy) {
  bool shownAtYield = false, iconAtYield = false, copyEnabledAtYield = false;
  window_.enabled[Control::Command2] = true;
  window_.AtYield(1, [&] {
    shownAtYield = window_.windowShown;
    iconAtYield = window_.iconShown;
    copyEnabledAtYield = window_.enabled[Control::Command2];
  });
  state_.QuitRequested = true;
  form_.Form_Load();
  EXPECT_TRUE(shownAtYield);
  EXPECT_TRUE(iconAtYield);
  EXPECT_TRUE(copyEnabledAtYield);
  EXPECT_EQ(window_.yields, 1);
  EXPECT_FALSE(window_.enabled[Control::Command2]);
  EXPECT_EQ(window_.texts[Control::Text1], u"");
  EXPECT_EQ(window_.captions[Control::Command1], u"&Tracert");
  EXPECT_FALSE(state_.QuitRequested);
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_EQ(services_.discoveries, 1);
  EXPECT_EQ(state_.Databases.qqwry, u"found.dat");
  EXPECT_TRUE(services_.commandLines.empty());
}

TEST_F(Form1Test, StartUpNamesTheFilesPassedOverOnceOverTheShownWindow) {
  FakeToolkit window;
  window.captions[Control::Command1] = u"&Tracert";
  trace::TraceState state;
  app::Form1 form(window, state, u"127.0.0.1", services_);
  services_.passedOver = {u"/home/me/qqwry.dat", u"/opt/GeoLite2-City.mmdb"};
  std::size_t messagesAtTrace = 0;
  bool shownAtMessage = false;
  services_.during = [&](trace::TraceState&, toolkit::Toolkit&) {
    messagesAtTrace = window.messages.size();
  };
  window.AtYield(1, [&] { shownAtMessage = window.windowShown && window.messages.empty(); });
  form.Form_Load();
  EXPECT_TRUE(shownAtMessage);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_NE(window.messages[0].find(u"/home/me/qqwry.dat"), text::Text::npos);
  EXPECT_NE(window.messages[0].find(u"/opt/GeoLite2-City.mmdb"), text::Text::npos);
  EXPECT_EQ(messagesAtTrace, 1u) << "told before the trace of the arguments starts";
  EXPECT_EQ(services_.commandLines.size(), 1u);
}

TEST_F(Form1Test, StartUpWithArgumentsTracesThemAsOneText) {
  FakeToolkit window;
  window.captions[Control::Command1] = u"&Tracert";
  trace::TraceState state;
  app::Form1 form(window, state, u"127.0.0.1  extra words", services_);
  bool running = false;
  window.AtYield(2, [&] {
    running = window.captions[Control::Command1] == u"&Stop" && !window.enabled[Control::Text1];
    form.Command1_Click();
  });
  form.Form_Load();
  EXPECT_TRUE(running);
  EXPECT_EQ(window.texts[Control::Text1], u"127.0.0.1  extra words");
  EXPECT_EQ(services_.commandLines, std::vector<text::Text>{u"tracert -d 127.0.0.1  extra words"});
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
    stopState = state_.StopRequested && !window_.enabled[Control::Command1] &&
                window_.captions[Control::Command1] == u"&Stop";
  });
  bool clearedBeforeTheTrace = false;
  services_.during = [&](trace::TraceState&, toolkit::Toolkit&) {
    clearedBeforeTheTrace = window_.list.empty();
    window_.list.push_back(u"Tracert Stop!");
  };
  form_.Command1_Click();
  EXPECT_EQ(atStop.command1, u"&Stop");
  EXPECT_TRUE(atStop.command1Enabled);
  EXPECT_FALSE(atStop.command2Enabled);
  EXPECT_FALSE(atStop.text1Enabled);
  EXPECT_TRUE(stopState);
  EXPECT_TRUE(clearedBeforeTheTrace);
  EXPECT_EQ(services_.commandLines, std::vector<text::Text>{u"tracert -d " + kHost});
  ASSERT_FALSE(window_.list.empty());
  EXPECT_NE(window_.list.front(), u"old entry");
  ExpectIdleAfterTrace();
}

TEST_F(Form1Test, EmptyHostClearsTheListAndStartsNothing) {
  window_.list = {u"a", u"b"};
  state_.StopRequested = true;
  state_.LastHopNumber = 7;
  state_.LastHopLine = u"  7 ...";
  form_.Command1_Click();
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.yields, 0);
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_EQ(state_.LastHopNumber, 0);
  EXPECT_EQ(state_.LastHopLine, u"");
  EXPECT_TRUE(services_.commandLines.empty());
  ExpectIdleAfterTrace();
}

TEST_F(Form1Test, EnterKeyStartsATraceWhateverTheShiftStateOtherKeysNothing) {
  window_.texts[Control::Text1] = u"";
  for (int key : {0, 10, 27, 32, 65, 113}) {
    form_.Text1_KeyDown(key, 0, false);
    form_.Text1_KeyUp(key, 0);
  }
  EXPECT_TRUE(window_.selections.empty()) << "a key other than Enter ran the Trace handler";
  for (int shift : {0, 1, 2, 4, 7}) {
    window_.selections.clear();
    window_.list = {u"x"};
    form_.Text1_KeyDown(13, shift, false);
    EXPECT_FALSE(window_.list.empty()) << "the press started the trace, not the release";
    form_.Text1_KeyUp(13, shift);
    EXPECT_TRUE(window_.list.empty()) << shift;
    EXPECT_EQ(window_.selections.count(Control::Text1), 1u) << shift;
  }
}

// Enter acts on its release only when its press went to the host box, and a key held down starts
// one trace however the toolkit reports it: repeated presses flagged as repeats (Windows, or Qt
// with its release/press pairs filtered out), a release that a toolkit failed to flag (it starts
// the trace early, but the repeats after it do not arm another), a release whose press went to a
// message box, or a press from before a trace that a click started.
TEST_F(Form1Test, EnterStartsOneTracePerPressThatWentToTheHostBox) {
  enum Key { Down, Repeat, Up, Click };
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int traces;
  } cases[] = {
      {"PressAndRelease", {Down, Up}, 1},
      {"HeldWithRepeatedPresses", {Down, Repeat, Repeat, Repeat, Up}, 1},
      {"HeldWithAnUnflaggedReleaseInBetween", {Down, Repeat, Up, Repeat, Repeat, Up}, 1},
      {"ReleaseWhosePressClosedAMessageBox", {Up}, 0},
      {"HeldSinceBeforeTheBoxHadTheFocus", {Repeat, Repeat, Up}, 0},
      {"PressThenATraceByClickThenRelease", {Down, Click, Up}, 1},
      {"TwoPresses", {Down, Up, Down, Up}, 2},
  };
  for (const Case& c : cases) {
    FormOverTypedHost fresh;
    app::Form1& form = fresh.form;
    for (Key key : c.keys) {
      switch (key) {
        case Down: form.Text1_KeyDown(13, 0, false); break;
        case Repeat: form.Text1_KeyDown(13, 0, true); break;
        case Up: form.Text1_KeyUp(13, 0); break;
        case Click: form.Command1_Click(); break;
      }
    }
    EXPECT_EQ(static_cast<int>(fresh.services.commandLines.size()), c.traces) << c.name;
  }
}

// Enter on the message box of a failed start: the press closes the box, the release comes to the
// host box once the trace is over, and must not start the trace (and the box) again.
TEST_F(Form1Test, EnterThatClosedTheErrorBoxStartsNothing) {
  window_.texts[Control::Text1] = kHost;
  services_.during = [](trace::TraceState&, toolkit::Toolkit& window) {
    window.MessageBox(u"CreateProcess failed. Error: 2");
  };
  form_.Text1_KeyDown(13, 0, false);
  form_.Text1_KeyUp(13, 0);
  ASSERT_EQ(window_.messages.size(), 1u);
  form_.Text1_KeyUp(13, 0);  // the release of the Enter pressed on the box
  EXPECT_EQ(services_.commandLines.size(), 1u);
  EXPECT_EQ(window_.messages.size(), 1u);
  ExpectIdleAfterTrace();
}

// Input while the button reads Stop is a Stop, also in a trace's last second after it completed.
TEST_F(Form1Test, ClickDuringTheLastPassIsAStopNotASecondTrace) {
  window_.texts[Control::Text1] = kHost;
  services_.during = [&](trace::TraceState& state, toolkit::Toolkit& window) {
    state.CurrentLine = u"Trace complete.";
    state.StopRequested = true;
    window.HandleEvents();
  };
  window_.OnHandleEvents([&] { form_.Command1_Click(); });
  form_.Command1_Click();
  EXPECT_EQ(services_.commandLines.size(), 1u);
  EXPECT_EQ(window_.eventSlices, 1);
  ExpectIdleAfterTrace();
}

// A trace starts with CurrentLine empty: the runner takes an earlier trace's completion line for
// this trace's own, and a stopped silent trace would then lose its "Tracert Stop!".
TEST_F(Form1Test, EachTraceStartsWithNoCurrentLine) {
  window_.texts[Control::Text1] = kHost;
  services_.during = [](trace::TraceState& state, toolkit::Toolkit&) {
    state.CurrentLine = u"Trace complete.";
  };
  form_.Command1_Click();
  form_.Command1_Click();
  EXPECT_EQ(services_.currentLinesAtStart, (std::vector<text::Text>{u"", u""}));
}

TEST_F(Form1Test, EachTraceStartsTheRouteAfreshForItsHost) {
  window_.texts[Control::Text1] = kHost;
  std::vector<model::Route> atStart;
  services_.during = [&](trace::TraceState& state, toolkit::Toolkit&) {
    atStart.push_back(state.Route);
    state.Route.hops.push_back({});
    state.Route.completed = true;
  };
  form_.Command1_Click();
  window_.texts[Control::Text1] = u"192.0.2.9";
  form_.Command1_Click();
  ASSERT_EQ(atStart.size(), 2u);
  EXPECT_EQ(atStart[1].target, u"192.0.2.9");
  EXPECT_TRUE(atStart[1].hops.empty());
  EXPECT_FALSE(atStart[1].completed);
  EXPECT_EQ(window_.routeChanges, 2);  // announced afresh at each start
}

TEST_F(Form1Test, MenuCopyIsTheCopyButton) {
  window_.list = {u"a", u"b"};
  form_.List1_MenuCopy();
  EXPECT_EQ(window_.clipboard, u"a\r\nb\r\n");
  EXPECT_EQ(window_.clipboardClears, 1);
}

TEST_F(Form1Test, SaveRouteWritesTheChosenFormatWholeOrReportsWhy) {
  const std::filesystem::path folder = testing::TempDir() + "/form1-save-route";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  state_.Route.target = u"192.0.2.9";
  state_.Route.completed = true;
  state_.Route.hops.push_back({});
  state_.Route.hops.back().hop = 1;
  state_.Route.hops.back().address = u"192.0.2.1";
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  // Cancelled: nothing written, nothing said.
  form_.List1_MenuSaveRoute();
  EXPECT_EQ(window_.routeFileQuestions, 1);
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  for (const auto type : {toolkit::RouteFileType::Json, toolkit::RouteFileType::Csv}) {
    const std::filesystem::path file = folder / "route.out";
    window_.routeFileAnswer = toolkit::RouteFileChoice{file.u16string(), type};
    form_.List1_MenuSaveRoute();
    EXPECT_EQ(read(file), type == toolkit::RouteFileType::Json ? trace::RouteJson(state_.Route)
                                                                : trace::RouteCsv(state_.Route));
  }
  // The file replaced whole: no temporary file stays beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  EXPECT_TRUE(window_.messages.empty());

  // A folder that is not there: the user is told, and nothing is left behind.
  const std::filesystem::path missing = folder / "missing" / "route.json";
  window_.routeFileAnswer =
      toolkit::RouteFileChoice{missing.u16string(), toolkit::RouteFileType::Json};
  form_.List1_MenuSaveRoute();
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0], u"The route could not be saved as " + missing.u16string() + u".");
  std::filesystem::remove_all(folder);
}

TEST_F(Form1Test, SaveRouteDuringATraceAsksNothing) {
  window_.texts[Control::Text1] = kHost;
  services_.during = [&](trace::TraceState&, toolkit::Toolkit&) { form_.List1_MenuSaveRoute(); };
  form_.Command1_Click();
  EXPECT_EQ(window_.routeFileQuestions, 0);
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
  EXPECT_TRUE(state_.StopRequested);
  EXPECT_TRUE(state_.QuitRequested);
  EXPECT_EQ(window_.captions[Control::Label1], u"Wait Tracert Stop ...");
  EXPECT_EQ(window_.yields, 1);
}

// A close and a Trace click that came together: the close's yield runs the click, which must
// start nothing, so that the close goes ahead and ends the program.
TEST_F(Form1Test, TraceClickThatCameWithACloseStartsNothing) {
  window_.texts[Control::Text1] = kHost;
  window_.AtYield(1, [&] { form_.Command1_Click(); });
  int cancel = 7;
  form_.Form_Unload(cancel);
  EXPECT_EQ(cancel, 0);
  EXPECT_TRUE(services_.commandLines.empty()) << "a trace started while the window closed";
  EXPECT_EQ(window_.captions[Control::Command1], u"&Tracert");
  EXPECT_TRUE(state_.QuitRequested);
}

// A close during a trace is refused (also a second one, and one after Stop); the runner then
// ends the program, and the Trace handler never resumes.
TEST_F(Form1Test, CloseDuringTraceIsRefusedAndTheRunnerEndsTheProgram) {
  enum class Then { Close, StopThenClose, CloseTwice };
  for (Then then : {Then::Close, Then::StopThenClose, Then::CloseTwice}) {
    FormOverTypedHost fresh;
    FakeToolkit& window = fresh.window;
    app::Form1& form = fresh.form;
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
    EXPECT_TRUE(fresh.state.QuitRequested);
  }
}

// A world file replaced between two traces (renamed over, as an updater does) is read from the
// trace that starts next: the click takes it up before the runner runs.
TEST_F(Form1Test, AWorldFileReplacedMeanwhileIsReadFromTheNextTrace) {
  namespace fs = std::filesystem;
  testing_support::TempDirectory directory;
  const fs::path fixtures = WORLD_FIXTURES;
  const fs::path path = directory.path() / "GeoLite2-City.mmdb";
  fs::copy_file(fixtures / "city.mmdb", path);
  std::unique_ptr<location::MaxMindFile> file;
  ASSERT_EQ(location::MaxMindFile::Open(path.u16string(), location::MaxMindFile::Kind::kCity,
                                        {"en"}, &file),
            location::MaxMindFile::Status::kOpened);
  services_.world = std::make_shared<location::WorldStore>(std::move(file), nullptr);
  form_.Form_Load();
  const text::Text before = u"Mountain View, California, United States";
  const text::Text after = before + u" AS15169 Google LLC";
  EXPECT_EQ(location::LookupLocation(state_.Databases, u"8.8.8.8"), before);

  fs::copy_file(fixtures / "world.mmdb", directory.path() / "next.mmdb");
  std::error_code refused;
  fs::rename(directory.path() / "next.mmdb", path, refused);
  // Windows keeps a mapped file in its place: there it is replaced once the program has ended.
  if (refused) GTEST_SKIP() << "this system refuses to replace a mapped file: " << refused.message();
  EXPECT_EQ(location::LookupLocation(state_.Databases, u"8.8.8.8"), before);
  text::Text seenByTheTrace;
  services_.during = [&](trace::TraceState& state, toolkit::Toolkit&) {
    seenByTheTrace = location::LookupLocation(state.Databases, u"8.8.8.8");
  };
  window_.texts[Control::Text1] = u"8.8.8.8";
  form_.Command1_Click();
  EXPECT_EQ(seenByTheTrace, after);
}

// ---- Traces read from a file or the clipboard ---------------------------------------------------

// One RIPE Atlas traceroute result of two hops to target, made by probe.
std::string AtlasResult(int probe, const std::string& target) {
  return "{\"af\": 4, \"dst_addr\": \"" + target + "\", \"dst_name\": \"" + target +
         "\", \"from\": \"\", \"fw\": 5080, \"msm_id\": 77, \"prb_id\": " + std::to_string(probe) +
         ", \"type\": \"traceroute\", \"result\": ["
         "{\"hop\": 1, \"result\": [{\"from\": \"192.0.2.1\", \"rtt\": 1.5, \"size\": 28, "
         "\"ttl\": 64}]}, "
         "{\"hop\": 2, \"result\": [{\"from\": \"" + target + "\", \"rtt\": 9.25, \"size\": 28, "
         "\"ttl\": 60}]}]}";
}

std::string ThreeAtlasResults() {
  return "[" + AtlasResult(11, "192.0.2.9") + ",\n" + AtlasResult(12, "198.51.100.7") + ",\n" +
         AtlasResult(13, "203.0.113.5") + "]\n";
}

const text::Text kEnglishTracert =
    u"\r\nTracing route to 192.0.2.9 over a maximum of 30 hops\r\n\r\n"
    u"  1    <1 ms    <1 ms    <1 ms  192.0.2.1 \r\n"
    u"  2     5 ms     4 ms     6 ms  192.0.2.9 \r\n\r\nTrace complete.\r\n";

class Form1ReadTest : public Form1Test {
 protected:
  void SetUp() override {
    Form1Test::SetUp();
    window_.captions[Control::Form1] = u"Tracert";
    window_.enabled[Control::Command2] = true;
    // Each test its own folder: ctest runs them at once, and other checkouts' runs share TempDir.
    folder_ = std::filesystem::path(testing::TempDir()) /
              ("form1-read-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  text::Text File(const std::string& name, const std::string& content) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.u16string();
  }

  // What the reader itself gives for the same input, to hold the window's list against.
  std::vector<readers::ReadTrace> Read(const std::string& input) {
    std::vector<readers::ReadTrace> traces;
    readers::ReadTraces(input, state_.Databases,
                        [&](readers::ReadTrace&& trace) { traces.push_back(std::move(trace)); });
    return traces;
  }

  std::filesystem::path folder_;
};

TEST_F(Form1ReadTest, OpenShowsTheFirstTraceAndStepsThroughTheOthers) {
  const std::vector<readers::ReadTrace> expected = Read(ThreeAtlasResults());
  ASSERT_EQ(expected.size(), 3u);
  window_.traceFileAnswer = File("three.json", ThreeAtlasResults());
  const int changesBefore = window_.routeChanges;
  // As at start-up, before any trace: nothing to copy yet.
  window_.enabled[Control::Command2] = false;

  form_.List1_MenuOpenTrace();

  EXPECT_EQ(window_.traceFileQuestions, 1);
  EXPECT_EQ(window_.list, expected[0].entries);
  EXPECT_EQ(state_.Route, expected[0].route);
  EXPECT_EQ(window_.route, expected[0].route);
  EXPECT_EQ(window_.routeChanges, changesBefore + 1);
  EXPECT_EQ(window_.readTraces, std::make_pair(3, 0));
  // Each hop's entry has its tip, as after a trace of the window's own.
  ASSERT_EQ(window_.looks.size(), expected[0].route.hops.size());
  for (const model::RouteHop& hop : expected[0].route.hops) {
    EXPECT_EQ(window_.looks[hop.entryIndex].tip, window_.list[hop.entryIndex]);
    EXPECT_FALSE(window_.looks[hop.entryIndex].doubted);
  }
  EXPECT_EQ(window_.captions[Control::Form1],
            u"Tracert - trace 1 of 3: Probe 11 to 192.0.2.9");
  EXPECT_TRUE(window_.messages.empty());
  // Nothing was started, and the window is as idle as before.
  EXPECT_TRUE(services_.commandLines.empty());
  EXPECT_EQ(window_.captions[Control::Command1], u"&Tracert");

  // Copy takes the list shown.
  EXPECT_TRUE(window_.enabled[Control::Command2]);
  form_.Command2_Click();
  text::Text joined;
  for (const text::Text& entry : expected[0].entries) joined += entry + u"\r\n";
  EXPECT_EQ(window_.clipboard, joined);

  form_.List1_MenuStepTrace(+1);
  EXPECT_EQ(window_.list, expected[1].entries);
  EXPECT_EQ(window_.route, expected[1].route);
  EXPECT_EQ(window_.readTraces, std::make_pair(3, 1));
  EXPECT_EQ(window_.captions[Control::Form1],
            u"Tracert - trace 2 of 3: Probe 12 to 198.51.100.7");
  form_.List1_MenuStepTrace(+1);
  form_.List1_MenuStepTrace(+1);  // past the last: stays there
  EXPECT_EQ(window_.readTraces, std::make_pair(3, 2));
  EXPECT_EQ(window_.list, expected[2].entries);
  form_.List1_MenuStepTrace(-1);
  EXPECT_EQ(window_.readTraces, std::make_pair(3, 1));

  // The chooser names each trace by its probe and target, with the one shown selected.
  window_.traceChoiceAnswer = 0;
  form_.List1_MenuChooseTrace();
  EXPECT_EQ(window_.traceChoices,
            (std::vector<text::Text>{u"Probe 11 to 192.0.2.9", u"Probe 12 to 198.51.100.7",
                                     u"Probe 13 to 203.0.113.5"}));
  EXPECT_EQ(window_.traceChoiceShown, 1);
  EXPECT_EQ(window_.list, expected[0].entries);
  // Cancelled, or a number out of range: the list stays.
  for (const std::optional<int> answer : {std::optional<int>(), std::optional<int>(3)}) {
    window_.traceChoiceAnswer = answer;
    form_.List1_MenuChooseTrace();
    EXPECT_EQ(window_.readTraces, std::make_pair(3, 0));
  }
  EXPECT_TRUE(services_.commandLines.empty());
}

TEST_F(Form1ReadTest, PasteShowsTheClipboardsTraceAndATraceAfterwardsIsTheWindowsOwn) {
  window_.clipboard = kEnglishTracert;
  form_.List1_MenuPasteTrace();
  const std::vector<readers::ReadTrace> expected = Read(text::ToUtf8(kEnglishTracert));
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(window_.list, expected[0].entries);
  ASSERT_FALSE(window_.list.empty());
  EXPECT_EQ(window_.list.back().rfind(u"Trace complete.", 0), 0u);
  EXPECT_EQ(window_.readTraces, std::make_pair(1, 0));
  EXPECT_TRUE(window_.messages.empty());
  // A single trace offers nothing to choose.
  form_.List1_MenuChooseTrace();
  EXPECT_TRUE(window_.traceChoices.empty());

  window_.texts[Control::Text1] = kHost;
  form_.Command1_Click();
  EXPECT_EQ(services_.commandLines, (std::vector<text::Text>{u"tracert -d 127.0.0.1"}));
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.captions[Control::Form1], u"Tracert");
  EXPECT_EQ(window_.readTraces, std::make_pair(0, -1));
  EXPECT_EQ(state_.Route.target, kHost);
  ExpectIdleAfterTrace();
  // Stepping has nothing to step through now.
  form_.List1_MenuStepTrace(-1);
  EXPECT_TRUE(window_.list.empty());
}

TEST_F(Form1ReadTest, BadInputIsNamedAndLosesNothing) {
  const std::string one = AtlasResult(11, "192.0.2.9");
  const std::string cut = "[" + one + ",\n" + one.substr(0, one.size() / 2);
  struct Case {
    const char* name;
    std::optional<std::string> file;  // else the clipboard holds text
    text::Text clipboard;
    std::size_t tracesShown;
    std::vector<text::Text> messageHolds;
  };
  const Case cases[] = {
      {"foreign text", {}, u"hello, world\r\nnothing here\r\n", 0,
       {u"No trace could be read from the clipboard's text"}},
      {"empty clipboard", {}, u"", 0, {u"The clipboard holds no text."}},
      {"file in no known format", std::string("{\"type\": \"ping\", \"result\": []}"), u"", 0,
       {u"No trace could be read from the file ", u"not a trace in a known format"}},
      {"empty file", std::string(), u"", 0,
       {u"No trace could be read from the file ", u"an empty input"}},
      {"empty array", std::string("[]\n"), u"", 0, {u"No trace was found in the file "}},
      {"file cut in the middle", cut, u"", 1,
       {u"1 trace was read from the file ", u"reading stopped there (line 2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_.messages.clear();
    window_.list = {u"kept"};
    window_.readTraces = {0, -1};
    if (c.file) {
      window_.traceFileAnswer = File("input", *c.file);
      form_.List1_MenuOpenTrace();
    } else {
      window_.clipboard = c.clipboard;
      form_.List1_MenuPasteTrace();
    }
    ASSERT_EQ(window_.messages.size(), 1u);
    for (const text::Text& part : c.messageHolds) {
      EXPECT_NE(window_.messages[0].find(part), text::Text::npos) << text::ToUtf8(window_.messages[0]);
    }
    if (c.tracesShown == 0) {
      EXPECT_EQ(window_.list, std::vector<text::Text>{u"kept"});
      EXPECT_EQ(window_.readTraces, std::make_pair(0, -1));
    } else {
      EXPECT_EQ(window_.list, Read(one)[0].entries);
      EXPECT_EQ(window_.readTraces, std::make_pair(static_cast<int>(c.tracesShown), 0));
    }
  }
  // A file that cannot be opened, and a cancelled dialog.
  window_.messages.clear();
  window_.traceFileAnswer = (folder_ / "missing.json").u16string();
  form_.List1_MenuOpenTrace();
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0], u"The file " + *window_.traceFileAnswer + u" could not be opened.");
  window_.traceFileAnswer.reset();
  form_.List1_MenuOpenTrace();
  EXPECT_EQ(window_.messages.size(), 1u);
}

TEST_F(Form1ReadTest, NothingIsReadDuringATrace) {
  window_.texts[Control::Text1] = kHost;
  window_.traceFileAnswer = File("three.json", ThreeAtlasResults());
  window_.clipboard = kEnglishTracert;
  services_.during = [&](trace::TraceState&, toolkit::Toolkit&) {
    form_.List1_MenuOpenTrace();
    form_.List1_MenuPasteTrace();
  };
  form_.Command1_Click();
  EXPECT_EQ(window_.traceFileQuestions, 0);
  EXPECT_TRUE(window_.list.empty());
  EXPECT_EQ(window_.readTraces, std::make_pair(0, -1));
}

}  // namespace
