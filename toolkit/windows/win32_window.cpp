// Form1 with Win32 controls, built from the form's description in twips at the display's DPI;
// dialog navigation and the yield.
#include "toolkit/windows/win32_window.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit/form1_layout.h"
#include "toolkit/form_texts.h"
#include "toolkit/windows/control_ids.h"
#include "toolkit/windows/win32_dialogs.h"
#include "toolkit/windows/win32_map_window.h"
#include "toolkit/windows/win32_stats_window.h"

// windows.h maps MessageBox to MessageBoxA or MessageBoxW and defines Yield() away (a 16-bit
// relic); both names are toolkit operations here.
#undef MessageBox
#undef Yield

namespace toolkit::windows {
namespace {

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;
// Room beside an entry's text in the list: the list box draws it a little in from each edge.
constexpr int kEntryMargins = 4;

const wchar_t* Wide(const char16_t* value) { return reinterpret_cast<const wchar_t*>(value); }
const wchar_t* Wide(const text::Text& value) { return Wide(value.c_str()); }

// Form1's caption, which also titles the message boxes; copied for the terminating null that a
// string view does not promise.
text::Text FormCaption() { return text::Text(kForm1.caption); }

constexpr int ControlId(Control control) {
  switch (control) {
    case Control::Label1: return kLabel1Id;
    case Control::Text1: return kText1Id;
    case Control::Command1: return kCommand1Id;
    case Control::Command2: return kCommand2Id;
    case Control::List1: return kList1Id;
    case Control::Label2: return kLabel2Id;
    case Control::Image1: return kImage1Id;
    case Control::Form1: break;
  }
  return 0;
}

// The window class and styles of a control of the form's description.
struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD exStyle;
};

ControlClass ClassOf(const ControlDescription& description) {
  // Controls in the tab order are tab stops, each a group of its own, so that the arrow keys do
  // not move the focus between them.
  const DWORD tabStop = description.tabIndex != kNoTabIndex ? WS_TABSTOP | WS_GROUP : 0;
  const DWORD noPrefix = HasAccessKey(description) ? 0 : SS_NOPREFIX;
  const DWORD stretched = (description.settings & kNotStretched) != 0 ? 0 : SS_REALSIZECONTROL;
  switch (description.kind) {
    case ControlKind::Label:
      return {L"STATIC", SS_LEFT | noPrefix, 0};
    case ControlKind::TextBox:
      return {L"EDIT", tabStop | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::PushButton:
      return {L"BUTTON", tabStop | BS_PUSHBUTTON, 0};
    case ControlKind::ListBox:
      // Neither LBS_SORT nor a multiple-selection style: single selection, in insertion order.
      // A horizontal scroll bar too, for entries wider than the list (long locations).
      return {L"LISTBOX", tabStop | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
              WS_EX_CLIENTEDGE};
    case ControlKind::Image:
      // An icon control takes the icon's own size unless told to keep its own.
      return {L"STATIC", SS_ICON | stretched, 0};
  }
  return {L"STATIC", 0, 0};
}

text::Text WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, buffer.data(), length + 1);
  return text::Text(reinterpret_cast<const char16_t*>(buffer.data()),
                    static_cast<std::size_t>(copied > 0 ? copied : 0));
}

int DisplayDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

int ToPixels(int twips, int dpi) { return MulDiv(twips, dpi, kTwipsPerInch); }

int ShiftState() {
  int state = 0;
  if (GetKeyState(VK_SHIFT) < 0) state |= 1;
  if (GetKeyState(VK_CONTROL) < 0) state |= 2;
  if (GetKeyState(VK_MENU) < 0) state |= 4;
  return state;
}

