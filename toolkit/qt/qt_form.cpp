// Form1's window on Qt 6 Widgets: the controls, their layout in twips, and the toolkit operations.
#include "toolkit/qt/qt_form.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QHash>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "toolkit/form_texts.h"
#include "toolkit/qt/qt_map_window.h"
#include "toolkit/qt/qt_save_dialog.h"
#include "toolkit/qt/qt_stats_window.h"
#include "toolkit/qt/qt_text.h"

// Resources of a static library must be registered by name, from the global namespace.
static void InitialiseIconResource() { Q_INIT_RESOURCE(icon); }

namespace toolkit::qt {

namespace {

// How long a key release in Text1 waits for a press with its own timestamp, the second half of a
// held key's repeat; the pair comes from the display server in one piece.
constexpr int kRepeatPairMilliseconds = 30;

// Keeps the first line of whatever is pasted or dropped into the host box, as a one-line box of
// the other toolkit does: no line break of a paste ever reaches the trace command.
class FirstLineOnly final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override {
    const qsizetype lineBreak = input.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineBreak < 0) return Acceptable;
    // The box holds no line break until a paste brings one; the pasted text ends at the cursor,
    // so the first line of the paste runs up to the break, and the old text resumes at the cursor.
    const QString after = position > lineBreak ? input.mid(position) : QString();
    input = input.left(lineBreak) + after;
    position = static_cast<int>(lineBreak);
    return Acceptable;
  }
};

// Measures each entry's text once. The list lays out every entry again whenever one is added, and
// measuring means shaping the whole text: over a trace that made the list's cost grow with the
// square of its length, where the measures of entries that did not change are already known.
class RememberedSizes final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // A measure holds for the font and style it was taken in.
    if (option.font != font_ || (option.widget != nullptr && option.widget->style() != style_)) {
      sizes_.clear();
      font_ = option.font;
      style_ = option.widget != nullptr ? option.widget->style() : nullptr;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (const auto known = sizes_.constFind(text); known != sizes_.cend()) return *known;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.insert(text, size);
    return size;
  }
  void Forget() { sizes_.clear(); }

 private:
  mutable QHash<QString, QSize> sizes_;
  mutable QFont font_;
  mutable const QStyle* style_ = nullptr;
};

// The list box, which can be laid out on demand, and only when a layout is due.
class ListBox final : public QListWidget {
 public:
  explicit ListBox(QWidget* parent) : QListWidget(parent), sizes_(new RememberedSizes(this)) {
    setItemDelegate(sizes_);
  }
  void LayOutIfDue() { executeDelayedItemsLayout(); }
  void Clear() {
    clear();
    sizes_->Forget();
  }

 private:
  RememberedSizes* sizes_;
};

// The Shift argument of a key event: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftState(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
         (modifiers & Qt::AltModifier ? 4 : 0);
}

}  // namespace

QIcon ProgramIcon() {
  InitialiseIconResource();
  QIcon icon;
  // Each size from its own picture: at a high scale the icon is not a small one blown up.
  const QDir pictures(QStringLiteral(":/icons"));
  for (const QString& name : pictures.entryList(QDir::Files)) icon.addFile(pictures.filePath(name));
  return icon;
}

QFont FontForTheDesign(QFont font, int logicalDpi) {
  const double points = font.pointSizeF() > 0 ? font.pointSizeF()
                                              : font.pixelSize() * 72.0 / std::max(logicalDpi, 1);
  if (points > toolkit::kDesignPointSize) font.setPointSizeF(toolkit::kDesignPointSize);
  return font;
}

int KeyCode(int qtKey) {
  if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) return toolkit::kKeyReturn;
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) ||
      qtKey == Qt::Key_Space)
    return qtKey;  // these share their codes with the ASCII letters
  switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

