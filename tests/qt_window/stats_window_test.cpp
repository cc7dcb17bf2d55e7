// The route statistics window on Qt: opened by Ctrl+R on the host in the box, its table filled
// round after round by the program's watch of 127.0.0.1, Pause, Copy and Save as, the model's
// updates in place, and nothing of the watch left once the main window has closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/route_watch.h"
#include "toolkit/qt/qt_form.h"
#include "toolkit/qt/qt_stats_window.h"
#include "toolkit/qt/qt_text.h"
#include "toolkit/stats_table.h"

namespace {

using toolkit::qt::QtStatsModel;
using toolkit::qt::QtStatsWindow;
using toolkit::qt::ToQString;

// A generous bound on waits for rounds to and from this machine itself: a test that reaches it
// has failed; it is no measure of speed.
constexpr int kRoundBoundMs = 20000;

// Entries of a /proc folder of this process: its threads (task) or its descriptors (fd).
int Entries(const char* folder, bool socketsOnly = false) {
  DIR* dir = ::opendir(folder);
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (socketsOnly) {
      struct stat what {};
      const std::string path = std::string(folder) + "/" + entry->d_name;
      if (::stat(path.c_str(), &what) != 0 || !S_ISSOCK(what.st_mode)) continue;
    }
    ++count;
  }
  ::closedir(dir);
  return count;
}

class StatsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rounds_.interval = trace::watch::kShortestInterval;
    watch_ = std::make_unique<app::RouteWatch>(databases_, rounds_);
    form = std::make_unique<toolkit::qt::QtForm>();
    form->SetRouteWatcher(watch_.get());
    form->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Qt starts threads of its own the first time a window like this one shows: started before
    // the counts are taken, they are not taken for the watch's.
    QtStatsWindow warmUp(*watch_);
    warmUp.Watch({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&warmUp));
    QApplication::processEvents();
    warmUp.close();
    form->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    form.reset();
    watch_.reset();
    QApplication::processEvents();
  }

  // Ctrl+R in the main window with host in its box: the statistics window, shown. The threads
  // and sockets of the process are counted just before.
  QtStatsWindow* WatchFromTheBox(const QString& host) {
    threadsBefore_ = Entries("/proc/self/task");
    socketsBefore_ = Entries("/proc/self/fd", true);
    auto* box = form->findChild<QLineEdit*>();
    box->setText(host);
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    QtStatsWindow* stats = form->RouteStatistics();
    if (stats != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(stats));
    }
    return stats;
  }
  // Waits for a round that shows at least rounds rounds.
  bool RoundsReach(QtStatsWindow* stats, int rounds) {
    return QTest::qWaitFor([&] { return stats->Round().table.rounds >= rounds; }, kRoundBoundMs);
  }
  QPushButton* Button(QtStatsWindow* stats, const char* name) {
    return stats->findChild<QPushButton*>(name);
  }
  QString Cell(QtStatsWindow* stats, int row, toolkit::StatsColumn column, int role = Qt::DisplayRole) {
    const QVariant value =
        stats->Model().data(stats->Model().index(row, static_cast<int>(column)), role);
    return value.toString();
  }

  location::Databases databases_;
  trace::watch::RoundSettings rounds_;
  std::unique_ptr<app::RouteWatch> watch_;
  std::unique_ptr<toolkit::qt::QtForm> form;
  int threadsBefore_ = 0;
  int socketsBefore_ = 0;
};

