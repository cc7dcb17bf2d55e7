// The route statistics window on Qt: the table's model, the window's layout and its commands.
#include "toolkit/qt/qt_stats_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "toolkit/form1_layout.h"
#include "toolkit/qt/qt_save_dialog.h"
#include "toolkit/qt/qt_text.h"

namespace toolkit::qt {

// Shows the rounds of a route watch in a table and lets the user pause, copy or save them. A round
// arrives through the callback given to view_.Start, is queued to the window's thread, and reaches
// the model only if view_ takes it for its generation. The model keeps its own copy of the table
// and tells the views which rows changed, while status, captions and buttons are read back from
// view_. So whatever changes view_ must be followed by ShowState, and a new table by SetTable as
// well.
void QtStatsModel::SetTable(const StatsTable& table) {
  const int before = static_cast<int>(table_.rows.size());
  const int after = static_cast<int>(table.rows.size());
  // Surplus rows go first, and the resize sits between begin and end because Qt's views rely on
  // that bracket to keep their indexes right. From 12 rows to 9, rows 9 to 11 are removed; the
  // last index is inclusive.
  if (after < before) {
    beginRemoveRows(QModelIndex(), after, before - 1);
    table_.rows.resize(table.rows.size());
    endRemoveRows();
  }
  const int kept = std::min(before, after);
  table_.target = table.target;
  table_.rounds = table.rounds;
  for (int i = 0; i < kept; ++i) table_.rows[static_cast<std::size_t>(i)] = table.rows[static_cast<std::size_t>(i)];
  // With no kept rows there is no valid index to report, as when the first round fills an empty
  // table.
  if (kept > 0) {
    emit dataChanged(index(0, 0), index(kept - 1, static_cast<int>(kStatsColumnCount) - 1));
  }
  // The new tail is announced apart from the changed rows: from 9 rows to 12, rows 9 to 11 are
  // inserted and copied from the same places in the new table.
  if (after > before) {
    beginInsertRows(QModelIndex(), before, after - 1);
    table_.rows.insert(table_.rows.end(), table.rows.begin() + before, table.rows.end());
    endInsertRows();
  }
}

int QtStatsModel::rowCount(const QModelIndex& parent) const {
  // A cell has no children; a table model must answer 0 for a valid parent, or views could take it
  // for a tree.
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int QtStatsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kStatsColumnCount);
}

QVariant QtStatsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const StatsRow& row = table_.rows[static_cast<std::size_t>(index.row())];
  const StatsColumnLayout& column = kStatsColumns[static_cast<std::size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(row.cells[static_cast<std::size_t>(index.column())]);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(
          (column.alignment == CellAlignment::Right ? Qt::AlignRight : Qt::AlignLeft) |
          Qt::AlignVCenter);
    case Qt::ToolTipRole: {
      // Why a hop is doubted, and who else answered at it: more than its cells have room for.
      QStringList lines;
      if (!row.doubt.empty()) lines << ToQString(row.doubt);
      if (!row.otherAddresses.empty()) {
        QStringList others;
        for (const text::Text& other : row.otherAddresses) others << ToQString(other);
        lines << QStringLiteral("Also answered: ") + others.join(QStringLiteral(", "));
      }
      // An invalid QVariant means no tooltip, so a hop with neither doubt nor other addresses
      // shows none.
      return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
    }
    default:
      return {};
  }
}

QVariant QtStatsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const StatsColumnLayout& column = kStatsColumns[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return ToQString(column.title);
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(
        (column.alignment == CellAlignment::Right ? Qt::AlignRight : Qt::AlignLeft) |
        Qt::AlignVCenter);
  }
  return {};
}

