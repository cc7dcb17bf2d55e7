// The route statistics window on Win32: the report-view list filled from the table, the window's
// layout, its commands, and the rounds taken over from the watch's thread.
#include "toolkit/windows/win32_stats_window.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "platform/files.h"
#include "toolkit/form1_layout.h"
#include "toolkit/windows/control_ids.h"
#include "toolkit/windows/object_window_proc.h"
#include "toolkit/windows/win32_dialogs.h"

namespace toolkit::windows {
namespace {

// Posted by the watch's thread: a round waits in the mailbox.
constexpr UINT kRoundMessage = WM_APP + 1;
// The layout in dialog-like units of the message font's height.
constexpr int kMargin = 8;
// Lengths at 96 dots per inch, which Layout scales with MulDiv: at 144 dpi the margin becomes 12
// pixels and a button 144.
constexpr int kButtonWidth = 96;

// Borrows the text's own buffer, as wchar_t is 16 bits wide on Windows; the pointer is good only
// while the text lives unchanged.
const wchar_t* Wide(const text::Text& value) {
  return reinterpret_cast<const wchar_t*>(value.c_str());
}

// Copies, because a view need not end in a null character as the Win32 calls expect.
std::wstring WideOf(text::TextView value) { return std::wstring(value.begin(), value.end()); }

// Create and Layout both measure with this, so the first size and the later placing agree. Without
// a screen context, or with a senseless answer, it falls back to 96, at which nothing is scaled.
int DisplayDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The row must exist already: LVM_SETITEMTEXTW changes a cell and adds none. The cast only
// satisfies the struct's non-const field; the list copies the text.
void SetCell(HWND list, int row, int column, const text::Text& value) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(Wide(value));
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

Win32StatsWindow::Win32StatsWindow(HINSTANCE__* instance, RouteWatcher& watcher)
    : instance_(instance), view_(watcher) {}

// The watch is stopped while the window still stands, so its last round can be taken. The font
// goes last, as the controls use it without owning it.
Win32StatsWindow::~Win32StatsWindow() {
  StopWatch();
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
}

// Leaves window_ null on failure, which Watch checks, so a later Watch tries again. The window
// stays hidden here; Watch shows it.
void Win32StatsWindow::Create(HWND next) {
  INITCOMMONCONTROLSEX common{};
  common.dwSize = sizeof(common);
  common.dwICC = ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&common);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ObjectWindowProc<Win32StatsWindow>;
  windowClass.hInstance = instance_;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kIconResourceId));
  // A class background given as a system colour must be the colour's index plus one.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kStatsClassName;
  // The result is not needed: if an earlier attempt registered the class, this call fails and that
  // registration serves.
  RegisterClassExW(&windowClass);

  const int dpi = DisplayDpi();
  int listWidth = 0;
  for (const StatsColumnLayout& column : kStatsColumns) {
    listWidth += MulDiv(column.widthTwips, dpi, kTwipsPerInch);
  }
  // Every column in view at first, and room for a route of some twenty hops.
  RECT frame{0, 0, listWidth + MulDiv(2 * kMargin + 24, dpi, 96), MulDiv(520, dpi, 96)};
  // Turns the wanted client area into the outer size. Left and top can become negative, hence the
  // subtractions below. The styles must match those given to CreateWindowExW.
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  RECT beside{}, work{};
  if (next != nullptr && GetWindowRect(next, &beside) &&
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    // To the right of the neighbour, pulled back to stay in the work area. With a work area of 0
    // to 1920, a width of 900 and a neighbour ending at 1200, min(1208, 1020) gives 1020,
    // overlapping it. The outer max lets the left edge win when the window is wider than the work
    // area.
    x = std::max<int>(work.left, std::min<int>(beside.right + MulDiv(8, dpi, 96), work.right - width));
    y = std::max<int>(work.top, std::min<int>(beside.top, work.bottom - height));
  }
  const std::wstring caption = WideOf(kStatsWindowCaption);
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kStatsClassName, caption.c_str(),
                            WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr, instance_,
                            this);
  if (window_ == nullptr) return;

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  // If the metrics cannot be read, font_ stays null and the controls keep their default font.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  // Position and size are placeholders until Layout runs. For a child window the menu argument
  // carries the control's id, which WM_COMMAND later reports.
  auto child = [&](const wchar_t* kind, const std::wstring& text, DWORD style, DWORD exStyle,
                   int id) {
    HWND control = CreateWindowExW(exStyle, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0,
                                   0, 10, 10, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                                   nullptr);
    if (control != nullptr && font_ != nullptr) {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    }
    return control;
  };
  status_ = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, kStatsStatusId);
  list_ = child(WC_LISTVIEWW, L"",
                WS_TABSTOP | WS_GROUP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                WS_EX_CLIENTEDGE, kStatsListId);
  pause_ = child(L"BUTTON", WideOf(kPauseCaption), WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0,
                 kStatsPauseId);
  copy_ = child(L"BUTTON", WideOf(kStatsCopyCaption), WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0,
                kStatsCopyId);
  save_ = child(L"BUTTON", WideOf(kStatsSaveCaption), WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0,
                kStatsSaveId);
  // Drawn off screen and put up whole: a round's update does not flicker.
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP);
  for (std::size_t i = 0; i < kStatsColumnCount; ++i) {
    const StatsColumnLayout& layout = kStatsColumns[i];
    std::wstring title = WideOf(layout.title);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    // The first column of a report view is always left-aligned; the others as described.
    column.fmt = layout.alignment == CellAlignment::Right ? LVCFMT_RIGHT : LVCFMT_LEFT;
    column.cx = MulDiv(layout.widthTwips, dpi, kTwipsPerInch);
    column.pszText = title.data();
    column.iSubItem = static_cast<int>(i);
    SendMessageW(list_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  // Needed here because a WM_SIZE sent while the window was being created found list_ still null
  // and placed nothing.
  Layout();
}

// The status line on top, the buttons at the bottom, the list in what remains. At 96 dpi and a
// client height of 600, the list starts at 32, the buttons at 566, and the list is 526 high. In a
// very low window the buttons stop at the list's top and the list's height is held at 0.
void Win32StatsWindow::Layout() {
  RECT client{};
  GetClientRect(window_, &client);
  const int dpi = DisplayDpi();
  const int margin = MulDiv(kMargin, dpi, 96);
  const int line = MulDiv(20, dpi, 96);
  const int button = MulDiv(26, dpi, 96);
  const int buttonWidth = MulDiv(kButtonWidth, dpi, 96);
  const int width = std::max(0, static_cast<int>(client.right) - 2 * margin);
  MoveWindow(status_, margin, margin, width, line, TRUE);
  const int listTop = margin + line + margin / 2;
  const int buttonsTop = std::max(listTop, static_cast<int>(client.bottom) - margin - button);
  MoveWindow(list_, margin, listTop, width, std::max(0, buttonsTop - margin - listTop), TRUE);
  int x = margin;
  for (HWND control : {pause_, copy_, save_}) {
    MoveWindow(control, x, buttonsTop, buttonWidth, button, TRUE);
    x += buttonWidth + margin;
  }
}

// The neighbour matters only when the window is first made; later calls leave it where the user
// put it. The callback touches nothing but the mailbox and a captured handle, so the controls are
// changed on the window's thread alone.
void Win32StatsWindow::Watch(const text::Text& host, HWND next) {
  if (window_ == nullptr) Create(next);
  if (window_ == nullptr) return;
  // The last round of the watch before is left out, as any round of it would be.
  view_.Start(host, [this, window = window_](WatchRound round, unsigned generation) {
    {
      const std::lock_guard<std::mutex> hold(mailboxLock_);
      // Replaces a round not yet taken, so only the newest waits. Two rounds may thus post two
      // messages, the second of which finds the mailbox empty.
      mailbox_.emplace(std::move(round), generation);
    }
    PostMessageW(window, kRoundMessage, 0, 0);
  });
  // Replaces the rows of the watch before at once, without waiting for a first round.
  ShowTable(view_.Round().table);
  ShowState();
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  SetFocus(list_);
}

// Takes the last round directly instead of waiting for its posted message, which then finds the
// mailbox empty and does nothing.
void Win32StatsWindow::StopWatch() {
  view_.Stop();
  // The last round, which the watch handed over as it ended.
  if (window_ != nullptr) TakeRound();
  ShowState();
}

// For the message loop: true means the message was consumed and must not be dispatched again.
// GA_ROOT leads from a focused control to its top-level window. IsDialogMessageW supplies Tab
// movement and turns Esc into the IDCANCEL command that Message handles.
bool Win32StatsWindow::Navigate(MSG& message) {
  if (window_ == nullptr || GetAncestor(message.hwnd, GA_ROOT) != window_) return false;
  return IsDialogMessageW(window_, &message) != FALSE;
}

// The round is swapped out under the lock and shown after it is released, so drawing does not hold
// up the watch's thread. When the view refuses the round, the display stays as it was.
void Win32StatsWindow::TakeRound() {
  std::optional<std::pair<WatchRound, unsigned>> taken;
  {
    const std::lock_guard<std::mutex> hold(mailboxLock_);
    taken.swap(mailbox_);
  }
  if (!taken || !view_.Take(std::move(taken->first), taken->second)) return;
  ShowTable(view_.Round().table);
  ShowState();
}

// Brings the list from shown_ to the new table, with redrawing off meanwhile.
void Win32StatsWindow::ShowTable(const StatsTable& table) {
  const int before = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
  const int after = static_cast<int>(table.rows.size());
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  for (int i = after; i < before; ++i) {
    // The index stays the same because the rows below move up: from 5 rows to 3, row 3 is deleted
    // twice.
    SendMessageW(list_, LVM_DELETEITEM, static_cast<WPARAM>(after), 0);
  }
  for (int i = 0; i < after; ++i) {
    const StatsRow& row = table.rows[static_cast<std::size_t>(i)];
    // Only the cells that changed: a round leaves most of them as they were.
    const StatsRow* shown = i < before && static_cast<std::size_t>(i) < shown_.rows.size()
                                ? &shown_.rows[static_cast<std::size_t>(i)]
                                : nullptr;
    if (i >= before) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = const_cast<wchar_t*>(Wide(row.cells[0]));
      SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    for (std::size_t column = 0; column < kStatsColumnCount; ++column) {
      if (shown != nullptr && shown->cells[column] == row.cells[column]) continue;
      // Inserting the row has already set its first cell; the others can only be set once the row
      // exists.
      if (i >= before && column == 0) continue;
      SetCell(list_, i, static_cast<int>(column), row.cells[column]);
    }
  }
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  // Switching redraw back on does not itself repaint what changed meanwhile.
  InvalidateRect(list_, nullptr, FALSE);
  // Kept in step with the list: the next call compares against it, and RowTip reads it.
  shown_ = table;
}

// Pausing needs a running watch, while copying and saving need only a host.
void Win32StatsWindow::ShowState() {
  if (window_ == nullptr) return;
  SetWindowTextW(status_, Wide(view_.Status()));
  const std::wstring pause = WideOf(view_.PauseCaption());
  SetWindowTextW(pause_, pause.c_str());
  EnableWindow(pause_, view_.Watching() ? TRUE : FALSE);
  EnableWindow(copy_, view_.HasHost() ? TRUE : FALSE);
  EnableWindow(save_, view_.HasHost() ? TRUE : FALSE);
}

void Win32StatsWindow::TogglePause() {
  view_.TogglePause();
  ShowState();
}

void Win32StatsWindow::Copy() { SetClipboard(window_, view_.TableText()); }

void Win32StatsWindow::SaveAs() {
  const std::optional<RouteFileChoice> choice =
      AskRouteFile(window_, L"Save statistics as", L"statistics");
  // No choice or an empty path ends the save silently; only a failed write is reported.
  if (!choice || choice->path.empty()) return;
  if (!platform::WriteWholeFile(choice->path, view_.Document(choice->type))) {
    const text::Text message = u"The statistics could not be saved as " + choice->path + u".";
    const std::wstring caption = WideOf(kStatsWindowCaption);
    MessageBoxW(window_, Wide(message), caption.c_str(), MB_OK);
  }
}

// The doubt comes first, then the other addresses on a line of their own, such as "Also answered:
// a, b". A row out of range or with neither gives an empty text, for which Message leaves the tip
// alone.
std::wstring Win32StatsWindow::RowTip(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= shown_.rows.size()) return {};
  const StatsRow& shown = shown_.rows[static_cast<std::size_t>(row)];
  std::wstring tip = WideOf(shown.doubt);
  if (!shown.otherAddresses.empty()) {
    if (!tip.empty()) tip += L"\r\n";
    tip += L"Also answered: ";
    for (std::size_t i = 0; i < shown.otherAddresses.size(); ++i) {
      if (i > 0) tip += L", ";
      tip += WideOf(shown.otherAddresses[i]);
    }
  }
  return tip;
}

