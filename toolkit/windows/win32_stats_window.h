// The route statistics in a top-level Win32 window of their own, "Route statistics": a report-view
// list of the watch's last round, updated every round, with Pause/Resume, Copy and Save as.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/route_watch.h"
#include "toolkit/stats_table.h"

struct HWND__;
struct HINSTANCE__;
struct HFONT__;
struct tagMSG;

namespace toolkit::windows {

class Win32StatsWindow {
 public:
  Win32StatsWindow(HINSTANCE__* instance, RouteWatcher& watcher);
  // Ends the watch first: no round reaches a window that is gone.
  ~Win32StatsWindow();
  Win32StatsWindow(const Win32StatsWindow&) = delete;
  Win32StatsWindow& operator=(const Win32StatsWindow&) = delete;

  // Made at the first call, beside the window next (as far as the screen allows); watches host
  // afresh, the list emptied (a host that is empty: says what to do, and starts nothing); shown,
  // raised and given the focus.
  void Watch(const text::Text& host, HWND__* next);
  // Ends the watch, if one runs; the last table stays.
  void StopWatch();
  HWND__* Handle() const { return window_; }
  // Dialog navigation between the window's controls; true when it took the message.
  bool Navigate(tagMSG& message);

  // The window procedure's part.
  long long Message(unsigned message, unsigned long long wParam, long long lParam);

 private:
  void Create(HWND__* next);
  void Layout();
  // On the window's thread: the round the watch left in the mailbox, unless an older watch's.
  void TakeRound();
  void ShowTable(const StatsTable& table);
  void ShowState();
  void TogglePause();
  void Copy();
  void SaveAs();
  // The tooltip of a row: why it is doubted, and who else answered at it.
  std::wstring RowTip(int row) const;

  HINSTANCE__* instance_;
  WatchView view_;
  HWND__* window_ = nullptr;
  HWND__* status_ = nullptr;
  HWND__* list_ = nullptr;
  HWND__* pause_ = nullptr;
  HWND__* copy_ = nullptr;
  HWND__* save_ = nullptr;
  HFONT__* font_ = nullptr;
  // What the list shows, cell by cell.
  StatsTable shown_;
  // The watch's thread leaves its latest round here and posts a message; the window takes it.
  std::mutex mailboxLock_;
  std::optional<std::pair<WatchRound, unsigned>> mailbox_;
};

}  // namespace toolkit::windows