QtForm::QtForm() : QWidget(nullptr) {
  // CustomizeWindowHint makes X11 window managers honour the list: no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(ToQString(toolkit::kForm1.caption));
  setWindowIcon(ProgramIcon());
  // The places in twips keep every caption whole only in a font no larger than the one they were
  // drawn for; the desktop's own font may be larger.
  setFont(FontForTheDesign(font(), logicalDpiY()));
  setFixedSize(Pixels(toolkit::kForm1.clientWidth), Pixels(toolkit::kForm1.clientHeight));

  // Created in tab order, which Qt takes as the focus chain; later siblings stack on top, so the
  // text box covers a label caption that grows into it.
  QWidget* previousInTabOrder = nullptr;
  QLabel* labelAwaitingBuddy = nullptr;
  for (const toolkit::ControlDescription& description : toolkit::kForm1Controls) {
    QWidget* widget = MakeControl(description);
    controls_[description.control] = widget;
    if (description.kind == toolkit::ControlKind::Label && toolkit::HasAccessKey(description)) {
      labelAwaitingBuddy = static_cast<QLabel*>(widget);
      continue;
    }
    if (description.tabIndex == toolkit::kNoTabIndex || widget->focusPolicy() == Qt::NoFocus) {
      continue;
    }
    if (previousInTabOrder) setTabOrder(previousInTabOrder, widget);
    previousInTabOrder = widget;
    // A label's access key moves the focus to the next control in the tab order.
    if (labelAwaitingBuddy) labelAwaitingBuddy->setBuddy(widget);
    labelAwaitingBuddy = nullptr;
  }
  // With a buddy the "&" is no longer measured as a character: only now can labels fit.
  for (const toolkit::ControlDescription& description : toolkit::kForm1Controls) {
    if (description.settings & toolkit::kSizesToCaption) FitToCaption(description.control);
  }

  controls_[toolkit::Control::Form1] = this;
  text1_ = static_cast<QLineEdit*>(Widget(toolkit::Control::Text1));
  list1_ = static_cast<QListWidget*>(Widget(toolkit::Control::List1));

  // Every key event of the application passes here first: a held key's repeats are told apart
  // wherever the focus is.
  QCoreApplication::instance()->installEventFilter(this);
  firstLineOnly_ = new FirstLineOnly(text1_);
  text1_->setValidator(firstLineOnly_);
  text1_->setFocus(Qt::OtherFocusReason);

  releaseTimer_.setSingleShot(true);
  releaseTimer_.setInterval(kRepeatPairMilliseconds);
  connect(&releaseTimer_, &QTimer::timeout, this, [this] { DeliverHeldRelease(); });

  connect(Button(toolkit::Control::Command1), &QPushButton::clicked, this, [this] {
    if (events_) events_->Command1_Click();
  });
  connect(Button(toolkit::Control::Command2), &QPushButton::clicked, this, [this] {
    if (events_) events_->Command2_Click();
  });

  // The route map, beside the form's own controls: Ctrl+M, and the list's menu.
  auto* showMap = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
  connect(showMap, &QShortcut::activated, this, [this] { ShowRouteMap(); });
  // The route's statistics, round after round, in a window of their own: Ctrl+R, and the menu.
  auto* watch = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  connect(watch, &QShortcut::activated, this, [this] { ShowRouteStatistics(); });
  list1_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list1_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowListMenu(at); });

  // Traces made elsewhere: Ctrl+O anywhere in the window, Ctrl+V on the list (in the host box it
  // pastes text, as ever), Ctrl+PgUp and Ctrl+PgDn to step through several.
  const auto shortcut = [this](QKeySequence keys, QWidget* parent, auto act) {
    auto* made = new QShortcut(keys, parent);
    if (parent != this) made->setContext(Qt::WidgetShortcut);
    connect(made, &QShortcut::activated, this, [this, act] {
      if (events_ != nullptr && BetweenTraces()) act(*events_);
    });
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this,
           [](toolkit::FormEvents& events) { events.List1_MenuOpenTrace(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_V), list1_,
           [](toolkit::FormEvents& events) { events.List1_MenuPasteTrace(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this,
           [](toolkit::FormEvents& events) { events.List1_MenuStepTrace(-1); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this,
           [](toolkit::FormEvents& events) { events.List1_MenuStepTrace(+1); });
}

bool QtForm::BetweenTraces() const {
  return static_cast<QPushButton*>(Widget(toolkit::Control::Command1))->text() ==
         ToQString(toolkit::kTraceCaption);
}

void QtForm::ShowRouteMap() {
  if (!sceneBuilder_) return;
  if (!map_) {
    map_ = std::make_unique<QtMapWindow>(sceneBuilder_);
    map_->setWindowIcon(windowIcon());
    // Closing the map closes only the map; the program ends with Form1.
    map_->setAttribute(Qt::WA_QuitOnClose, false);
    map_->SetRoute(route_);
  }
  map_->Open();
}

void QtForm::ShowRouteStatistics() {
  if (watcher_ == nullptr) return;
  if (!stats_) {
    stats_ = std::make_unique<QtStatsWindow>(*watcher_);
    stats_->setWindowIcon(windowIcon());
    // Closing the statistics ends their watch only; the program ends with Form1.
    stats_->setAttribute(Qt::WA_QuitOnClose, false);
  }
  stats_->Watch(FromQString(text1_->text()));
}

void QtForm::RouteChanged(const model::Route& route) {
  route_ = route;
  if (map_) map_->SetRoute(route_);
}

QtForm::~QtForm() = default;

void QtForm::ShowListMenu(const QPoint& at) {
  QMenu menu(list1_);
  menu.setObjectName("List1Menu");
  QAction* copy = menu.addAction(ToQString(toolkit::kMenuCopyCaption));
  QAction* save = menu.addAction(ToQString(toolkit::kMenuSaveRouteCaption));
  QAction* open = menu.addAction(ToQString(toolkit::kMenuOpenTraceCaption));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  QAction* paste = menu.addAction(ToQString(toolkit::kMenuPasteTraceCaption));
  paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  QAction* choose = nullptr;
  QAction* previous = nullptr;
  QAction* next = nullptr;
  if (readTraces_ > 1) {
    choose = menu.addAction(ToQString(toolkit::kMenuChooseTraceCaption));
    previous = menu.addAction(ToQString(toolkit::kMenuPreviousTraceCaption));
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    previous->setEnabled(shownTrace_ > 0);
    next = menu.addAction(ToQString(toolkit::kMenuNextTraceCaption));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    next->setEnabled(shownTrace_ + 1 < readTraces_);
  }
  // Offered while Copy is enabled, and the traces read while no trace runs (also before the
  // first): during one the list and the route are still changing, and the menu's own event loop
  // would hold up the trace's yields.
  copy->setEnabled(Widget(toolkit::Control::Command2)->isEnabled());
  save->setEnabled(Widget(toolkit::Control::Command2)->isEnabled());
  for (QAction* action : {open, paste, choose, previous, next}) {
    if (action != nullptr && !BetweenTraces()) action->setEnabled(false);
  }
  // Taken from the actions' own signal, however they were triggered, and acted on once the menu
  // has gone: the save dialog is not to open inside the menu's loop.
  // The route map at any time, as Ctrl+M opens it: it follows a trace that runs.
  QAction* map = menu.addAction(QStringLiteral("Show route on &map"));
  map->setEnabled(static_cast<bool>(sceneBuilder_));
  // A watch at any time too: its rounds run beside a trace and touch nothing of it.
  QAction* watch = menu.addAction(ToQString(toolkit::kMenuWatchRouteCaption));
  watch->setEnabled(watcher_ != nullptr);
  QAction* chosen = nullptr;
  for (QAction* action : {copy, save, open, paste, choose, previous, next, map, watch}) {
    if (action == nullptr) continue;
    connect(action, &QAction::triggered, &menu, [&chosen, action] { chosen = action; });
  }
  menu.exec(list1_->viewport()->mapToGlobal(at));
  if (chosen == map) ShowRouteMap();
  if (chosen == watch) ShowRouteStatistics();
  if (events_ == nullptr || chosen == nullptr) return;
  if (chosen == copy) events_->List1_MenuCopy();
  if (chosen == save) events_->List1_MenuSaveRoute();
  if (chosen == open) events_->List1_MenuOpenTrace();
  if (chosen == paste) events_->List1_MenuPasteTrace();
  if (chosen == choose) events_->List1_MenuChooseTrace();
  if (chosen == previous) events_->List1_MenuStepTrace(-1);
  if (chosen == next) events_->List1_MenuStepTrace(+1);
}

std::optional<text::Text> QtForm::AskTraceFileName() {
  QFileDialog dialog(this, ToQString(toolkit::kOpenTraceTitle));
  dialog.setObjectName("OpenTraceDialog");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({ToQString(toolkit::kTraceFileTypeName), QStringLiteral("All files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FromQString(dialog.selectedFiles().first());
}

void QtForm::ReadTracesChanged(int count, int shown) {
  readTraces_ = count;
  shownTrace_ = shown;
}

std::optional<int> QtForm::AskTraceChoice(const std::vector<text::Text>& choices, int shown) {
  QDialog dialog(this);
  dialog.setObjectName("ChooseTraceDialog");
  dialog.setWindowTitle(ToQString(toolkit::kChooseTraceTitle));
  auto* list = new QListWidget(&dialog);
  list->setObjectName("TraceChoices");
  for (const text::Text& choice : choices) list->addItem(ToQString(choice));
  list->setCurrentRow(std::clamp(shown, 0, static_cast<int>(choices.size()) - 1));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  dialog.resize(Pixels(8000), Pixels(4800));
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return list->currentRow();
}

std::optional<toolkit::RouteFileChoice> QtForm::AskRouteFileName() {
  return AskRouteFile(this, QStringLiteral("Save route as"), QStringLiteral("route"));
}

int QtForm::Pixels(int twips) const {
  return qRound(twips * logicalDpiX() / static_cast<double>(toolkit::kTwipsPerInch));
}

QWidget* QtForm::MakeControl(const toolkit::ControlDescription& description) {
  const QString caption = ToQString(description.caption);
  const unsigned settings = description.settings;
  QWidget* widget = nullptr;
  switch (description.kind) {
    case toolkit::ControlKind::Label:
      widget = new QLabel(caption, this);
      break;
    case toolkit::ControlKind::TextBox: {
      auto* box = new QLineEdit(caption, this);
      if (settings & toolkit::kNoLengthLimit) box->setMaxLength(std::numeric_limits<int>::max());
      widget = box;
      break;
    }
    case toolkit::ControlKind::PushButton: {
      auto* button = new QPushButton(caption, this);
      // No default button: Enter in the host box acts only through its key release.
      button->setAutoDefault(false);
      button->setDefault(false);
      widget = button;
      break;
    }
    case toolkit::ControlKind::ListBox: {
      auto* list = new ListBox(this);
      if (settings & toolkit::kSingleSelection) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSortingEnabled(false);
      }
      widget = list;
      break;
    }
    case toolkit::ControlKind::Image: {
      auto* image = new QLabel(this);
      image->setScaledContents((settings & toolkit::kNotStretched) == 0);
      image->setFocusPolicy(Qt::NoFocus);
      widget = image;
      break;
    }
  }
  widget->setObjectName(QString::fromLatin1(description.name));
  // Set on each control: a style or platform theme may give some kinds of control fonts of
  // their own, which the form's font would not override.
  widget->setFont(font());
  if (settings & toolkit::kHeading) {
    QFont heading = widget->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.5);
    widget->setFont(heading);
  }
  const toolkit::TwipsRect& at = description.place;
  widget->setGeometry(Pixels(at.left), Pixels(at.top), Pixels(at.width), Pixels(at.height));
  return widget;
}

QPushButton* QtForm::Button(toolkit::Control control) const {
  return static_cast<QPushButton*>(Widget(control));
}

bool QtForm::IsCommandButton(const QObject* watched) const {
  return watched == Widget(toolkit::Control::Command1) ||
         watched == Widget(toolkit::Control::Command2);
}

void QtForm::FitToCaption(toolkit::Control control) {
  // Sized to the caption as measured in the font the style gives the label.
  QWidget* label = Widget(control);
  label->ensurePolished();
  label->resize(label->sizeHint());
}

QWidget* QtForm::Widget(toolkit::Control control) const { return controls_[control]; }

void QtForm::Yield() { HandleEvents(); }

void QtForm::HandleEvents() { ProcessEvents(QEventLoop::AllEvents); }

void QtForm::WaitForEvents(std::uint32_t milliseconds) {
  // The timer only ends the wait: blocked in the event loop, the thread wakes for the window's
  // input or for it, where slices of a sleep would wake it twenty times a second.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(static_cast<int>(
      std::min<std::uint32_t>(milliseconds, std::numeric_limits<int>::max())));
  ProcessEvents(QEventLoop::WaitForMoreEvents);
}

bool QtForm::WaitForEventsOrOutput(platform::Handle readEnd, std::uint32_t milliseconds) {
  // Output already waiting, or no pipe to watch: the read answers at once.
  if (readEnd <= 0 || platform::WaitForOutput(readEnd, 0)) return true;
  // Where this window runs a pipe end is a file descriptor, and the event loop watches it beside
  // the display's connection: the thread sleeps until either has something, not in slices.
  QSocketNotifier readable(static_cast<qintptr>(readEnd), QSocketNotifier::Read);
  WaitForEvents(milliseconds);
  return platform::WaitForOutput(readEnd, 0);
}

void QtForm::ProcessEvents(QEventLoop::ProcessEventsFlags flags) {
  ++yieldDepth_;
  QCoreApplication::processEvents(flags);
  if (isVisible()) PaintChanges();
  --yieldDepth_;
}

void QtForm::PaintChanges() {
  if (!changed_) return;
  changed_ = false;
  // A changed list may have only scheduled its layout, and one pass of the event loop lays it out
  // but leaves the paint for the next pass. So the list is laid out here if that is still due, and
  // the paint that the changes asked for is sent now, together with everything the layout posted:
  // painted ahead of those events, the scroll bars would be painted twice a pass. A yield that
  // changed nothing neither lays out nor paints, which would cost a trace its CPU.
  static_cast<ListBox*>(list1_)->LayOutIfDue();
  QCoreApplication::sendPostedEvents();
}

void QtForm::ListClear() {
  if (list1_->count() == 0) return;
  static_cast<ListBox*>(list1_)->Clear();
  Changed();
}

int QtForm::ListCount() { return list1_->count(); }

void QtForm::ListAppend(const text::Text& entry) {
  KeepTheEndInView();
  // The item's tip shows its whole text, which the fixed window cuts off, until one is set.
  auto* item = new QListWidgetItem(ToQString(entry));
  item->setToolTip(item->text());
  list1_->addItem(item);
  Changed();
}

void QtForm::KeepTheEndInView() {
  // Looked at before the entry is added, and before the list has laid out what came since the last
  // look: a view at the end then stays there however many entries a pass adds.
  const QScrollBar* bar = list1_->verticalScrollBar();
  if (endQueued_ || bar->value() < bar->maximum()) return;
  endQueued_ = true;
  // Once, after the pass's entries are in: scrolling lays the list out.
  QMetaObject::invokeMethod(
      this,
      [this] {
        endQueued_ = false;
        list1_->scrollToBottom();
      },
      Qt::QueuedConnection);
}

text::Text QtForm::ListEntry(int i) {
  QListWidgetItem* item = list1_->item(i);
  return item ? FromQString(item->text()) : text::Text();
}

void QtForm::ListReplace(int i, const text::Text& entry) {
  if (QListWidgetItem* item = list1_->item(i)) {
    // Each walk sets the newest hop's entry again, mostly to the text it has.
    const QString value = ToQString(entry);
    if (item->text() == value) return;
    item->setText(value);
    item->setToolTip(value);
    Changed();
  }
}

void QtForm::ListSetTip(int i, const text::Text& tip) {
  if (QListWidgetItem* item = list1_->item(i)) {
    // Set again after every walk that changed the route, mostly to the tip it has.
    const QString value = ToQString(tip);
    if (item->toolTip() != value) item->setToolTip(value);
  }
}

void QtForm::MessageBox(const text::Text& message) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(toolkit::kForm1.caption), ToQString(message),
                  QMessageBox::Ok, this);
  box.exec();
}

