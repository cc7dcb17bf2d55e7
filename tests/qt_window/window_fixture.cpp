// The window tests' fixture: the Qt window with its Form1, and a log of the traces it starts.
#include "tests/qt_window/window_fixture.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/fake_scenarios.h"
#include "trace/runner.h"

namespace window_test {

namespace {
QString Spaces(int n) { return QString(n, QLatin1Char(' ')); }

// The list entries of the fake's trace of a host: its lines that are not blank, each followed by
// what the list adds to it (padding and location), in order.
QStringList EntriesOf(std::string_view host, const QStringList& additions) {
  const fake_scenarios::Scenario* scenario = fake_scenarios::Find(host);
  if (scenario == nullptr) return {"no such scenario"};
  QStringList entries = QString::fromStdString(fake_scenarios::WholeOutput(*scenario))
                            .split("\r\n", Qt::SkipEmptyParts);
  if (entries.size() != additions.size()) return {"the scenario has other lines"};
  for (qsizetype i = 0; i < entries.size(); ++i) entries[i] += additions[i];
  return entries;
}
}  // namespace

void ExpectIdleAfterTrace(const Snapshot& s, QLineEdit* text1) {
  EXPECT_EQ(s.command1, "&Tracert");
  EXPECT_TRUE(s.command1Enabled);
  EXPECT_TRUE(s.command2Enabled);
  EXPECT_TRUE(s.text1Enabled);
  EXPECT_FALSE(s.stopRequested);
  EXPECT_EQ(text1->selectedText(), text1->text());
  if (!text1->text().isEmpty()) {
    EXPECT_EQ(text1->selectionStart(), 0);
  }
  // The window's own focus: a closed message box may leave no window active offscreen.
  EXPECT_EQ(text1->window()->focusWidget(), text1);
}

QStringList Trace192() {
  return EntriesOf("192.0.2.9", {Spaces(15), Spaces(3) + "DocNetTwo", Spaces(10),
                                 Spaces(6) + "DocNetOne", "  192.0.2.9  DocNetOne"});
}

QStringList Trace127() {
  return EntriesOf("127.0.0.1",
                   {Spaces(15), Spaces(6) + "LoopbackHost", "  127.0.0.1  LoopbackHost"});
}

void WindowTest::SetUp() {
  // Named by the test, so that a death test's child, which sets up again, logs where its parent
  // looks.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".log";
  std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests have slashes
  std::filesystem::create_directories(WINDOW_TEST_LOG_DIRECTORY);
  log_ = std::filesystem::path(WINDOW_TEST_LOG_DIRECTORY) / name;
  std::filesystem::remove(log_);
  setenv("FAKE_TRACERT_LOG", log_.c_str(), 1);
}

void WindowTest::TearDown() {
  timers_.clear();
  form.reset();
  window.reset();
  unsetenv("FAKE_TRACERT_LOG");
}

void WindowTest::Create(const text::Text& arguments) {
  window = std::make_unique<toolkit::qt::QtForm>();
  state = trace::TraceState{};
  form = std::make_unique<app::Form1>(*window, state, arguments, services);
  window->SetEvents(form.get());
}

QLineEdit* WindowTest::Text1() const { return window->findChild<QLineEdit*>("Text1"); }
QPushButton* WindowTest::Command1() const { return window->findChild<QPushButton*>("Command1"); }
QPushButton* WindowTest::Command2() const { return window->findChild<QPushButton*>("Command2"); }
QListWidget* WindowTest::List1() const { return window->findChild<QListWidget*>("List1"); }
QLabel* WindowTest::Label1() const { return window->findChild<QLabel*>("Label1"); }

QStringList WindowTest::Entries() const {
  QStringList entries;
  for (int i = 0; i < List1()->count(); ++i) entries << List1()->item(i)->text();
  return entries;
}

Snapshot WindowTest::Take() const {
  return {Command1()->text(), Command1()->isEnabled(),      Command2()->isEnabled(),
          Text1()->isEnabled(), state.StopRequested, state.QuitRequested,
          Label1()->text()};
}

QStringList WindowTest::TracertRuns() const {
  QFile file(QString::fromStdString(log_.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void WindowTest::Repeatedly(std::function<bool()> action) {
  auto timer = std::make_unique<QTimer>();
  QTimer* raw = timer.get();
  raw->setInterval(5);
  QObject::connect(raw, &QTimer::timeout, raw, [raw, action] {
    if (action()) raw->stop();
  });
  raw->start();
  timers_.push_back(std::move(timer));
}

}  // namespace window_test