// The family of the desktop's message font, no larger than the size that the layout in twips was
// drawn for: larger, the captions would not fit their places.
LOGFONTW FontForTheDesign(LOGFONTW face, int dpi) {
  const LONG design = MulDiv(static_cast<int>(kDesignPointSize * 10), dpi, 72 * 10);
  if (face.lfHeight == 0 || (face.lfHeight < 0 ? -face.lfHeight : face.lfHeight) > design) {
    face.lfHeight = -design;
    face.lfWidth = 0;
  }
  return face;
}

// A press that repeats a key held down (bit 30: the key was already down) and would press a
// button: an access key, or Enter on a focused button. A held key presses its button once, as a
// held Enter in the host box starts one trace; the host box sees its own repeats and ignores them.
bool RepeatThatWouldPressAButton(const MSG& message, HWND text1) {
  if ((message.lParam & (1L << 30)) == 0) return false;
  if (message.message == WM_SYSCHAR) return true;
  return message.message == WM_KEYDOWN && message.wParam == VK_RETURN && message.hwnd != text1;
}

Win32Window* WindowOf(HWND form) {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(form, GWLP_USERDATA));
}

// The host box: its key presses and releases are Text1's KeyDown and KeyUp events. Enter must
// neither beep (a one-line edit beeps at a carriage return it cannot insert) nor press a default
// button: there is none.
LRESULT CALLBACK Text1Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           UINT_PTR /*id*/, DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32Window*>(data);
  switch (message) {
    case WM_GETDLGCODE: {
      // Dialog navigation would turn an Enter press into IDOK for the form, and the box would
      // never see it: the box takes its own Enter presses.
      const auto* pending = reinterpret_cast<const MSG*>(lParam);
      const LRESULT code = DefSubclassProc(window, message, wParam, lParam);
      if (pending != nullptr && pending->message == WM_KEYDOWN && pending->wParam == VK_RETURN) {
        return code | DLGC_WANTMESSAGE;
      }
      return code;
    }
    case WM_KEYDOWN:
      if (self->Events() != nullptr) {
        // Bit 30: the key was already down, so this is a held key's repeat.
        self->Events()->Text1_KeyDown(static_cast<int>(wParam), ShiftState(),
                                      (lParam & (1L << 30)) != 0);
      }
      break;
    case WM_CHAR:
      if (wParam == L'\r' || wParam == L'\n') return 0;
      break;
    case WM_KEYUP: {
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      if (self->Events() != nullptr) {
        self->Events()->Text1_KeyUp(static_cast<int>(wParam), ShiftState());
      }
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, Text1Proc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// The list: the tooltip follows the entry under the pointer, asking again for its text whenever
// the pointer moves onto another entry.
LRESULT CALLBACK List1Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           UINT_PTR /*id*/, DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32Window*>(data);
  switch (message) {
    case WM_MOUSEMOVE: {
      const LRESULT found = SendMessageW(window, LB_ITEMFROMPOINT, 0, lParam);
      // The high word says the point lies below the last entry.
      const int entry = HIWORD(found) != 0 ? -1 : static_cast<int>(LOWORD(found));
      self->PointAtEntry(entry);
      break;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, List1Proc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(window, message, wParam, lParam);
  }
  Win32Window* self = WindowOf(window);
  FormEvents* events = self != nullptr ? self->Events() : nullptr;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (events == nullptr) break;
      const HWND control = reinterpret_cast<HWND>(lParam);
      // A click only counts from an enabled button: a BM_CLICK sent from outside would
      // otherwise press a disabled one.
      if (code == BN_CLICKED && control != nullptr && IsWindowEnabled(control)) {
        if (id == kCommand1Id) {
          events->Command1_Click();
          return 0;
        }
        if (id == kCommand2Id) {
          events->Command2_Click();
          return 0;
        }
      }
      // Enter reaches the form as IDOK through dialog navigation. There is no default button,
      // so it only presses the button that has the focus, as a space would.
      if (id == IDOK && lParam == 0) {
        const HWND focus = GetFocus();
        if (focus == self->Handle(Control::Command1) || focus == self->Handle(Control::Command2)) {
          SendMessageW(focus, BM_CLICK, 0, 0);
        }
        return 0;
      }
      break;
    }
    case WM_NEXTDLGCTL: {
      // Dialog navigation asks the window to move the focus, as a dialog box would (the access
      // key of Label1 moves it to Text1): wParam names the control, or with lParam 0 the
      // direction from the control that has the focus.
      HWND next = LOWORD(lParam) != 0
                      ? reinterpret_cast<HWND>(wParam)
                      : GetNextDlgTabItem(window, GetFocus(), wParam != 0 ? TRUE : FALSE);
      if (next != nullptr) {
        if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
          SendMessageW(next, EM_SETSEL, 0, -1);
        }
        SetFocus(next);
      }
      return 0;
    }
    case WM_CONTEXTMENU:
      if (self != nullptr && reinterpret_cast<HWND>(wParam) == self->Handle(Control::List1)) {
        self->ShowListMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (self != nullptr && header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        info->lpszText = const_cast<wchar_t*>(self->PointedTip());
        info->hinst = nullptr;
        return 0;
      }
      break;
    }
    case WM_CLOSE: {
      if (events == nullptr) break;
      // A close ends the program, at once or once the trace has stopped: the watch ends now,
      // its probes and thread with it.
      self->EndRouteWatch();
      int cancel = 0;
      events->Form_Unload(cancel);
      if (cancel == 0) DestroyWindow(window);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

Win32Window::Win32Window(HINSTANCE__* instance) : instance_(instance) {}

Win32Window::~Win32Window() {
  if (form_ != nullptr && IsWindow(form_)) DestroyWindow(form_);
  if (font_ != nullptr) DeleteObject(font_);
  if (headingFont_ != nullptr) DeleteObject(headingFont_);
  if (icon_ != nullptr) DestroyIcon(icon_);
}

bool Win32Window::Create(FormEvents& events) {
  INITCOMMONCONTROLSEX common{};
  common.dwSize = sizeof(common);
  common.dwICC = ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&common);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = FormProc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = static_cast<HICON>(LoadImageW(
      instance_, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
      GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(
      instance_, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
      GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kFormClassName;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }

  const int dpi = DisplayDpi();
  RECT frame{0, 0, ToPixels(kForm1.clientWidth, dpi), ToPixels(kForm1.clientHeight, dpi)};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  const ScreenPoint at = CentredPosition(work.left, work.top, work.right - work.left,
                                         work.bottom - work.top, width, height);

  events_ = &events;
  form_ = CreateWindowExW(kFormExStyle, kFormClassName, Wide(FormCaption()), kFormStyle, at.x, at.y,
                          width, height, nullptr, nullptr, instance_, this);
  if (form_ == nullptr) return false;
  controls_[Control::Form1] = form_;
  // Set on the window itself too, so that it shows wherever the window manager asks for it.
  SendMessageW(form_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(windowClass.hIcon));
  SendMessageW(form_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(windowClass.hIconSm));

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  LOGFONTW face{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    face = metrics.lfMessageFont;
  } else {
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(face), &face);
  }
  face = FontForTheDesign(face, dpi);
  font_ = CreateFontIndirectW(&face);
  LOGFONTW heading = face;
  heading.lfHeight = heading.lfHeight * 3 / 2;
  heading.lfWeight = FW_BOLD;
  headingFont_ = CreateFontIndirectW(&heading);

  // Created in tab order: the creation order is the order of dialog navigation.
  for (const ControlDescription& description : kForm1Controls) {
    const ControlClass kind = ClassOf(description);
    const text::Text caption(description.caption);
    const TwipsRect& at = description.place;
    HWND control = CreateWindowExW(
        kind.exStyle, kind.name, Wide(caption), WS_CHILD | WS_VISIBLE | kind.style,
        ToPixels(at.left, dpi), ToPixels(at.top, dpi), ToPixels(at.width, dpi),
        ToPixels(at.height, dpi), form_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(description.control))), instance_,
        nullptr);
    if (control == nullptr) return false;
    controls_[description.control] = control;
    const HFONT font = (description.settings & kHeading) != 0 ? headingFont_ : font_;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    if ((description.settings & kNoLengthLimit) != 0) {
      SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // 0: as long as the system allows
    }
    if ((description.settings & kSizesToCaption) != 0) FitLabelToCaption(control);
  }
  text1_ = Handle(Control::Text1);
  list1_ = Handle(Control::List1);
  SetWindowSubclass(text1_, Text1Proc, 0, reinterpret_cast<DWORD_PTR>(this));

  // One tool for the whole list, whose text is asked for as the pointer rests on an entry.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, form_, nullptr, instance_, nullptr);
  if (tooltip_ != nullptr) {
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = form_;
    tool.uId = reinterpret_cast<UINT_PTR>(list1_);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A width makes the tip break its lines at the line feed before a doubted hop's reason, and
    // wrap an entry wider than the screen's half.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN) / 2);
  }
  SetWindowSubclass(list1_, List1Proc, 0, reinterpret_cast<DWORD_PTR>(this));
  return true;
}