void QtForm::EndProgram() { std::exit(0); }

text::Text QtForm::Caption(toolkit::Control control) {
  if (control == toolkit::Control::Form1) return FromQString(windowTitle());
  QWidget* widget = Widget(control);
  switch (toolkit::FindControl(control)->kind) {
    case toolkit::ControlKind::Label: return FromQString(static_cast<QLabel*>(widget)->text());
    case toolkit::ControlKind::PushButton:
      return FromQString(static_cast<QPushButton*>(widget)->text());
    case toolkit::ControlKind::TextBox:
      return FromQString(static_cast<QLineEdit*>(widget)->text());
    case toolkit::ControlKind::ListBox:
    case toolkit::ControlKind::Image: return {};
  }
  return {};
}

void QtForm::SetCaption(toolkit::Control control, const text::Text& caption) {
  const QString value = ToQString(caption);
  if (control == toolkit::Control::Form1) {
    setWindowTitle(value);
    return;
  }
  Changed();
  QWidget* widget = Widget(control);
  const toolkit::ControlDescription* description = toolkit::FindControl(control);
  switch (description->kind) {
    case toolkit::ControlKind::Label: static_cast<QLabel*>(widget)->setText(value); break;
    case toolkit::ControlKind::PushButton: static_cast<QPushButton*>(widget)->setText(value); break;
    case toolkit::ControlKind::TextBox:
      // The command-line arguments stay as they were given; only what is pasted in is cut.
      text1_->setValidator(nullptr);
      text1_->setText(value);
      text1_->setValidator(firstLineOnly_);
      break;
    case toolkit::ControlKind::ListBox:
    case toolkit::ControlKind::Image: break;
  }
  if (description->settings & toolkit::kSizesToCaption) FitToCaption(control);
}