TEST_F(StatsWindowTest, CtrlRWatchesTheHostInTheBoxRoundAfterRound) {
  EXPECT_EQ(form->RouteStatistics(), nullptr);
  QtStatsWindow* stats = WatchFromTheBox("127.0.0.1");
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->windowTitle(), QStringLiteral("Route statistics"));
  EXPECT_TRUE(stats->isWindow());
  EXPECT_NE(stats->minimumSize(), stats->maximumSize()) << "resizable";
  ASSERT_TRUE(RoundsReach(stats, 3)) << stats->Round().table.rounds << " rounds";
  // The table view reads the one model, with the described columns.
  EXPECT_EQ(stats->Table()->model(), &stats->Model());
  ASSERT_EQ(stats->Model().columnCount(), static_cast<int>(toolkit::kStatsColumnCount));
  for (std::size_t i = 0; i < toolkit::kStatsColumnCount; ++i) {
    EXPECT_EQ(stats->Model().headerData(static_cast<int>(i), Qt::Horizontal).toString(),
              ToQString(toolkit::kStatsColumns[i].title));
  }
  // The target answers at time to live 1: one row, every probe answered.
  ASSERT_EQ(stats->Model().rowCount(), 1);
  EXPECT_EQ(Cell(stats, 0, toolkit::StatsColumn::Hop), "1");
  EXPECT_EQ(Cell(stats, 0, toolkit::StatsColumn::Address), "127.0.0.1");
  EXPECT_EQ(Cell(stats, 0, toolkit::StatsColumn::Loss), "0.0%");
  EXPECT_NE(Cell(stats, 0, toolkit::StatsColumn::Sent), "0");
  EXPECT_FALSE(Cell(stats, 0, toolkit::StatsColumn::Avg).isEmpty());
  const int right = Qt::AlignRight | Qt::AlignVCenter;
  const int left = Qt::AlignLeft | Qt::AlignVCenter;
  EXPECT_EQ(stats->Model().data(stats->Model().index(0, 3), Qt::TextAlignmentRole).toInt(), right);
  EXPECT_EQ(stats->Model().data(stats->Model().index(0, 1), Qt::TextAlignmentRole).toInt(), left);
  const QString status = stats->findChild<QLabel*>("Status")->text();
  EXPECT_TRUE(status.startsWith("127.0.0.1: ")) << status.toStdString();
  // The main window is as it was: nothing of the watch went into its list or its controls.
  EXPECT_EQ(form->ListCount(), 0);
  EXPECT_EQ(form->Caption(toolkit::Control::Command1), u"&Tracert");
}

TEST_F(StatsWindowTest, PauseHoldsTheRoundsAndResumeGoesOn) {
  QtStatsWindow* stats = WatchFromTheBox("127.0.0.1");
  ASSERT_NE(stats, nullptr);
  ASSERT_TRUE(RoundsReach(stats, 2));
  QPushButton* pause = Button(stats, "Pause");
  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_EQ(pause->text(), QStringLiteral("&Resume"));
  EXPECT_TRUE(stats->findChild<QLabel*>("Status")->text().contains("paused"));
  // A round already on its way when Pause came may still arrive; then nothing more, however
  // many intervals go by (a look for what must not happen: a slow machine cannot fail it).
  QTest::qWait(3 * 100);
  const int held = stats->RoundsShown();
  const int heldRounds = stats->Round().table.rounds;
  QTest::qWait(10 * 100);
  EXPECT_EQ(stats->RoundsShown(), held);
  EXPECT_EQ(stats->Round().table.rounds, heldRounds);
  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_EQ(pause->text(), QStringLiteral("&Pause"));
  EXPECT_TRUE(RoundsReach(stats, heldRounds + 1));
}

TEST_F(StatsWindowTest, CopyPutsTheTableAsTextOnTheClipboard) {
  QtStatsWindow* stats = WatchFromTheBox("127.0.0.1");
  ASSERT_NE(stats, nullptr);
  ASSERT_TRUE(RoundsReach(stats, 2));
  // Held still, so that the table copied is the one shown.
  QTest::mouseClick(Button(stats, "Pause"), Qt::LeftButton);
  QGuiApplication::clipboard()->setText("stale");
  QTest::mouseClick(Button(stats, "Copy"), Qt::LeftButton);
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied, ToQString(watch_->TableText(stats->Model().Table())));
  EXPECT_TRUE(copied.contains("Loss %")) << copied.toStdString();
  EXPECT_TRUE(copied.contains("127.0.0.1")) << copied.toStdString();
}