long long Win32StatsWindow::Message(unsigned message, unsigned long long wParam,
                                    long long lParam) {
  switch (message) {
    case kRoundMessage:
      TakeRound();
      return 0;
    case WM_SIZE:
      if (list_ != nullptr) Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      // These limits are for the outer window, frame included: 540 by 300 pixels at 144 dpi.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize.x = MulDiv(360, DisplayDpi(), 96);
      limits->ptMinTrackSize.y = MulDiv(200, DisplayDpi(), 96);
      return 0;
    }
    case WM_COMMAND:
      // A control's notification carries its handle in lParam; commands without one skip to the
      // IDCANCEL test below.
      if (HIWORD(wParam) == BN_CLICKED && lParam != 0 &&
          IsWindowEnabled(reinterpret_cast<HWND>(lParam))) {
        switch (LOWORD(wParam)) {
          case kStatsPauseId: TogglePause(); return 0;
          case kStatsCopyId: Copy(); return 0;
          case kStatsSaveId: SaveAs(); return 0;
          default: break;
        }
      }
      if (LOWORD(wParam) == IDCANCEL) {
        // Esc takes the same way out as the close button, so the watch is stopped there too.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == list_ && header->code == LVN_GETINFOTIPW) {
        auto* info = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
        const std::wstring tip = RowTip(info->iItem);
        if (!tip.empty() && info->pszText != nullptr && info->cchTextMax > 0) {
          // cchTextMax counts the terminator: a buffer of 256 takes at most 255 characters, and a
          // longer tip is cut.
          const std::size_t room = static_cast<std::size_t>(info->cchTextMax) - 1;
          const std::size_t length = std::min(room, tip.size());
          std::copy_n(tip.c_str(), length, info->pszText);
          info->pszText[length] = L'\0';
        }
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      // Closing the statistics ends their watch and hides them, ready to watch again.
      StopWatch();
      // Returning without DefWindowProcW keeps the window from being destroyed, so window_ stays
      // valid for the next Watch.
      ShowWindow(window_, SW_HIDE);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace toolkit::windows