void QtForm::SetEnabled(toolkit::Control control, bool enabled) {
  QWidget* widget = Widget(control);
  if (widget->isEnabled() == enabled) return;
  widget->setEnabled(enabled);
  Changed();
}

text::Text QtForm::Text(toolkit::Control control) { return Caption(control); }

void QtForm::SetText(toolkit::Control control, const text::Text& value) {
  SetCaption(control, value);
}

void QtForm::SetSelection(toolkit::Control control, int start, int length) {
  if (control != toolkit::Control::Text1) return;
  text1_->setSelection(start, length);
  Changed();
}

void QtForm::SetFocus(toolkit::Control control) { Widget(control)->setFocus(Qt::OtherFocusReason); }

void QtForm::ShowIconInImage() {
  // 32 pixels at the display's scale, in as many of the screen's pixels as that scale gives.
  const QPixmap picture = windowIcon().pixmap(QSize(32, 32), devicePixelRatioF());
  auto* image = static_cast<QLabel*>(Widget(toolkit::Control::Image1));
  image->setPixmap(picture);
  // Not stretched: the control takes the picture's own size.
  image->resize(picture.deviceIndependentSize().toSize());
}

void QtForm::ShowWindow() {
  const bool first = !shownBefore_;
  shownBefore_ = true;
  if (first) CentreOnScreen(size());
  show();
  // The frame's size is known only once shown; centre the whole frame, not just the client area.
  if (first && frameGeometry().size() != size()) CentreOnScreen(frameGeometry().size());
  raise();
  activateWindow();
}