TEST_F(StatsWindowTest, SaveAsWritesTheWatchsJson) {
  QtStatsWindow* stats = WatchFromTheBox("127.0.0.1");
  ASSERT_NE(stats, nullptr);
  ASSERT_TRUE(RoundsReach(stats, 2));
  QTest::mouseClick(Button(stats, "Pause"), Qt::LeftButton);
  const std::filesystem::path folder =
      (std::filesystem::path(::testing::TempDir()) / ("stats-window-save-" + std::to_string(::getpid())))
          .lexically_normal();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const QString name = QString::fromStdString((folder / "statistics.json").string());
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no save dialog";
    dialog->selectFile(name);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  QTest::mouseClick(Button(stats, "SaveAs"), Qt::LeftButton);
  std::ifstream in(folder / "statistics.json", std::ios::binary);
  const std::string saved(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove_all(folder);
  QJsonParseError problem{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(saved), &problem);
  ASSERT_EQ(problem.error, QJsonParseError::NoError) << saved;
  const QJsonObject root = document.object();
  EXPECT_EQ(root["target"].toString(), "127.0.0.1");
  EXPECT_EQ(root["rounds"].toInt(), stats->Round().table.rounds);
  EXPECT_DOUBLE_EQ(root["interval_s"].toDouble(), 0.1);
  const QJsonObject hop = root["hops"].toArray().at(0).toObject();
  EXPECT_EQ(hop["address"].toString(), "127.0.0.1");
  EXPECT_GE(hop["stats"].toObject()["sent"].toInt(), 1);
  EXPECT_EQ(hop["addresses"].toArray().at(0).toObject()["address"].toString(), "127.0.0.1");
}

// Closing the main window ends the watch then and there: its thread and its probe socket are gone
// before the program has ended.
TEST_F(StatsWindowTest, ClosingTheMainWindowEndsTheWatch) {
  QtStatsWindow* stats = WatchFromTheBox("127.0.0.1");
  ASSERT_NE(stats, nullptr);
  ASSERT_TRUE(RoundsReach(stats, 1));
  EXPECT_GT(Entries("/proc/self/task"), threadsBefore_);
  EXPECT_GT(Entries("/proc/self/fd", true), socketsBefore_);
  ASSERT_TRUE(form->close());
  EXPECT_FALSE(stats->Watching());
  EXPECT_FALSE(stats->isVisible());
  EXPECT_EQ(Entries("/proc/self/task"), threadsBefore_);
  EXPECT_EQ(Entries("/proc/self/fd", true), socketsBefore_);
}

// With nothing in the box the window opens and says what to do; no watch starts.
TEST_F(StatsWindowTest, AnEmptyBoxWatchesNothingAndSaysSo) {
  QtStatsWindow* stats = WatchFromTheBox("");
  ASSERT_NE(stats, nullptr);
  EXPECT_FALSE(stats->Watching());
  EXPECT_EQ(stats->findChild<QLabel*>("Status")->text(), ToQString(toolkit::kNoHostToWatch));
  EXPECT_FALSE(Button(stats, "Pause")->isEnabled());
  EXPECT_FALSE(Button(stats, "Copy")->isEnabled());
  EXPECT_EQ(stats->Model().rowCount(), 0);
  EXPECT_EQ(Entries("/proc/self/task"), threadsBefore_);
}

// A table of three hops, the texts of each cell telling their row and round.
toolkit::StatsTable Table(int hops, int round) {
  toolkit::StatsTable table;
  table.target = u"model.test";
  table.rounds = round;
  for (int hop = 1; hop <= hops; ++hop) {
    toolkit::StatsRow row;
    row.hop = hop;
    for (std::size_t c = 0; c < toolkit::kStatsColumnCount; ++c) {
      row.cells[c] = text::FromAscii(std::to_string(hop) + "." + std::to_string(round));
    }
    table.rows.push_back(row);
  }
  return table;
}

// A round changes rows in place, and adds or takes them at the end only: the user's selection
// stays on its hop.
TEST(StatsModel, RowsChangeInPlaceAndComeAndGoAtTheEnd) {
  QtStatsModel model;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QTableView view;
  view.setModel(&model);
  model.SetTable(Table(3, 1));
  view.selectRow(1);
  struct Step {
    int hops;
    int inserted;  // rowsInserted signals it gives
    int removed;
  };
  const Step steps[] = {{3, 0, 0}, {5, 1, 0}, {2, 0, 1}, {2, 0, 0}};
  int round = 2;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.hops);
    inserted.clear();
    removed.clear();
    model.SetTable(Table(step.hops, round));
    EXPECT_EQ(inserted.count(), step.inserted);
    EXPECT_EQ(removed.count(), step.removed);
    ASSERT_EQ(model.rowCount(), step.hops);
    const QString expected = QString("%1.%2").arg(step.hops).arg(round);
    EXPECT_EQ(model.data(model.index(step.hops - 1, 4)).toString(), expected);
    EXPECT_EQ(model.Table().rounds, round);
    ++round;
  }
  EXPECT_EQ(reset.count(), 0);
  ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(view.selectionModel()->selectedRows().at(0).row(), 1);
}

}  // namespace
