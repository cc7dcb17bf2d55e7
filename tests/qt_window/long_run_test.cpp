// The long run: 200 traces in a row in one Qt window, every fifth stopped by a click; memory,
// descriptors and child processes stay flat and every completed list is right.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "tests/support/fake_scenarios.h"
#include "tests/support/long_run_scenario.h"
#include "toolkit/qt/qt_form.h"
#include "trace/runner.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& value, std::ostream* os) {
  *os << '"' << value.toStdString() << '"';
}

#if defined(__SANITIZE_ADDRESS__)
#define LONG_RUN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LONG_RUN_SANITIZED 1
#endif
#endif

namespace {

constexpr int kTraces = 200;
// Figures are compared from here on, once caches, fonts and the list's first items are in place.
constexpr int kWarmUp = 10;

#ifndef LONG_RUN_SANITIZED
// Under AddressSanitizer freed blocks wait in its quarantine (hundreds of MB with every repaint's
// churn), so resident memory says nothing there; its leak check at exit stands in.
constexpr long kRssGrowthLimit = 4L << 20;
// Qt's own caches still settle after the warm-up (20 to 30 kB here); a trace's output, lines or
// entries kept every time would add a few hundred bytes or more per trace, well over this.
constexpr long kHeapGrowthLimit = 64L << 10;
#endif

long ResidentBytes() {
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

long HeapInUse() {
#ifdef LONG_RUN_SANITIZED
  return 0;
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the listing's own
}

// The whole of a /proc file, or what could be read of it; never throws.
std::string ReadSmallFile(const std::string& path) {
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, n);
  close(fd);
  return content;
}

// Processes whose parent is this one, zombies included: "pid state".
std::vector<std::string> Children() {
  std::vector<std::string> children;
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {"(no /proc)"};
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    // Any process on the machine may exit between the listing and this read, which then fails
    // with ESRCH; such a process is simply not a child any more.
    const std::string content = ReadSmallFile(std::string("/proc/") + entry->d_name + "/stat");
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const std::size_t close = content.rfind(')');
    if (close == std::string::npos) continue;
    char state = '?';
    long parent = 0;
    if (std::sscanf(content.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
    if (std::to_string(parent) == self) {
      children.push_back(std::string(entry->d_name) + " " + state);
    }
  }
  closedir(proc);
  return children;
}

std::vector<long> LoggedPids(const std::string& log) {
  std::vector<long> pids;
  std::ifstream in(log);
  for (long pid; in >> pid;) pids.push_back(pid);
  return pids;
}

QString Spaces(qsizetype n) { return QString(n > 0 ? n : 0, QLatin1Char(' ')); }

// The locations of long_run.csv, by the address prefixes used in the traces.
QString LocationOf(const QString& address) {
  static const std::map<QString, QString> kLocations = {
      {"10.1.", "LabNetRouterRow"},
      {"10.2.", "SlowNetFarHop"},
      {"198.18.0.", "BenchNetOne"},
      {"198.19.0.", "BenchNetTwo"},
  };
  for (const auto& [prefix, location] : kLocations) {
    if (address.startsWith(prefix)) return location;
  }
  return {};
}

// What the hop list shows for a run of output lines: the header (lines before the first hop
// that are not empty), then each hop line padded to the address column with its location.
QStringList ListedEntries(const std::vector<std::string>& lines) {
  QStringList entries;
  for (const std::string& raw : lines) {
    const QString line = QString::fromStdString(raw);
    if (line.isEmpty() || line == "Trace complete.") continue;
    if (line.startsWith("Tracing route")) {
      entries << line + Spaces(15);
      continue;
    }
    const QStringList fields = line.split(' ');
    const QString address = fields.at(fields.size() - 2);
    entries << line + Spaces(15 - address.size()) + LocationOf(address);
  }
  return entries;
}

QStringList CompletedList(int k) {
  const QString destination = long_run::kCompletingNet + QString::number(k);
  return ListedEntries(long_run::CompletingLines(k))
         << "Trace complete.  " + destination + "  " + LocationOf(destination);
}

class LongRun : public ::testing::Test {
 protected:
  void SetUp() override {
    pidLog_ = "/tmp/long-run-pids-" + std::to_string(getpid());
    giveUpLog_ = "/tmp/long-run-unstopped-" + std::to_string(getpid());
    std::remove(pidLog_.c_str());
    std::remove(giveUpLog_.c_str());
    setenv(fake_scenarios::kPidLogVariable, pidLog_.c_str(), 1);
    setenv(fake_scenarios::kGiveUpLogVariable, giveUpLog_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(fake_scenarios::kPidLogVariable);
    unsetenv(fake_scenarios::kGiveUpLogVariable);
    std::remove(pidLog_.c_str());
    std::remove(giveUpLog_.c_str());
  }

  std::string pidLog_;
  std::string giveUpLog_;
};

TEST_F(LongRun, TwoHundredTracesInOneWindowStayFlat) {
  toolkit::qt::QtForm window;
  trace::TraceState state;
  app::SystemServices quick(1);
  app::Form1 form(window, state, u"", quick);
  window.SetEvents(&form);
  form.Form_Load();

  auto* text1 = qobject_cast<QLineEdit*>(window.Widget(toolkit::Control::Text1));
  auto* command1 = qobject_cast<QPushButton*>(window.Widget(toolkit::Control::Command1));
  auto* command2 = qobject_cast<QPushButton*>(window.Widget(toolkit::Control::Command2));
  auto* list1 = qobject_cast<QListWidget*>(window.Widget(toolkit::Control::List1));
  ASSERT_TRUE(text1 && command1 && command2 && list1);

  const long startRss = ResidentBytes();
  const int startFds = OpenDescriptors();
  long warmRss = 0, warmHeap = 0, peakRss = 0;
  int warmFds = 0, completed = 0, stopped = 0;

  for (int n = 0; n < kTraces; ++n) {
    SCOPED_TRACE("trace " + std::to_string(n));
    const bool stopIt = n % 5 == 4;
    // Hosts from .1 up: an address ending in .0 has no location.
    const int k = n + 1;
    const QString host = (stopIt ? long_run::kEndlessNet : long_run::kCompletingNet) +
                         QString::number(k);

    // Set rather than typed: the line edit keeps every keystroke for its undo, which would grow
    // with the typing and hide what the traces themselves cost.
    text1->setText(host);

    QTimer stopper;
    bool clicked = false;
    if (stopIt) {
      // Runs inside the trace's yields: clicks Stop once two hops are listed.
      stopper.setInterval(1);
      QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (list1->count() >= 3 && command1->text() == "&Stop" && command1->isEnabled()) {
          stopper.stop();
          clicked = true;
          QTest::mouseClick(command1, Qt::LeftButton);
        }
      });
      stopper.start();
    }
    // The whole trace runs inside this click or key release.
    if (n % 2 == 0) {
      QTest::mouseClick(command1, Qt::LeftButton);
    } else {
      text1->setFocus();
      QTest::keyClick(text1, Qt::Key_Return);
    }
    stopper.stop();

    ASSERT_EQ(command1->text(), "&Tracert");
    ASSERT_TRUE(command1->isEnabled() && command2->isEnabled() && text1->isEnabled());
    QStringList entries;
    for (int i = 0; i < list1->count(); ++i) entries << list1->item(i)->text();

    if (stopIt) {
      ASSERT_TRUE(clicked);
      ASSERT_GE(entries.size(), 4) << entries.join('\n').toStdString();
      ASSERT_EQ(entries.last(), "Tracert Stop!");
      const QStringList all = ListedEntries(long_run::EndlessLines(k));
      // Stopped before the fake ran out of hops, with everything listed so far right.
      ASSERT_LT(entries.size() - 1, all.size()) << entries.join('\n').toStdString();
      ASSERT_EQ(entries.mid(0, entries.size() - 1), all.mid(0, entries.size() - 1));
      ++stopped;
    } else {
      ASSERT_EQ(entries, CompletedList(k));
      ++completed;
    }

    // The child of this trace is gone: killed or ended, and reaped; none outwaited its stop.
    const std::vector<long> pids = LoggedPids(pidLog_);
    ASSERT_EQ(pids.size(), static_cast<std::size_t>(n + 1)) << "one child per trace";
    ASSERT_TRUE(LoggedPids(giveUpLog_).empty()) << "a trace command was never killed";
    errno = 0;
    ASSERT_EQ(kill(static_cast<pid_t>(pids.back()), 0), -1);
    ASSERT_EQ(errno, ESRCH) << "trace command " << pids.back() << " still runs";
    const std::vector<std::string> children = Children();
    ASSERT_TRUE(children.empty()) << "left behind: " << children.front();

    const long rss = ResidentBytes();
    if (rss > peakRss) peakRss = rss;
    if (n + 1 == kWarmUp) {
      warmRss = rss;
      warmHeap = HeapInUse();
      warmFds = OpenDescriptors();
    } else if (n + 1 > kWarmUp) {
      ASSERT_EQ(OpenDescriptors(), warmFds) << "descriptors after trace " << n;
    }
  }

  const long endRss = ResidentBytes();
  const long endHeap = HeapInUse();
  const int endFds = OpenDescriptors();
  std::printf("long run: %d traces (%d completed, %d stopped by a click)\n", kTraces, completed,
              stopped);
  std::printf("  RSS: %.1f MiB at start, %.1f MiB after %d traces, %.1f MiB at end (peak %.1f MiB)\n",
              startRss / 1048576.0, warmRss / 1048576.0, kWarmUp, endRss / 1048576.0,
              peakRss / 1048576.0);
  if (HeapInUse() != 0) {
    std::printf("  heap in use: %ld bytes after %d traces, %ld bytes at end (%+ld)\n", warmHeap,
                kWarmUp, endHeap, endHeap - warmHeap);
  }
  std::printf("  open descriptors: %d at start, %d after %d traces, %d at end\n", startFds,
              warmFds, kWarmUp, endFds);
  std::printf("  children left: %zu\n", Children().size());

  EXPECT_EQ(completed + stopped, kTraces);
  EXPECT_EQ(endFds, warmFds);
#ifndef LONG_RUN_SANITIZED
  EXPECT_LE(endRss - warmRss, kRssGrowthLimit);
  EXPECT_LE(endHeap - warmHeap, kHeapGrowthLimit);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // No display is needed, nor wanted: the run must not flash windows on a desktop.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  return RUN_ALL_TESTS();
}