QPoint CentredPosition(const QRect& area, const QSize& size) {
  const toolkit::ScreenPoint at = toolkit::CentredPosition(
      area.left(), area.top(), area.width(), area.height(), size.width(), size.height());
  return {at.x, at.y};
}

void QtForm::CentreOnScreen(QSize frame) {
  const QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
  if (target) move(CentredPosition(target->availableGeometry(), frame));
}

void QtForm::ClipboardClear() { QGuiApplication::clipboard()->clear(); }

void QtForm::ClipboardSetText(const text::Text& value) {
  QGuiApplication::clipboard()->setText(ToQString(value));
}

text::Text QtForm::ClipboardText() { return FromQString(QGuiApplication::clipboard()->text()); }

void QtForm::closeEvent(QCloseEvent* event) {
  // A close ends the program, at once or once the trace has stopped: the watch ends now, its
  // probes and thread with it.
  if (stats_) stats_->StopWatch();
  int cancel = 0;
  if (events_) events_->Form_Unload(cancel);
  if (cancel != 0) {
    event->ignore();
    return;
  }
  event->accept();
  if (map_) map_->close();
  if (stats_) stats_->close();
  // A close that goes ahead inside a yield (start-up's yield, before any trace) interrupts a
  // handler that would otherwise carry on with no window; the program ends here instead.
  if (yieldDepth_ > 0) EndProgram();
}

