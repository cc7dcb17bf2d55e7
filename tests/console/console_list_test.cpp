// The console toolkit against the fake trace scenarios that the window tests use: for each one the
// lines it prints, into a pipe and on a terminal, are the entries of the Qt window's list after
// the same trace, and a line goes out as soon as its entry is final.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QString>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "toolkit/console/console_toolkit.h"
#include "toolkit/form_texts.h"
#include "toolkit/qt/qt_form.h"
#include "trace/runner.h"

namespace {

using toolkit::console::ConsoleToolkit;

text::Text FromQString(const QString& value) { return value.toStdU16String(); }

std::string Readable(text::TextView value) { return text::ToUtf8(value); }

// Records what the toolkit writes, and what the toolkit's list and Command1 were at each write.
class RecordingOutput final : public toolkit::console::ConsoleOutput {
 public:
  RecordingOutput(bool terminal, int columns) : terminal_(terminal), columns_(columns) {}
  bool IsTerminal() override { return terminal_; }
  int Columns() override { return columns_; }
  void Write(text::TextView value) override {
    written += value;
    if (console != nullptr) {
      writtenDuringTrace.push_back(console->Caption(toolkit::Control::Command1) ==
                                   toolkit::kStopCaption);
    }
    writes.emplace_back(value);
  }
  void WriteError(text::TextView value) override { errors += value; }
  void WriteBytes(std::string_view bytes) override { documents.emplace_back(bytes); }

  ConsoleToolkit* console = nullptr;
  std::vector<std::string> documents;
  text::Text written;
  text::Text errors;
  std::vector<text::Text> writes;
  std::vector<bool> writtenDuringTrace;

