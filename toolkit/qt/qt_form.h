// Form1's window on Qt 6 Widgets, built from the form's description, and the toolkit operations.
#pragma once

#include <QEventLoop>
#include <QHash>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

#include "map/scene.h"
#include "toolkit/form1_layout.h"
#include "toolkit/form_events.h"
#include "toolkit/qt/x11_destroy_watch.h"
#include "toolkit/route_watch.h"
#include "toolkit/toolkit.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QValidator;

namespace toolkit::qt {

class QtMapWindow;
class QtStatsWindow;

// The program's icon in every size the project draws, compiled into the program.
QIcon ProgramIcon();

// The font that the form's controls take: the family of the toolkit's default font, no larger
// than the size that the layout in twips was drawn for.
QFont FontForTheDesign(QFont font, int logicalDpi);

// toolkit::CentredPosition for Qt's rectangles.
QPoint CentredPosition(const QRect& area, const QSize& size);

// Window-toolkit key code of a Qt key (13 for Return and keypad Enter), 0 for keys nobody reads.
int KeyCode(int qtKey);

class QtForm final : public QWidget, public toolkit::Toolkit {
 public:
  QtForm();
  ~QtForm() override;

  // The sink of the window's five events; Form_Load is the caller's to run.
  void SetEvents(toolkit::FormEvents* events) { events_ = events; }

  // Pixels for a length in twips at this window's logical DPI.
  int Pixels(int twips) const;

  QWidget* Widget(toolkit::Control control) const;

  // How the route map's scene is built; the map can be opened once it is given.
  void SetSceneBuilder(map::SceneBuilder builder) { sceneBuilder_ = std::move(builder); }
  // Opens the route map's window (Ctrl+M, and "Show route on map" in the list's menu).
  void ShowRouteMap();
  // The route map's window, null until it was first opened.
  QtMapWindow* RouteMap() const { return map_.get(); }

  // The program's watch of a route, which outlives the window; the statistics can be opened once
  // it is given.
  void SetRouteWatcher(toolkit::RouteWatcher* watcher) { watcher_ = watcher; }
  // Opens the statistics window on a watch of the host in the box (Ctrl+R, and "Watch route" in
  // the list's menu); the watch before, if any, ends.
  void ShowRouteStatistics();
  // The statistics window, null until it was first opened.
  QtStatsWindow* RouteStatistics() const { return stats_.get(); }

  void Yield() override;
  void HandleEvents() override;
  void WaitForEvents(std::uint32_t milliseconds) override;
  bool WaitForEventsOrOutput(platform::Handle readEnd, std::uint32_t milliseconds) override;
  void ListClear() override;
  int ListCount() override;
  void ListAppend(const text::Text& entry) override;
  text::Text ListEntry(int i) override;
  void ListReplace(int i, const text::Text& entry) override;
  void ListSetTip(int i, const text::Text& tip) override;
  void MessageBox(const text::Text& message) override;
  [[noreturn]] void EndProgram() override;
  text::Text Caption(toolkit::Control control) override;
  void SetCaption(toolkit::Control control, const text::Text& caption) override;
  void SetEnabled(toolkit::Control control, bool enabled) override;
  text::Text Text(toolkit::Control control) override;
  void SetText(toolkit::Control control, const text::Text& value) override;
  void SetSelection(toolkit::Control control, int start, int length) override;
  void SetFocus(toolkit::Control control) override;
  void ShowIconInImage() override;
  void ShowWindow() override;
  void ClipboardClear() override;
  void ClipboardSetText(const text::Text& value) override;
  void RouteChanged(const model::Route& route) override;
  std::optional<toolkit::RouteFileChoice> AskRouteFileName() override;
  std::optional<text::Text> AskTraceFileName() override;
  void ReadTracesChanged(int count, int shown) override;
  std::optional<int> AskTraceChoice(const std::vector<text::Text>& choices, int shown) override;
  text::Text ClipboardText() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeControl(const toolkit::ControlDescription& description);
  QPushButton* Button(toolkit::Control control) const;
  // One of the form's push buttons, Command1 or Command2.
  bool IsCommandButton(const QObject* watched) const;
  void FitToCaption(toolkit::Control control);
  void CentreOnScreen(QSize frame);
  // The window's events handled, then what changed painted, as every yield and wait does.
  void ProcessEvents(QEventLoop::ProcessEventsFlags flags);
  // Something on the screen changed since the last paint at a yield, and painting it.
  void Changed() { changed_ = true; }
  void PaintChanges();
  // Text1's key events, a release held back until it is clear that it ends a key press.
  void KeyEvent(const QKeyEvent& key);
  void DeliverHeldRelease();
  // A press that repeats a key held down: marked so by Qt, or the second half of a release and a
  // press with one timestamp, which Qt often leaves unmarked. Seen anywhere in the application.
  bool RepeatsAHeldKey(const QKeyEvent& press) const;
  // Enter on a focused button presses it, once however long the key is held.
  bool ButtonKeyPress(QObject* watched, const QKeyEvent& key);
  // The list shows its newest entry as an entry is added, unless the user has scrolled away from
  // the end: then the view stays where the user put it.
  void KeepTheEndInView();
  // The list's context menu at a point of its viewport: Copy and Save route as, Open and Paste
  // trace, and with several traces read choosing and stepping.
  void ShowListMenu(const QPoint& at);
  // No trace runs: a trace read may replace the list.
  bool BetweenTraces() const;
  // Another program destroyed the window: the program ends, after any trace has stopped.
  void WindowDestroyed();

  // A release of a key in Text1 that may be the first half of a held key's repeat.
  struct HeldRelease {
    int code;
    int shift;
    quint64 timestamp;
  };

  toolkit::FormEvents* events_ = nullptr;
  toolkit::ControlTable<QWidget*> controls_;
  // The traces read, as ReadTracesChanged last told.
  int readTraces_ = 0;
  int shownTrace_ = -1;
  // The two controls that this window's own code works on most, by their own types.
  QLineEdit* text1_;
  QListWidget* list1_;
  bool shownBefore_ = false;
  int yieldDepth_ = 0;
  bool changed_ = false;
  std::optional<HeldRelease> heldRelease_;
  QTimer releaseTimer_;
  // The timestamp of each key's last release, by Qt key code.
  QHash<int, quint64> releases_;
  // The press whose shortcut is being looked up repeats a held key: its access key acts not.
  bool shortcutRepeats_ = false;
  bool endQueued_ = false;
  QValidator* firstLineOnly_;
  X11DestroyWatch destroyWatch_{*this, [this] { WindowDestroyed(); }};
  map::SceneBuilder sceneBuilder_;
  model::Route route_;
  std::unique_ptr<QtMapWindow> map_;
  toolkit::RouteWatcher* watcher_ = nullptr;
  std::unique_ptr<QtStatsWindow> stats_;
};

}  // namespace toolkit::qt
