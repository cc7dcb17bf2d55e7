// The route statistics in a top-level window of their own, "Route statistics": a table view over
// one model of the watch's last round, updated every round, with Pause/Resume, Copy and Save as.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include "toolkit/route_watch.h"
#include "toolkit/stats_table.h"

class QLabel;
class QPushButton;
class QTableView;

namespace toolkit::qt {

// The statistics table as Qt's views read it: a row per hop, the columns as described, each
// cell's text as the round gave it.
class QtStatsModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Rows that stay are changed in place, so that a selection and the scrolling stay with them;
  // rows are added or taken away at the end only.
  void SetTable(const StatsTable& table);
  const StatsTable& Table() const { return table_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  StatsTable table_;
};

class QtStatsWindow final : public QWidget {
 public:
  explicit QtStatsWindow(RouteWatcher& watcher);
  // Ends the watch first: no round reaches a window that is gone.
  ~QtStatsWindow() override;

  // Watches host afresh, the table emptied (a host that is empty: says what to do, and starts
  // nothing); shown, raised and given the focus.
  void Watch(const text::Text& host);
  // Ends the watch, if one runs; the last table stays.
  void StopWatch();
  void TogglePause();
  // The table as text on the clipboard.
  void Copy();
  // Asks for a file and writes the round there as CSV or JSON.
  void SaveAs();

  const WatchRound& Round() const { return view_.Round(); }
  QtStatsModel& Model() { return model_; }
  QTableView* Table() const { return table_; }
  bool Watching() const { return view_.Watching(); }
  // Rounds shown since the window was made, for whoever waits for the next one.
  int RoundsShown() const { return roundsShown_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // On the window's thread: a round of the watch of that generation, or nothing for an older one.
  void Show(WatchRound round, unsigned generation);
  void ShowState();

  WatchView view_;
  QtStatsModel model_;
  QLabel* status_;
  QTableView* table_;
  QPushButton* pause_;
  QPushButton* copy_;
  QPushButton* save_;
  bool shownBefore_ = false;
  int roundsShown_ = 0;
};

}  // namespace toolkit::qt