 private:
  bool terminal_;
  int columns_;
};

// The lines a terminal shows after the text: a carriage return goes back to the start of the
// line, which later characters overwrite, and a line feed moves on to a new line.
struct Screen {
  std::vector<text::Text> lines;
  text::Text current;
};

Screen Show(text::TextView written) {
  Screen screen;
  std::size_t column = 0;
  for (const char16_t c : written) {
    if (c == u'\r') {
      column = 0;
    } else if (c == u'\n') {
      screen.lines.push_back(screen.current);
      screen.current.clear();
      column = 0;
    } else {
      if (column < screen.current.size()) {
        screen.current[column] = c;
      } else {
        screen.current.push_back(c);
      }
      ++column;
    }
  }
  return screen;
}

text::Text WithoutTrailingSpaces(text::Text value) {
  while (!value.empty() && value.back() == u' ') value.pop_back();
  return value;
}

bool IsBlank(text::TextView value) { return value.find_first_not_of(u' ') == text::TextView::npos; }

// The window's list after a trace of the host, the Qt window driven as the program drives it.
const std::vector<text::Text>& WindowList(const std::string& host) {
  static std::map<std::string, std::vector<text::Text>> lists;
  if (const auto known = lists.find(host); known != lists.end()) return known->second;
  toolkit::qt::QtForm window;
  trace::TraceState state;
  app::SystemServices quick(10);
  app::Form1 form(window, state, text::FromUtf8(host), quick);
  window.SetEvents(&form);
  form.Form_Load();
  auto* list = window.findChild<QListWidget*>(QStringLiteral("List1"));
  std::vector<text::Text> entries;
  for (int i = 0; i < list->count(); ++i) entries.push_back(FromQString(list->item(i)->text()));
  return lists[host] = entries;
}

struct Printed {
  RecordingOutput output;
  int exitStatus;
};

// The console program's trace of the host, its output recorded.
std::unique_ptr<Printed> ConsoleTrace(const std::string& host, bool terminal, int columns = 60) {
  auto printed = std::make_unique<Printed>(Printed{RecordingOutput(terminal, columns), -1});
  ConsoleToolkit console(printed->output);
  printed->output.console = &console;
  trace::TraceState state;
  app::SystemServices quick(10);
  app::Form1 form(console, state, text::FromUtf8(host), quick);
  console.SetEvents(&form);
  form.Form_Load();
  printed->output.console = nullptr;
  printed->exitStatus = console.ExitStatus();
  return printed;
}

class ConsoleListTest : public ::testing::TestWithParam<std::tuple<std::string, bool>> {};

TEST_P(ConsoleListTest, PrintsTheWindowsListOnceEachEntryIsFinal) {
  const auto& [host, terminal] = GetParam();
  const std::vector<text::Text>& window = WindowList(host);
  const auto printed = ConsoleTrace(host, terminal);

  EXPECT_EQ(printed->exitStatus, 0);
  EXPECT_EQ(Readable(printed->output.errors), "");
  if (!terminal) {
    // Into a pipe: the final lines and nothing else, one a line.
    text::Text expected;
    for (const text::Text& entry : window) expected += entry + u"\n";
    EXPECT_EQ(Readable(printed->output.written), Readable(expected));
    return;
  }
  // On a terminal the entry being built is shown meanwhile; at the end each line on the screen is
  // an entry (followed at most by the blanks that covered a longer live text), and the current
  // line is empty.
  const Screen screen = Show(printed->output.written);
  ASSERT_EQ(screen.lines.size(), window.size()) << Readable(printed->output.written);
  for (std::size_t i = 0; i < window.size(); ++i) {
    EXPECT_EQ(Readable(screen.lines[i].substr(0, window[i].size())), Readable(window[i]));
    const text::TextView after =
        text::TextView(screen.lines[i]).substr(std::min(window[i].size(), screen.lines[i].size()));
    EXPECT_TRUE(IsBlank(after)) << "entry " << i << ": " << Readable(screen.lines[i]);
  }
  EXPECT_TRUE(IsBlank(screen.current)) << Readable(screen.current);
}

// The scenarios whose trace ends by itself; the others wait to be stopped.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ConsoleListTest,
    ::testing::Combine(::testing::Values("whole", "nothing", "pieces", "unfinished", "flood",
                                         "192.0.2.9", "127.0.0.1", "world.test", "slow.test",
                                         "steps.test", "complete-and-stay", "whole.test",
                                         "crcrlf.test", "pieces.test", "no.such.host"),
                       ::testing::Bool()),
    [](const auto& info) {
      std::string name =
          std::get<0>(info.param) + (std::get<1>(info.param) ? "_terminal" : "_pipe");
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// A trace whose pieces come in reads of their own: the header goes out while the trace still
// runs, each line once, and on a terminal the hop being built shows on the current line.
TEST(ConsoleProgress, LinesGoOutWhileTheTraceRuns) {
  const auto piped = ConsoleTrace("steps.test", false);
  ASSERT_FALSE(piped->output.writes.empty());
  EXPECT_EQ(Readable(piped->output.writes.front()),
            "Tracing route to 192.0.2.9 over a maximum of 30 hops               \n");
  EXPECT_TRUE(piped->output.writtenDuringTrace.front());
  for (const text::Text& write : piped->output.writes) {
    EXPECT_EQ(write.find(u'\r'), text::Text::npos) << Readable(write);
    EXPECT_EQ(write.back(), u'\n') << Readable(write);
  }

  const auto shown = ConsoleTrace("steps.test", true, 200);
  bool partialHopShown = false;
  for (const text::Text& write : shown->output.writes) {
    if (WithoutTrailingSpaces(write) == u"\r  1    <1 ms") partialHopShown = true;
  }
  EXPECT_TRUE(partialHopShown);
}

// The live line keeps within the terminal's width, wide characters counted twice, so that a
// carriage return takes it back whole.
TEST(ConsoleColumns, LiveTextFitsTheTerminal) {
  using toolkit::console::DisplayColumns;
  using toolkit::console::FitColumns;
  EXPECT_EQ(DisplayColumns(u"abc"), 3);
  EXPECT_EQ(DisplayColumns(u"\u7f8e\u56fdx"), 5);
  EXPECT_EQ(DisplayColumns(u"\U00020000"), 2);
  EXPECT_EQ(Readable(FitColumns(u"\u7f8e\u56fdx", 3)), Readable(u"\u7f8e"));
  EXPECT_EQ(Readable(FitColumns(u"\u7f8e\u56fdx", 5)), Readable(u"\u7f8e\u56fdx"));
  EXPECT_EQ(FitColumns(u"a\U00020000b", 2), u"a");
  EXPECT_EQ(FitColumns(u"abc", 0), u"");
}

}  // namespace
