// The window toolkit operations that the handlers, the runner and the hop list builder use.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/route.h"
#include "platform/process.h"
#include "text/text.h"

namespace toolkit {

enum class Control { Form1, Label1, Label2, Text1, Command1, Command2, List1, Image1 };
inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Control::Image1) + 1;

// What a toolkit holds for each control (its widget, its window handle, its text), indexed by the
// control: the one way a toolkit reaches its controls.
template <typename T>
class ControlTable {
 public:
  T& operator[](Control control) { return items_[static_cast<std::size_t>(control)]; }
  const T& operator[](Control control) const { return items_[static_cast<std::size_t>(control)]; }

 private:
  std::array<T, kControlCount> items_{};
};

// The kinds of file that "Save route as..." writes.
enum class RouteFileType { Csv, Json };

// Where the user chose to save the route, and as what.
struct RouteFileChoice {
  text::Text path;
  RouteFileType type = RouteFileType::Csv;
};

// The texts of the list's context menu and of the save dialog's file types.
inline constexpr text::TextView kMenuCopyCaption = u"&Copy";
inline constexpr text::TextView kMenuSaveRouteCaption = u"&Save route as...";
inline constexpr text::TextView kMenuOpenTraceCaption = u"&Open trace...";
inline constexpr text::TextView kMenuPasteTraceCaption = u"&Paste trace";
inline constexpr text::TextView kMenuChooseTraceCaption = u"C&hoose trace...";
inline constexpr text::TextView kMenuPreviousTraceCaption = u"P&revious trace";
inline constexpr text::TextView kMenuNextTraceCaption = u"&Next trace";
inline constexpr text::TextView kChooseTraceTitle = u"Choose trace";
inline constexpr text::TextView kOpenTraceTitle = u"Open trace";
inline constexpr text::TextView kTraceFileTypeName = u"Traces (*.json *.txt *.log)";
inline constexpr text::TextView kCsvFileTypeName = u"CSV files (*.csv)";
inline constexpr text::TextView kJsonFileTypeName = u"JSON files (*.json)";

// The type a file name asks for by its extension (".csv", ".json", in any case); else chosen.
inline RouteFileType RouteFileTypeOf(text::TextView path, RouteFileType chosen) {
  auto endsWith = [&](text::TextView suffix) {
    if (path.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      char16_t c = path[path.size() - suffix.size() + i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != suffix[i]) return false;
    }
    return true;
  };
  if (endsWith(u".json")) return RouteFileType::Json;
  if (endsWith(u".csv")) return RouteFileType::Csv;
  return chosen;
}

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Processes every pending window event, running each handler to its end re-entrantly, and
  // repaints what changed; then returns.
  virtual void Yield() = 0;

  // The same handling of pending events between two slices of a wait, so that the window answers
  // while the runner waits for output or sleeps. Not one of the yields of a trace.
  virtual void HandleEvents() = 0;

  // Waits up to milliseconds for the window's events, handling them as HandleEvents does, and
  // returns as soon as some were handled or the time is up. The runner's pause rests here rather
  // than in a blind sleep, so the window answers at once and the thread wakes only for a reason.
  virtual void WaitForEvents(std::uint32_t milliseconds) = 0;

  // Waits up to milliseconds for output on readEnd or for the window's events, handling these as
  // HandleEvents does; true once a read of readEnd would not block. It may return early, having
  // handled events or not, so the caller waits in a loop. A toolkit that can wait for both at
  // once sleeps until one of them comes; this one looks at the pipe in slices, between which the
  // window's events are handled.
  virtual bool WaitForEventsOrOutput(platform::Handle readEnd, std::uint32_t milliseconds) {
    constexpr std::uint32_t kSliceMilliseconds = 50;
    if (platform::WaitForOutput(readEnd, std::min(milliseconds, kSliceMilliseconds))) return true;
    HandleEvents();
    return false;
  }

  // The hop list, List1; indexes from 0.
  virtual void ListClear() = 0;
  virtual int ListCount() = 0;
  virtual void ListAppend(const text::Text& entry) = 0;
  virtual text::Text ListEntry(int i) = 0;
  // Sets entry i: replaces it when i is below the count, else appends it. The one place that
  // decides: a hop number that skips some (hop 5 after hop 3) points past the end, and its entry
  // is appended as the next one.
  void ListSet(int i, const text::Text& entry) {
    if (i >= ListCount()) {
      ListAppend(entry);
    } else {
      ListReplace(i, entry);
    }
  }
  // Replaces entry i, for i below the count; does nothing for any other i.
  virtual void ListReplace(int i, const text::Text& entry) = 0;
  // The tooltip of entry i, for i below the count, until the entry is replaced or the list
  // cleared; an entry given no tip of its own shows its whole text. A toolkit with no pointer
  // (the terminal) has nothing to show it on.
  virtual void ListSetTip(int i, const text::Text& tip) = 0;

  // Modal, OK only, no icon, captioned with the application's title.
  virtual void MessageBox(const text::Text& message) = 0;

  // Ends the process at once; no further handler runs.
  [[noreturn]] virtual void EndProgram() = 0;

  // Control settings.
  virtual text::Text Caption(Control control) = 0;
  virtual void SetCaption(Control control, const text::Text& caption) = 0;
  virtual void SetEnabled(Control control, bool enabled) = 0;
  virtual text::Text Text(Control control) = 0;
  virtual void SetText(Control control, const text::Text& value) = 0;
  virtual void SetSelection(Control control, int start, int length) = 0;
  virtual void SetFocus(Control control) = 0;
  virtual void ShowIconInImage() = 0;  // Image1 takes the window's icon
  virtual void ShowWindow() = 0;

  // The route changed: a hop was added or rewritten, or a new trace began. A window that shows
  // the route (the map) redraws; the others ignore it.
  virtual void RouteChanged(const model::Route& route) { (void)route; }

  // The system's usual dialog for saving a file, offering CSV and JSON; none when the user
  // cancelled it. Modal: it returns once the dialog is closed.
  virtual std::optional<RouteFileChoice> AskRouteFileName() = 0;

  // The system's usual dialog for opening a file, for a trace; none when the user cancelled it.
  // Modal, as AskRouteFileName. A toolkit with no dialogs (the terminal, which reads traces with
  // --read, and the readers' own list) answers none, as to the chooser and the clipboard below.
  virtual std::optional<text::Text> AskTraceFileName() { return std::nullopt; }

  // The traces read from a file or the clipboard, of which the list shows number shown (from 0);
  // a count of 0 once the list shows a trace of its own. With two or more the window offers to
  // choose one and to step to the one before or after; the others ignore it.
  virtual void ReadTracesChanged(int count, int shown) {
    (void)count;
    (void)shown;
  }

  // A modal list of the choices, the one numbered shown selected; the number the user chose, or
  // none when the user cancelled it.
  virtual std::optional<int> AskTraceChoice(const std::vector<text::Text>& choices, int shown) {
    (void)choices;
    (void)shown;
    return std::nullopt;
  }

  // The plain-text clipboard; ClipboardText is empty when it holds no text.
  virtual void ClipboardClear() = 0;
  virtual void ClipboardSetText(const text::Text& value) = 0;
  virtual text::Text ClipboardText() { return {}; }
};

}  // namespace toolkit