text::Text Win32Window::ListTip(int i) {
  if (i < 0 || i >= ListCount()) return {};
  const std::size_t index = static_cast<std::size_t>(i);
  if (index < tips_.size() && !tips_[index].empty()) return tips_[index];
  return ListEntry(i);
}

void Win32Window::PointAtEntry(int entry) {
  if (entry == pointedEntry_) return;
  pointedEntry_ = entry;
  if (tooltip_ == nullptr) return;
  // Shown for another entry: hidden, to come back with this one's text once the pointer rests.
  SendMessageW(tooltip_, TTM_POP, 0, 0);
}

const wchar_t* Win32Window::PointedTip() {
  pointedTip_.clear();
  const text::Text tip = ListTip(pointedEntry_);
  pointedTip_.assign(tip.begin(), tip.end());
  return pointedTip_.c_str();
}

void Win32Window::ShowListMenu(int x, int y) {
  // From the keyboard (Shift+F10, the menu key) the point is -1, -1: the menu opens at the list.
  if (x == -1 && y == -1) {
    RECT area{};
    GetWindowRect(list1_, &area);
    x = area.left;
    y = area.top;
  }
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  // Offered as Copy is: between traces. During one the list and the route are still changing,
  // and the menu's own message loop would hold up the trace's yields. The traces read are offered
  // whenever no trace runs, before the first one too.
  const UINT state = IsWindowEnabled(Handle(Control::Command2)) ? MF_ENABLED : MF_GRAYED;
  const UINT reading = BetweenTraces() ? MF_ENABLED : MF_GRAYED;
  const text::Text copy(kMenuCopyCaption);
  const text::Text save(kMenuSaveRouteCaption);
  AppendMenuW(menu, MF_STRING | state, kMenuCopyId, Wide(copy));
  AppendMenuW(menu, MF_STRING | state, kMenuSaveRouteId, Wide(save));
  const text::Text open = text::Text(kMenuOpenTraceCaption) + u"\tCtrl+O";
  const text::Text paste = text::Text(kMenuPasteTraceCaption) + u"\tCtrl+V";
  AppendMenuW(menu, MF_STRING | reading, kMenuOpenTraceId, Wide(open));
  AppendMenuW(menu, MF_STRING | reading, kMenuPasteTraceId, Wide(paste));
  if (readTraces_ > 1) {
    const text::Text choose(kMenuChooseTraceCaption);
    const text::Text previous = text::Text(kMenuPreviousTraceCaption) + u"\tCtrl+PgUp";
    const text::Text next = text::Text(kMenuNextTraceCaption) + u"\tCtrl+PgDn";
    AppendMenuW(menu, MF_STRING | reading, kMenuChooseTraceId, Wide(choose));
    AppendMenuW(menu, MF_STRING | (shownTrace_ > 0 ? reading : MF_GRAYED), kMenuPreviousTraceId,
                Wide(previous));
    AppendMenuW(menu, MF_STRING | (shownTrace_ + 1 < readTraces_ ? reading : MF_GRAYED),
                kMenuNextTraceId, Wide(next));
  }
  // The route map at any time, as Ctrl+M opens it: it follows a trace that runs.
  AppendMenuW(menu, MF_STRING | (sceneBuilder_ ? MF_ENABLED : MF_GRAYED), kMenuShowMapId,
              L"Show route on &map\tCtrl+M");
  // A watch at any time too: its rounds run beside a trace and touch nothing of it.
  const text::Text watch = text::Text(kMenuWatchRouteCaption) + u"\tCtrl+R";
  AppendMenuW(menu, MF_STRING | (watcher_ != nullptr ? MF_ENABLED : MF_GRAYED), kMenuWatchRouteId,
              Wide(watch));
  const int chosen = static_cast<int>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, form_, nullptr));
  DestroyMenu(menu);
  if (chosen == kMenuShowMapId) ShowRouteMap();
  if (chosen == kMenuWatchRouteId) ShowRouteStatistics();
  if (events_ == nullptr) return;
  if (chosen == kMenuCopyId) events_->List1_MenuCopy();
  if (chosen == kMenuSaveRouteId) events_->List1_MenuSaveRoute();
  if (chosen == kMenuOpenTraceId) events_->List1_MenuOpenTrace();
  if (chosen == kMenuPasteTraceId) events_->List1_MenuPasteTrace();
  if (chosen == kMenuChooseTraceId) events_->List1_MenuChooseTrace();
  if (chosen == kMenuPreviousTraceId) events_->List1_MenuStepTrace(-1);
  if (chosen == kMenuNextTraceId) events_->List1_MenuStepTrace(+1);
}