QtStatsWindow::QtStatsWindow(RouteWatcher& watcher)
    : QWidget(nullptr, Qt::Window), view_(watcher) {
  setObjectName(QStringLiteral("RouteStatistics"));
  setWindowTitle(ToQString(kStatsWindowCaption));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("Status"));
  status_->setTextFormat(Qt::PlainText);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("Table"));
  table_->setModel(&model_);
  table_->verticalHeader()->hide();
  // Rows as tall as a line of text and a little: thirty hops in view on most screens.
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setAlternatingRowColors(true);
  table_->horizontalHeader()->setHighlightSections(false);
  int width = 0;
  for (std::size_t i = 0; i < kStatsColumnCount; ++i) {
    // Layout widths are in twips and scale with the display: a column of kTwipsPerInch twips
    // becomes 96 pixels at 96 dpi and 144 at 144. The rounded widths are summed, so the window's
    // width below matches the columns as set.
    const int pixels = qRound(kStatsColumns[i].widthTwips * logicalDpiX() /
                              static_cast<double>(kTwipsPerInch));
    table_->setColumnWidth(static_cast<int>(i), pixels);
    width += pixels;
  }
  pause_ = new QPushButton(ToQString(kPauseCaption), this);
  pause_->setObjectName(QStringLiteral("Pause"));
  copy_ = new QPushButton(ToQString(kStatsCopyCaption), this);
  copy_->setObjectName(QStringLiteral("Copy"));
  save_ = new QPushButton(ToQString(kStatsSaveCaption), this);
  save_->setObjectName(QStringLiteral("SaveAs"));
  connect(pause_, &QPushButton::clicked, this, [this] { TogglePause(); });
  connect(copy_, &QPushButton::clicked, this, [this] { Copy(); });
  connect(save_, &QPushButton::clicked, this, [this] { SaveAs(); });
  auto* saveKey = new QShortcut(QKeySequence::Save, this);
  connect(saveKey, &QShortcut::activated, this, [this] { SaveAs(); });
  auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(closeKey, &QShortcut::activated, this, [this] { close(); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pause_);
  buttons->addWidget(copy_);
  buttons->addWidget(save_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  // Every column in view at first, and room for a route of some twenty hops.
  resize(width + 2 * table_->frameWidth() + layout->contentsMargins().left() +
             layout->contentsMargins().right() + 24,
         520);
  ShowState();
}

// The labels and buttons that StopWatch refreshes are still alive here, since QWidget's own
// destructor deletes the children after this body and the members are gone.
QtStatsWindow::~QtStatsWindow() { StopWatch(); }

void QtStatsWindow::Watch(const text::Text& host) {
  // The generation travels with its round, so that one still queued when another watch starts can
  // be told apart in Show. The inner lambda is mutable because a const capture could not be moved
  // from, and the round would be copied instead.
  view_.Start(host, [this](WatchRound round, unsigned generation) {
    // Queued to the window's thread; Qt drops it when the window has gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, generation, round = std::move(round)]() mutable {
          Show(std::move(round), generation);
        },
        Qt::QueuedConnection);
  });
  // The model takes over view_'s round at once, without waiting for the first callback, so the
  // previous host's rows don't linger under the new status.
  model_.SetTable(view_.Round().table);
  ShowState();
  if (!shownBefore_) {
    shownBefore_ = true;
    // Beside the main window rather than over it, as far as the screen allows.
    QWidget* main = QApplication::activeWindow();
    const QScreen* screen = main != nullptr ? main->screen() : QGuiApplication::primaryScreen();
    if (main != nullptr && main != this && screen != nullptr) {
      const QRect area = screen->availableGeometry();
      const QRect beside(main->frameGeometry().topRight() + QPoint(8, 0), frameSize());
      // The inner min pulls the window back from the right or bottom edge, and the outer max wins
      // if it is larger than the screen, keeping its top left corner in view. With the screen
      // spanning 0 to 1919, a window 700 wide and a wanted left of 1508, it lands at 1219.
      move(std::max(area.left(), std::min(beside.left(), area.right() - beside.width())),
           std::max(area.top(), std::min(beside.top(), area.bottom() - beside.height())));
    }
  }
  show();
  raise();
  activateWindow();
}

void QtStatsWindow::StopWatch() {
  view_.Stop();
  ShowState();
}

void QtStatsWindow::TogglePause() {
  view_.TogglePause();
  ShowState();
}

void QtStatsWindow::Copy() { QGuiApplication::clipboard()->setText(ToQString(view_.TableText())); }

void QtStatsWindow::SaveAs() {
  const std::optional<RouteFileChoice> choice =
      AskRouteFile(this, QStringLiteral("Save statistics as"), QStringLiteral("statistics"));
  if (!choice || choice->path.empty()) return;
  // The document is made after the dialog closes. Rounds go on being shown while it is open, so
  // the file holds the round current at that moment, not the one seen when the command was given.
  if (!platform::WriteWholeFile(choice->path, view_.Document(choice->type))) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("The statistics could not be saved as ") +
                             ToQString(choice->path) + QStringLiteral("."));
  }
}

void QtStatsWindow::closeEvent(QCloseEvent* event) {
  // Closing a widget hides it by default and doesn't destroy it, so the destructor can't be relied
  // on to end the watch here.
  StopWatch();
  event->accept();
}

void QtStatsWindow::Show(WatchRound round, unsigned generation) {
  // A refused round leaves the table, the count and the status as they were.
  if (!view_.Take(std::move(round), generation)) return;
  model_.SetTable(view_.Round().table);
  ++roundsShown_;
  ShowState();
}

// Safe to repeat, as it derives everything from view_ and keeps nothing itself. Pause needs a
// running watch, but Copy and Save as need just a host, so they don't depend on the watch still
// running.
void QtStatsWindow::ShowState() {
  status_->setText(ToQString(view_.Status()));
  pause_->setText(ToQString(view_.PauseCaption()));
  pause_->setEnabled(view_.Watching());
  copy_->setEnabled(view_.HasHost());
  save_->setEnabled(view_.HasHost());
}

}  // namespace toolkit::qt