// An event that Qt passes from a widget to its parent passes here once for each of them.
bool QtForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyRelease: {
      const auto& key = *static_cast<QKeyEvent*>(event);
      if (key.timestamp() != 0) releases_.insert(key.key(), key.timestamp());
      if (watched == text1_) KeyEvent(key);
      break;
    }
    case QEvent::KeyPress: {
      const auto& key = *static_cast<QKeyEvent*>(event);
      if (watched == text1_) KeyEvent(key);
      if (ButtonKeyPress(watched, key)) return true;
      break;
    }
    case QEvent::ShortcutOverride:
      // Sent for a press before Qt looks up its shortcut, an access key among them.
      shortcutRepeats_ = RepeatsAHeldKey(*static_cast<QKeyEvent*>(event));
      break;
    case QEvent::Shortcut:
      // A held access key presses its button once, as a held Enter starts one trace.
      if (IsCommandButton(watched) && std::exchange(shortcutRepeats_, false)) {
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

bool QtForm::RepeatsAHeldKey(const QKeyEvent& press) const {
  if (press.isAutoRepeat()) return true;
  // Without a timestamp the press was made up by a program: nothing to pair it with.
  if (press.timestamp() == 0) return false;
  const auto release = releases_.constFind(press.key());
  return release != releases_.cend() && *release == press.timestamp();
}

// As Enter presses the focused button on the other toolkit. Neither button is a default button,
// so Enter in the host box still acts only through the box's key release.
bool QtForm::ButtonKeyPress(QObject* watched, const QKeyEvent& key) {
  if (!IsCommandButton(watched)) return false;
  if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
  auto* button = static_cast<QPushButton*>(watched);
  if (!RepeatsAHeldKey(key) && button->isEnabled()) button->animateClick();
  return true;
}

// The display server repeats a held key as a release and a press with one timestamp. Qt marks the
// pair as a repeat only when the press has arrived by the time it looks at the release, which it
// often has not; so a release with a timestamp waits a moment here for a press with the same one,
// and only a release that no such press follows reaches the handler.
void QtForm::KeyEvent(const QKeyEvent& key) {
  const int code = KeyCode(key.key());
  const int shift = ShiftState(key.modifiers());
  if (key.type() == QEvent::KeyPress) {
    const bool pairsWithRelease = heldRelease_ && heldRelease_->code == code &&
                                  heldRelease_->timestamp == key.timestamp();
    if (pairsWithRelease) {
      releaseTimer_.stop();
      heldRelease_.reset();
    } else {
      DeliverHeldRelease();
    }
    // A second half that came too late, or one whose release went to another control (the key
    // was held on a button that started a trace, and the trace gave the box the focus): it arms
    // nothing.
    if (events_) {
      events_->Text1_KeyDown(code, shift, pairsWithRelease || RepeatsAHeldKey(key));
    }
    return;
  }
  if (key.isAutoRepeat()) return;
  DeliverHeldRelease();
  if (key.timestamp() == 0) {  // made up by a program rather than typed: nothing to wait for
    if (events_) events_->Text1_KeyUp(code, shift);
    return;
  }
  heldRelease_ = HeldRelease{code, shift, key.timestamp()};
  releaseTimer_.start();
}

void QtForm::DeliverHeldRelease() {
  releaseTimer_.stop();
  if (!heldRelease_) return;
  const HeldRelease release = *heldRelease_;
  heldRelease_.reset();
  if (events_) events_->Text1_KeyUp(release.code, release.shift);
}

void QtForm::WindowDestroyed() {
  // As a close: refused while a trace runs, whose runner then ends the program; otherwise the
  // window closes and the program ends with it.
  close();
}

}  // namespace toolkit::qt