std::optional<RouteFileChoice> Win32Window::AskRouteFileName() {
  return AskRouteFile(form_, L"Save route as", L"route");
}

std::optional<text::Text> Win32Window::AskTraceFileName() {
  const text::Text title(kOpenTraceTitle);
  return AskTraceFile(form_, reinterpret_cast<const wchar_t*>(title.c_str()));
}

void Win32Window::ReadTracesChanged(int count, int shown) {
  readTraces_ = count;
  shownTrace_ = shown;
}

namespace {

// The chooser is a dialog made from a template in memory: a list of the choices, OK and Cancel.
struct TraceChooser {
  const std::vector<text::Text>* choices;
  int shown;
  int chosen = -1;
};

// A dialog template's parts lie on WORD boundaries, each item's on a DWORD boundary.
class DialogTemplate {
 public:
  void Dialog(DWORD style, short items, short width, short height, text::TextView title) {
    DLGTEMPLATE head{};
    head.style = style;
    head.cdit = items;
    head.cx = width;
    head.cy = height;
    Append(&head, sizeof head);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard class
    Text(title);
    words_.push_back(8);  // DS_SETFONT's point size, then its face
    Text(u"MS Shell Dlg");
  }
  void Item(DWORD style, short x, short y, short width, short height, WORD id, WORD atom,
            text::TextView caption) {
    if (words_.size() % 2 != 0) words_.push_back(0);
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = width;
    item.cy = height;
    item.id = id;
    Append(&item, sizeof item);
    words_.push_back(0xFFFF);  // a predefined class, by its atom
    words_.push_back(atom);
    Text(caption);
    words_.push_back(0);  // no creation data
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Append(const void* data, std::size_t bytes) {
    const auto* from = static_cast<const WORD*>(data);
    words_.insert(words_.end(), from, from + bytes / sizeof(WORD));
  }
  void Text(text::TextView value) {
    words_.insert(words_.end(), value.begin(), value.end());
    words_.push_back(0);
  }
  std::vector<WORD> words_;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kListBoxAtom = 0x0083;

INT_PTR CALLBACK TraceChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* chooser = reinterpret_cast<TraceChooser*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      chooser = reinterpret_cast<TraceChooser*>(lParam);
      const HWND list = GetDlgItem(dialog, kTraceChoicesId);
      for (const text::Text& choice : *chooser->choices) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(choice)));
      }
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(std::max(chooser->shown, 0)), 0);
      SetFocus(list);
      return FALSE;  // the focus was set here
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const bool doubleClicked = id == kTraceChoicesId && HIWORD(wParam) == LBN_DBLCLK;
      if (id == IDOK || doubleClicked) {
        chooser->chosen = static_cast<int>(
            SendMessageW(GetDlgItem(dialog, kTraceChoicesId), LB_GETCURSEL, 0, 0));
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<int> Win32Window::AskTraceChoice(const std::vector<text::Text>& choices, int shown) {
  DialogTemplate layout;
  layout.Dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER, 3, 320,
                180, kChooseTraceTitle);
  layout.Item(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP,
              7, 7, 306, 146, kTraceChoicesId, kListBoxAtom, u"");
  layout.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 206, 159, 50, 14, IDOK, kButtonAtom, u"OK");
  layout.Item(BS_PUSHBUTTON | WS_TABSTOP, 263, 159, 50, 14, IDCANCEL, kButtonAtom, u"Cancel");
  TraceChooser chooser{&choices, shown};
  const INT_PTR answer = DialogBoxIndirectParamW(instance_, layout.Get(), form_, TraceChooserProc,
                                                 reinterpret_cast<LPARAM>(&chooser));
  if (answer != IDOK || chooser.chosen < 0) return std::nullopt;
  return chooser.chosen;
}

