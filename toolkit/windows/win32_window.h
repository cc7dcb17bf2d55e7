// Form1 drawn with Win32 controls: the window toolkit operations over one top-level window.
#pragma once

#include <memory>

#include "map/scene.h"
#include <string>
#include <vector>

#include "text/text.h"
#include "toolkit/form_events.h"
#include "toolkit/route_watch.h"
#include "toolkit/toolkit.h"

struct HWND__;
struct HINSTANCE__;
struct HFONT__;
struct HICON__;
struct tagMSG;

namespace toolkit::windows {

class Win32MapWindow;
class Win32StatsWindow;

class Win32Window final : public Toolkit {
 public:
  explicit Win32Window(HINSTANCE__* instance);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Makes Form1 and its controls, hidden and centred on the screen; events receives the five
  // events from then on. False when the window cannot be made.
  bool Create(FormEvents& events);
  // The message loop, until the window has closed; gives the exit code.
  int Run();

  void Yield() override;
  void HandleEvents() override;
  void WaitForEvents(std::uint32_t milliseconds) override;
  void ListClear() override;
  int ListCount() override;
  void ListAppend(const text::Text& entry) override;
  text::Text ListEntry(int i) override;
  void ListReplace(int i, const text::Text& entry) override;
  void ListSetTip(int i, const text::Text& tip) override;
  void MessageBox(const text::Text& message) override;
  [[noreturn]] void EndProgram() override;
  text::Text Caption(Control control) override;
  void SetCaption(Control control, const text::Text& caption) override;
  void SetEnabled(Control control, bool enabled) override;
  text::Text Text(Control control) override;
  void SetText(Control control, const text::Text& value) override;
  void SetSelection(Control control, int start, int length) override;
  void SetFocus(Control control) override;
  void ShowIconInImage() override;
  void ShowWindow() override;
  void ClipboardClear() override;
  void ClipboardSetText(const text::Text& value) override;
  std::optional<RouteFileChoice> AskRouteFileName() override;
  std::optional<text::Text> AskTraceFileName() override;
  void ReadTracesChanged(int count, int shown) override;
  std::optional<int> AskTraceChoice(const std::vector<text::Text>& choices, int shown) override;
  text::Text ClipboardText() override;

  void RouteChanged(const model::Route& route) override;

  // How the route map's scene is built; the map can be opened once it is given.
  void SetSceneBuilder(map::SceneBuilder builder) { sceneBuilder_ = std::move(builder); }
  // Opens the route map's window (Ctrl+M, and "Show route on map" in the list's menu).
  void ShowRouteMap();

  // The program's watch of a route, which outlives the window; the statistics can be opened once
  // it is given.
  void SetRouteWatcher(RouteWatcher* watcher) { watcher_ = watcher; }
  // Opens the statistics window on a watch of the host in the box (Ctrl+R, and "Watch route" in
  // the list's menu); the watch before, if any, ends.
  void ShowRouteStatistics();
  // Ends the statistics' watch, if one runs: its probes and thread are gone once it returns.
  void EndRouteWatch();

  // The window procedures reach the form through these.
  FormEvents* Events() const { return events_; }
  HWND__* Handle(Control control) const;
  void FitLabelToCaption(HWND__* label);
  // What entry i's tooltip shows: its tip, else its whole text; empty for no entry.
  text::Text ListTip(int i);
  // The pointer rests on entry (-1: on none); the tooltip asks for the text of that entry.
  void PointAtEntry(int entry);
  const wchar_t* PointedTip();
  // The list's context menu at a point on the screen (-1, -1: opened from the keyboard).
  void ShowListMenu(int x, int y);

 private:
  // What a message loop does with a message before it is dispatched: a held key's repeat left
  // out, Ctrl+M (the map) and Ctrl+R (the statistics) in Form1, dialog navigation in Form1 and
  // in the statistics window. True when the message was taken.
  bool TakenBeforeDispatch(tagMSG& message);
  // Ctrl+M or Ctrl+R in Form1: its window opened, and the key taken.
  bool Shortcut(const tagMSG& message);
  // No trace runs: a trace read may replace the list.
  bool BetweenTraces();
  // The list's last entry is in view.
  bool ListEndInView() const;
  // Widens the list's horizontal scrolling to an entry wider than every one before it.
  void MeasureEntry(const text::Text& entry);

  HINSTANCE__* instance_;
  FormEvents* events_ = nullptr;
  ControlTable<HWND__*> controls_;
  // The form and the two controls that this window's own code works on most.
  HWND__* form_ = nullptr;
  HWND__* text1_ = nullptr;
  HWND__* list1_ = nullptr;
  HFONT__* font_ = nullptr;
  HFONT__* headingFont_ = nullptr;
  HICON__* icon_ = nullptr;
  bool focusGiven_ = false;
  long widestEntry_ = 0;  // pixels, with the margins beside the text
  map::SceneBuilder sceneBuilder_;
  model::Route route_;
  // The traces read, as ReadTracesChanged last told.
  int readTraces_ = 0;
  int shownTrace_ = -1;
  std::unique_ptr<Win32MapWindow> map_;
  RouteWatcher* watcher_ = nullptr;
  std::unique_ptr<Win32StatsWindow> stats_;
  HWND__* tooltip_ = nullptr;
  std::vector<text::Text> tips_;  // by entry; empty: the entry's own text
  int pointedEntry_ = -1;
  std::wstring pointedTip_;  // the text handed to the tooltip, kept until it asks again
};

}  // namespace toolkit::windows