int Win32Window::Run() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (TakenBeforeDispatch(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

void Win32Window::Yield() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The window has closed inside a handler: nothing is left to return to.
    if (message.message == WM_QUIT) ExitProcess(static_cast<UINT>(message.wParam));
    if (TakenBeforeDispatch(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool Win32Window::TakenBeforeDispatch(MSG& message) {
  if (RepeatThatWouldPressAButton(message, text1_)) return true;
  if (Shortcut(message)) return true;
  if (stats_ && stats_->Navigate(message)) return true;
  return form_ != nullptr && IsDialogMessageW(form_, &message);
}

bool Win32Window::Shortcut(const MSG& message) {
  // Ctrl+M anywhere in Form1 opens the route map, Ctrl+R the statistics, before dialog
  // navigation sees the key; Ctrl+O, Ctrl+V on the list (in the host box it pastes text, as
  // ever), Ctrl+PgUp and Ctrl+PgDn bring in and step through traces read.
  if (message.message != WM_KEYDOWN) return false;
  if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return false;
  if (form_ == nullptr || GetAncestor(message.hwnd, GA_ROOT) != form_) return false;
  switch (message.wParam) {
    case 'M':
      ShowRouteMap();
      return true;
    case 'R':
      ShowRouteStatistics();
      return true;
    case 'O':
      if (events_ != nullptr && BetweenTraces()) events_->List1_MenuOpenTrace();
      return true;
    case 'V':
      if (message.hwnd != list1_) return false;
      if (events_ != nullptr && BetweenTraces()) events_->List1_MenuPasteTrace();
      return true;
    case VK_PRIOR:
    case VK_NEXT:
      if (events_ != nullptr && BetweenTraces()) {
        events_->List1_MenuStepTrace(message.wParam == VK_PRIOR ? -1 : +1);
      }
      return true;
    default:
      return false;
  }
}

bool Win32Window::BetweenTraces() { return Caption(Control::Command1) == kTraceCaption; }

void Win32Window::ShowRouteStatistics() {
  if (watcher_ == nullptr) return;
  if (!stats_) stats_ = std::make_unique<Win32StatsWindow>(instance_, *watcher_);
  stats_->Watch(Text(Control::Text1), form_);
}

void Win32Window::EndRouteWatch() {
  if (stats_) stats_->StopWatch();
}

void Win32Window::ShowRouteMap() {
  if (!sceneBuilder_) return;
  if (!map_) {
    map_ = std::make_unique<Win32MapWindow>(instance_, sceneBuilder_);
    map_->SetRoute(route_);
  }
  map_->Open();
}

void Win32Window::RouteChanged(const model::Route& route) {
  route_ = route;
  if (map_) map_->SetRoute(route_);
}

void Win32Window::HandleEvents() { Yield(); }

void Win32Window::WaitForEvents(std::uint32_t milliseconds) {
  // Blocked until a message comes or the time is up, rather than woken by slices of a sleep.
  MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  Yield();
}

void Win32Window::ListClear() {
  SendMessageW(list1_, LB_RESETCONTENT, 0, 0);
  tips_.clear();
  widestEntry_ = 0;
  SendMessageW(list1_, LB_SETHORIZONTALEXTENT, 0, 0);
}

bool Win32Window::ListEndInView() const {
  const LRESULT count = SendMessageW(list1_, LB_GETCOUNT, 0, 0);
  const LRESULT top = SendMessageW(list1_, LB_GETTOPINDEX, 0, 0);
  const LRESULT rowHeight = SendMessageW(list1_, LB_GETITEMHEIGHT, 0, 0);
  RECT client{};
  GetClientRect(list1_, &client);
  if (count == LB_ERR || top == LB_ERR || rowHeight == LB_ERR || rowHeight <= 0) return true;
  const LRESULT rows = (client.bottom - client.top) / rowHeight;
  return top + rows >= count;
}

void Win32Window::MeasureEntry(const text::Text& entry) {
  HDC dc = GetDC(list1_);
  if (dc == nullptr) return;
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list1_, WM_GETFONT, 0, 0)));
  SIZE size{};
  if (GetTextExtentPoint32W(dc, Wide(entry), static_cast<int>(entry.size()), &size) &&
      size.cx + kEntryMargins > widestEntry_) {
    widestEntry_ = size.cx + kEntryMargins;
    SendMessageW(list1_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widestEntry_), 0);
  }
  SelectObject(dc, old);
  ReleaseDC(list1_, dc);
}

int Win32Window::ListCount() {
  const LRESULT count = SendMessageW(list1_, LB_GETCOUNT, 0, 0);
  return count == LB_ERR ? 0 : static_cast<int>(count);
}

// The list shows its newest entry as it is added, unless the user has scrolled away from the end:
// then the view stays where the user put it.
void Win32Window::ListAppend(const text::Text& entry) {
  const bool follow = ListEndInView();
  const LRESULT index = SendMessageW(list1_, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(Wide(entry)));
  MeasureEntry(entry);
  // As far down as the list scrolls: the newest entry at the bottom.
  if (follow && index >= 0) SendMessageW(list1_, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

text::Text Win32Window::ListEntry(int i) {
  const LRESULT length = SendMessageW(list1_, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (length == LB_ERR || length <= 0) return {};
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied = SendMessageW(list1_, LB_GETTEXT, static_cast<WPARAM>(i),
                                      reinterpret_cast<LPARAM>(buffer.data()));
  if (copied == LB_ERR || copied < 0) return {};
  return text::Text(reinterpret_cast<const char16_t*>(buffer.data()),
                    static_cast<std::size_t>(copied));
}

void Win32Window::ListSetTip(int i, const text::Text& tip) {
  if (i < 0 || i >= ListCount()) return;
  const std::size_t index = static_cast<std::size_t>(i);
  if (tips_.size() <= index) tips_.resize(index + 1);
  tips_[index] = tip;
}

void Win32Window::ListReplace(int i, const text::Text& entry) {
  if (i < 0 || i >= ListCount()) return;
  const LRESULT selected = SendMessageW(list1_, LB_GETCURSEL, 0, 0);
  // Deleting the last entry would scroll the list; the view stays where it was.
  const LRESULT top = SendMessageW(list1_, LB_GETTOPINDEX, 0, 0);
  SendMessageW(list1_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list1_, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
  // The entry's own tip goes with it: its new text shows until the builder sets one.
  if (static_cast<std::size_t>(i) < tips_.size()) tips_[static_cast<std::size_t>(i)].clear();
  SendMessageW(list1_, LB_INSERTSTRING, static_cast<WPARAM>(i),
               reinterpret_cast<LPARAM>(Wide(entry)));
  if (selected == i) SendMessageW(list1_, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  if (top != LB_ERR) SendMessageW(list1_, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  MeasureEntry(entry);
  SendMessageW(list1_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list1_, nullptr, TRUE);
}

void Win32Window::MessageBox(const text::Text& message) {
  MessageBoxW(form_, Wide(message), Wide(FormCaption()), MB_OK);
}

void Win32Window::EndProgram() { ExitProcess(0); }

HWND__* Win32Window::Handle(Control control) const { return controls_[control]; }

text::Text Win32Window::Caption(Control control) { return WindowText(Handle(control)); }

void Win32Window::SetCaption(Control control, const text::Text& caption) {
  HWND window = Handle(control);
  SetWindowTextW(window, Wide(caption));
  const ControlDescription* description = FindControl(control);
  if (description != nullptr && (description->settings & kSizesToCaption) != 0) {
    FitLabelToCaption(window);
  }
}

// Label1 sizes itself to its caption, growing to the right and downwards from where it stands.
void Win32Window::FitLabelToCaption(HWND__* label) {
  HDC dc = GetDC(label);
  if (dc == nullptr) return;
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(
                                           SendMessageW(label, WM_GETFONT, 0, 0)));
  const std::wstring caption = [&] {
    const text::Text value = WindowText(label);
    return std::wstring(reinterpret_cast<const wchar_t*>(value.data()), value.size());
  }();
  RECT size{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &size,
            DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  SetWindowPos(label, nullptr, 0, 0, size.right - size.left, size.bottom - size.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(form_, nullptr, TRUE);
}

void Win32Window::SetEnabled(Control control, bool enabled) {
  EnableWindow(Handle(control), enabled ? TRUE : FALSE);
}

text::Text Win32Window::Text(Control control) { return WindowText(Handle(control)); }

void Win32Window::SetText(Control control, const text::Text& value) {
  SetWindowTextW(Handle(control), Wide(value));
}

void Win32Window::SetSelection(Control control, int start, int length) {
  SendMessageW(Handle(control), EM_SETSEL, static_cast<WPARAM>(start),
               static_cast<LPARAM>(start + length));
}

void Win32Window::SetFocus(Control control) { ::SetFocus(Handle(control)); }

void Win32Window::ShowIconInImage() {
  if (icon_ == nullptr) {
    // The picture's own size, not stretched to the control: 32 pixels at 96 dots per inch, and
    // at a higher density the icon drawn for as many of the screen's pixels.
    const int size = MulDiv(32, DisplayDpi(), 96);
    icon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResourceId),
                                          IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  }
  if (icon_ != nullptr) {
    SendMessageW(Handle(Control::Image1), STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
  }
}

void Win32Window::ShowWindow() {
  ::ShowWindow(form_, SW_SHOW);
  SetForegroundWindow(form_);
  UpdateWindow(form_);
  // The first control in the tab order that can take the focus has it when the window appears.
  if (!focusGiven_) {
    focusGiven_ = true;
    ::SetFocus(text1_);
  }
}

void Win32Window::ClipboardClear() { SetClipboard(form_, {}, true); }

text::Text Win32Window::ClipboardText() { return windows::ClipboardText(form_); }

void Win32Window::ClipboardSetText(const text::Text& value) { SetClipboard(form_, value); }

}  // namespace toolkit::windows
