// The Windows program driven from outside, as a user would: its window under wine and Xvfb, reached
// by messages from this second program.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "route_map/scene_builder.h"
#include "tests/support/database_image.h"
#include "tests/support/map_routes.h"
#include "tests/win32/running_tracerts.h"
#include "toolkit/entry_look.h"
#include "toolkit/windows/control_ids.h"
#include "trace/route_csv.h"
#include "trace/tracert_languages.h"
#include "toolkit/windows/win32_map_window.h"

namespace {

namespace fs = std::filesystem;
namespace ids = toolkit::windows;
using namespace std::chrono_literals;

constexpr auto kStartTimeout = 20s;
constexpr auto kTraceTimeout = 15s;
constexpr UINT kSendTimeoutMs = 10000;

fs::path OwnDirectory() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return fs::path(std::wstring(buffer, length)).parent_path();
}

fs::path ProgramPath() {
  return fs::weakly_canonical(OwnDirectory() / PROGRAM_FROM_TESTS / "tracert-location.exe");
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(30ms);
  }
  return true;
}

// Text of another process's window; the program answers only when it yields, hence the timeout.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &length)) {
    return L"<no answer>";
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_NORMAL, kSendTimeoutMs, &copied);
  text.resize(copied <= length ? copied : 0);
  return text;
}

// The caption of a button or label as the system keeps it: read without a message, so it can be
// read while the program sleeps between two reads of the trace.
std::wstring CaptionOf(HWND window) {
  wchar_t buffer[256] = {};
  const int length = GetWindowTextW(window, buffer, 256);
  return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string Narrow(const std::wstring& value) {
  std::string out;
  for (wchar_t c : value) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

std::wstring ClipboardText() {
  std::wstring text = L"<no clipboard>";
  for (int attempt = 0; attempt < 50 && !OpenClipboard(nullptr); ++attempt) Sleep(20);
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data)); chars != nullptr) {
      text = chars;
      GlobalUnlock(data);
    }
  } else {
    text = L"<no text>";
  }
  CloseClipboard();
  return text;
}

void SetClipboardText(const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

// The first visible child of a class, or null.
HWND ChildOf(HWND parent, const wchar_t* className) {
  struct Found {
    const wchar_t* className;
    HWND child = nullptr;
  } found{className};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto& wanted = *reinterpret_cast<Found*>(data);
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        if (wcscmp(name, wanted.className) != 0 || !IsWindowVisible(child)) return TRUE;
        wanted.child = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.child;
}

using windows_tests::RunningTracertsOf;

// The runs of the stand-in tracert.exe, which adds a line to this log for each trace started.
class TraceLog {
 public:
  explicit TraceLog(const char* name) : path_(OwnDirectory() / (std::string(name) + ".runs")) {
    std::error_code ignored;
    fs::remove(path_, ignored);
    SetEnvironmentVariableW(L"FAKE_TRACERT_LOG", path_.c_str());
  }
  ~TraceLog() {
    SetEnvironmentVariableW(L"FAKE_TRACERT_LOG", nullptr);
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  int Runs() const {
    std::ifstream in(path_);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

 private:
  fs::path path_;
};

// One run of the program: started with arguments, its window found once it is visible.
class Program {
 public:
  explicit Program(const std::wstring& arguments, const fs::path& program = ProgramPath(),
                   const fs::path& currentDirectory = {}) {
    std::wstring line = L"\"" + program.wstring() + L"\"";
    if (!arguments.empty()) line += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // Wine now and then refuses a start with an internal error (1359) while the previous run
    // winds down; a second attempt a moment later succeeds.
    DWORD error = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &startup,
                         &info)) {
        error = 0;
        break;
      }
      error = GetLastError();
      if (error != ERROR_INTERNAL_ERROR) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (error != 0) {
      ADD_FAILURE() << "cannot start " << program.string() << ": " << error;
      return;
    }
    process_ = info.hProcess;
    thread_ = info.hThread;
    pid_ = info.dwProcessId;
    form_ = WaitForWindowOf(ids::kFormClassName, nullptr, kStartTimeout);
    // The load handler disables Copy just before it fills the host box and, with arguments,
    // starts the trace; only then are the controls the program's to answer for.
    if (form_ != nullptr) WaitUntil([this] { return !Enabled(ids::kCommand2Id); }, kStartTimeout);
  }
  ~Program() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
    CloseHandle(thread_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // A visible top-level window of this process with the class (and caption, when given).
  HWND FindWindowOf(const wchar_t* className, const wchar_t* caption) const {
    return windows_tests::WindowOfProcess(pid_, className, [caption](HWND window) {
      return IsWindowVisible(window) && (caption == nullptr || TextOf(window) == caption);
    });
  }
  // The window FindWindowOf finds once it is there; null when none came within the timeout.
  HWND WaitForWindowOf(const wchar_t* className, const wchar_t* caption,
                       std::chrono::milliseconds timeout) const {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindWindowOf(className, caption)) != nullptr; }, timeout);
    return found;
  }
  // The list's menu as Shift+F10 opens it (no point, the menu at the list), once it is up.
  HWND OpenListMenu(std::chrono::milliseconds timeout) const {
    PostMessageW(form_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Control(ids::kList1Id)),
                 MAKELPARAM(0xffff, 0xffff));
    return WaitForWindowOf(L"#32768", nullptr, timeout);
  }

  HWND form() const { return form_; }
  HANDLE process() const { return process_; }
  // The thread of the window, which can be held still while messages are posted to it.
  HANDLE thread() const { return thread_; }
  DWORD pid() const { return pid_; }
  HWND Control(int id) const { return GetDlgItem(form_, id); }
  std::wstring Text(int id) const { return TextOf(Control(id)); }
  std::wstring Caption(int id) const { return CaptionOf(Control(id)); }
  bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
  HWND Focus() const {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(form_, nullptr), &thread)) return nullptr;
    return thread.hwndFocus;
  }

  // One question only: the program answers between the slices of its waits.
  std::size_t Count() const {
    DWORD_PTR count = 0;
    SendMessageTimeoutW(Control(ids::kList1Id), LB_GETCOUNT, 0, 0, SMTO_NORMAL, kSendTimeoutMs,
                        &count);
    return count;
  }

  std::vector<std::wstring> List() const {
    const HWND list = Control(ids::kList1Id);
    DWORD_PTR count = 0;
    SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &count);
    std::vector<std::wstring> entries;
    for (DWORD_PTR i = 0; i < count; ++i) {
      // The program may change the list between two questions: an entry gone ends the reading.
      DWORD_PTR length = 0;
      SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_NORMAL, kSendTimeoutMs, &length);
      if (static_cast<LRESULT>(length) < 0) break;
      std::wstring entry(length + 1, L'\0');
      DWORD_PTR copied = 0;
      SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(entry.data()), SMTO_NORMAL,
                          kSendTimeoutMs, &copied);
      if (static_cast<LRESULT>(copied) < 0 || copied > length) break;
      entry.resize(copied);
      entries.push_back(entry);
    }
    return entries;
  }

  // Posted, not sent: a click that starts a trace returns only when the trace is over.
  void Click(int id) const { PostMessageW(Control(id), BM_CLICK, 0, 0); }
  // The host box's text replaced, the window having taken it before the next step.
  void SetHost(const wchar_t* host) const {
    SendMessageTimeoutW(Control(ids::kText1Id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(host),
                        SMTO_NORMAL, kSendTimeoutMs, nullptr);
  }

  // The state of the controls, for failure messages.
  std::string Describe() const {
    const std::vector<std::wstring> entries = List();
    return "Command1 '" + Narrow(Text(ids::kCommand1Id)) + (Enabled(ids::kCommand1Id) ? "' on" : "' off") +
           ", Command2 " + (Enabled(ids::kCommand2Id) ? "on" : "off") + ", Text1 '" +
           Narrow(Text(ids::kText1Id)) + (Enabled(ids::kText1Id) ? "' on" : "' off") + ", Label1 '" +
           Narrow(Text(ids::kLabel1Id)) + "', " + std::to_string(entries.size()) + " entries" +
           (entries.empty() ? std::string() : ", last '" + Narrow(entries.back()) + "'");
  }

  bool Idle() const {
    return Text(ids::kCommand1Id) == L"&Tracert" && Enabled(ids::kCommand1Id) &&
           Enabled(ids::kCommand2Id) && Enabled(ids::kText1Id);
  }
  // Waits for the trace to be over with that many entries in the list.
  bool TraceEndsWith(std::size_t entries) const {
    return WaitUntil([&] { return Idle() && List().size() == entries; }, kTraceTimeout);
  }
  bool Running() const {
    return Text(ids::kCommand1Id) == L"&Stop" && !Enabled(ids::kCommand2Id) &&
           !Enabled(ids::kText1Id);
  }

  // Ends the program from outside, as Task Manager does: no handler of the program runs.
  void Terminate() const { TerminateProcess(process_, 1); }

  // The exit code once the process has ended within the time, else STILL_ACTIVE.
  DWORD WaitForExit(std::chrono::milliseconds timeout) const {
    WaitForSingleObject(process_, static_cast<DWORD>(timeout.count()));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  HANDLE process_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD pid_ = 0;
  HWND form_ = nullptr;
};

std::wstring Joined(const std::vector<std::wstring>& entries) {
  std::wstring all;
  for (const std::wstring& entry : entries) all += entry + L"\r\n";
  return all;
}

// Pixels of the screen as it shows them, row by row from the top.
struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

ScreenPicture PictureOfScreen(int left, int top, int width, int height) {
  ScreenPicture picture;
  picture.width = width;
  picture.height = height;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY);
  GdiFlush();
  const auto* quads = static_cast<const RGBQUAD*>(bits);
  for (int i = 0; i < width * height; ++i) {
    picture.pixels.push_back(RGB(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue));
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}

// A picture of the screen as a 24-bit BMP file, kept beside the tests as an artefact.
void SaveScreenshot(const fs::path& path) {
  const ScreenPicture picture = PictureOfScreen(0, 0, GetSystemMetrics(SM_CXSCREEN),
                                                GetSystemMetrics(SM_CYSCREEN));
  const DWORD rowBytes = (static_cast<DWORD>(picture.width) * 3 + 3) & ~3u;
  const DWORD imageBytes = rowBytes * static_cast<DWORD>(picture.height);
  // A BMP's rows run from the bottom up, each pixel blue, green, red.
  std::vector<unsigned char> image(imageBytes, 0);
  for (int y = 0; y < picture.height; ++y) {
    unsigned char* row = image.data() + rowBytes * static_cast<DWORD>(picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      const COLORREF c = picture.At(x, y);
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
    }
  }
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = picture.width;
  header.biHeight = picture.height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + imageBytes;
  if (FILE* out = _wfopen(path.c_str(), L"wb"); out != nullptr) {
    fwrite(&file, sizeof(file), 1, out);
    fwrite(&header, sizeof(header), 1, out);
    fwrite(image.data(), 1, imageBytes, out);
    fclose(out);
  }
}

int Pixels(int twips) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return MulDiv(twips, dpi, 1440);
}

RECT ClientRectOf(const Program& program, int id) {
  RECT rect{};
  GetWindowRect(program.Control(id), &rect);
  MapWindowPoints(nullptr, program.form(), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

TEST(ProgramFile, CarriesItsIconAndManifest) {
  const HMODULE file = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(file, nullptr) << GetLastError();
  const auto kGroupIcon = MAKEINTRESOURCEW(14);  // RT_GROUP_ICON
  const auto kManifest = MAKEINTRESOURCEW(24);   // RT_MANIFEST
  EXPECT_NE(FindResourceW(file, MAKEINTRESOURCEW(ids::kIconResourceId), kGroupIcon), nullptr);
  const HRSRC manifest = FindResourceW(file, MAKEINTRESOURCEW(1), kManifest);
  ASSERT_NE(manifest, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(file, manifest)));
  const std::string text(bytes, SizeofResource(file, manifest));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(text.find("<dpiAware"), std::string::npos);
  FreeLibrary(file);
}

TEST(Window, StartsIdleAndClosesAtOnce) {
  Program program(L"");
  const HWND form = program.form();
  ASSERT_NE(form, nullptr) << "no window appeared";
  EXPECT_EQ(TextOf(form), L"Tracert");
  const LONG style = GetWindowLongW(form, GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0) << "fixed size, no maximise box";
  EXPECT_NE(style & WS_MINIMIZEBOX, 0);

  RECT client{};
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, Pixels(7200));
  EXPECT_EQ(client.bottom, Pixels(7200));
  RECT outer{};
  GetWindowRect(form, &outer);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((outer.left + outer.right) - (work.left + work.right)), 2) << "centred";
  EXPECT_LE(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)), 2) << "centred";
  const RECT command1 = ClientRectOf(program, ids::kCommand1Id);
  EXPECT_EQ(command1.left, Pixels(5040));
  EXPECT_EQ(command1.top, Pixels(6660));
  EXPECT_EQ(command1.right - command1.left, Pixels(975));
  const RECT list = ClientRectOf(program, ids::kList1Id);
  EXPECT_EQ(list.bottom - list.top, Pixels(5820));
  // Every control with a fixed size at its place in twips (Label1 and Image1 size themselves).
  struct Place {
    int id, left, top, width, height;
  };
  for (const Place& at : {Place{ids::kLabel2Id, 120, 240, 6015, 375},
                          Place{ids::kList1Id, 120, 720, 6975, 5820},
                          Place{ids::kText1Id, 1920, 6720, 2895, 300},
                          Place{ids::kCommand1Id, 5040, 6660, 975, 420},
                          Place{ids::kCommand2Id, 6240, 6660, 855, 420}}) {
    const RECT rect = ClientRectOf(program, at.id);
    EXPECT_EQ(rect.left, Pixels(at.left)) << at.id;
    EXPECT_EQ(rect.top, Pixels(at.top)) << at.id;
    EXPECT_EQ(rect.right - rect.left, Pixels(at.width)) << at.id;
    EXPECT_EQ(rect.bottom - rect.top, Pixels(at.height)) << at.id;
  }
  const RECT label1 = ClientRectOf(program, ids::kLabel1Id);
  EXPECT_EQ(label1.left, Pixels(120));
  EXPECT_EQ(label1.top, Pixels(6780));
  EXPECT_LE(label1.right, ClientRectOf(program, ids::kText1Id).left) << "the host box covers Label1";
  // Image1 takes its icon's size: the icon drawn for 32 pixels at this display's density.
  const RECT image1 = ClientRectOf(program, ids::kImage1Id);
  EXPECT_EQ(image1.right - image1.left, MulDiv(32, Pixels(1440), 96));
  EXPECT_EQ(image1.bottom - image1.top, MulDiv(32, Pixels(1440), 96));
  DWORD_PTR limit = 0;
  SendMessageTimeoutW(program.Control(ids::kText1Id), EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL,
                      kSendTimeoutMs, &limit);
  EXPECT_GE(limit, 0x7FFFFFFEu) << "the host box takes text of any length";

  EXPECT_EQ(program.Text(ids::kLabel1Id), L"&Domain Name or IP:");
  EXPECT_EQ(program.Text(ids::kLabel2Id), L"Tracert with Location");
  EXPECT_EQ(program.Text(ids::kCommand1Id), L"&Tracert");
  EXPECT_EQ(program.Text(ids::kCommand2Id), L"&Copy");
  EXPECT_EQ(program.Text(ids::kText1Id), L"");
  EXPECT_TRUE(program.Enabled(ids::kCommand1Id));
  EXPECT_FALSE(program.Enabled(ids::kCommand2Id)) << "Copy waits for the first trace";
  EXPECT_TRUE(program.Enabled(ids::kText1Id));
  EXPECT_TRUE(program.List().empty());
  DWORD_PTR icon = 0;
  SendMessageTimeoutW(program.Control(ids::kImage1Id), STM_GETICON, 0, 0, SMTO_NORMAL,
                      kSendTimeoutMs, &icon);
  EXPECT_NE(icon, 0u) << "Image1 shows the icon";
  EXPECT_EQ(program.Focus(), program.Control(ids::kText1Id)) << "the host box has the focus";

  // Tab goes round the controls in their tab order; the access key of the label leads to the box.
  // (Copy is skipped: it is disabled before the first trace.)
  for (int id : {ids::kCommand1Id, ids::kList1Id, ids::kText1Id}) {
    PostMessageW(program.Focus(), WM_KEYDOWN, VK_TAB, 0x000F0001);
    EXPECT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(id); }, 5s)) << id;
  }
  PostMessageW(program.Focus(), WM_KEYDOWN, VK_TAB, 0x000F0001);
  ASSERT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(ids::kCommand1Id); }, 5s));
  // Enter presses the button that has the focus (there is no default button): an empty trace,
  // after which Copy is enabled.
  PostMessageW(program.Focus(), WM_KEYDOWN, VK_RETURN, 0x001C0001);
  EXPECT_TRUE(WaitUntil([&] { return program.Idle(); }, 5s)) << program.Describe();
  // The trace gave the focus back to the host box; away from it again, then Alt+D.
  PostMessageW(program.Focus(), WM_KEYDOWN, VK_TAB, 0x000F0001);
  ASSERT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(ids::kCommand1Id); }, 5s));
  PostMessageW(program.Focus(), WM_SYSCHAR, L'd', 1 << 29);
  EXPECT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(ids::kText1Id); }, 5s))
      << "Alt+D";

  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(5s), 0u);
}

TEST(Window, ArgumentStartsATraceAndCopyTakesTheList) {
  Program program(L"whole.test");
  ASSERT_NE(program.form(), nullptr);
  ASSERT_TRUE(program.TraceEndsWith(6)) << program.Describe();
  EXPECT_EQ(program.Text(ids::kText1Id), L"whole.test");
  const std::vector<std::wstring> entries = program.List();
  EXPECT_EQ(entries[0].rfind(L"Tracing route to whole.test [203.0.113.7]", 0), 0u);
  EXPECT_EQ(entries[5].rfind(L"Trace complete.", 0), 0u);
  DWORD_PTR selection = 0;
  SendMessageTimeoutW(program.Control(ids::kText1Id), EM_GETSEL, 0, 0, SMTO_NORMAL,
                      kSendTimeoutMs, &selection);
  EXPECT_EQ(LOWORD(selection), 0);
  EXPECT_EQ(HIWORD(selection), 10) << "the host text is selected as a whole";

  SaveScreenshot(OwnDirectory() / "window-under-wine.bmp");

  SetClipboardText(L"stale");
  program.Click(ids::kCommand2Id);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == Joined(entries); }, 5s))
      << Narrow(ClipboardText());

  // Alt+C, the access key of Copy, copies again.
  SetClipboardText(L"stale");
  PostMessageW(program.Control(ids::kText1Id), WM_SYSCHAR, L'c', 1 << 29);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == Joined(entries); }, 5s))
      << Narrow(ClipboardText());

  // With an empty host box no trace runs, but the list is emptied and Copy stays enabled.
  program.SetHost(L"");
  program.Click(ids::kCommand1Id);
  EXPECT_TRUE(WaitUntil([&] { return program.List().empty() && program.Idle(); }, 5s))
      << program.Describe();
  // Copy of the empty list: the clipboard then holds the empty text.
  SetClipboardText(L"stale");
  program.Click(ids::kCommand2Id);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText().empty(); }, 5s)) << Narrow(ClipboardText());
  EXPECT_EQ(RunningTracertsOf(program.pid()), 0);
}

std::wstring Wide(text::TextView value) { return std::wstring(value.begin(), value.end()); }

// The stand-in writes the language's lines in that system's console code page; each case runs in
// the session whose locale gives wine that OEM code page (window_windows_test.cp850 and .cp936)
// and is skipped elsewhere. The target's line is entry 0 and the trace completes with the
// target's place, its text as the system wrote it.
TEST(Window, TracertInTheSystemsDisplayLanguage) {
  const struct {
    const wchar_t* host;
    const char* language;
  } cases[] = {{L"de.test", "de"}, {L"fr.test", "fr"}, {L"zh-cn.test", "zh-CN"}};
  const std::wstring kMountainView =
      L"Mountain View, California, United States AS15169 Google LLC";
  int ran = 0;
  for (const auto& c : cases) {
    const trace::TracertLanguage& language = *trace::FindTracertLanguage(c.language);
    if (static_cast<int>(GetOEMCP()) != language.oemCodePage) continue;
    SCOPED_TRACE(c.language);
    ++ran;
    // Beside the world file that places the target.
    Program program(c.host, fs::weakly_canonical(OwnDirectory() / PROGRAM_FROM_TESTS / ".." /
                                                 "program-route" / "tracert-location.exe"));
    ASSERT_NE(program.form(), nullptr);
    ASSERT_TRUE(program.TraceEndsWith(5)) << program.Describe();
    const std::vector<std::wstring> entries = program.List();
    const text::Text host(c.host, c.host + std::wcslen(c.host));
    const text::Text first =
        trace::FillTracertShape(language.nameHeader, host, u"8.8.8.8", u"30");
    const text::Text next =
        trace::FillTracertShape(language.nameHeaderNext, host, u"8.8.8.8", u"30");
    const text::Text& target = first.find(u'[') != text::Text::npos ? first : next;
    EXPECT_EQ(entries[0].rfind(Wide(target), 0), 0u) << Narrow(entries[0]);
    EXPECT_NE(entries[1].find(L"<1 " + Wide(language.belowOneUnit)), std::wstring::npos)
        << Narrow(entries[1]);
    EXPECT_NE(entries[2].find(Wide(language.timeout)), std::wstring::npos) << Narrow(entries[2]);
    // The final entry: the completion line, the target and its place.
    EXPECT_EQ(entries[4], Wide(language.completion) + L"  8.8.8.8  " + kMountainView)
        << Narrow(entries[4]);
    PostMessageW(program.form(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5s), 0u);
  }
  if (ran == 0) GTEST_SKIP() << "no case for OEM code page " << GetOEMCP();
}

// The point on the screen in the middle of entry i of the list (the list scrolled to its top).
POINT EntryPoint(const Program& program, int i) {
  const HWND list = program.Control(ids::kList1Id);
  DWORD_PTR height = 0;
  SendMessageTimeoutW(list, LB_GETITEMHEIGHT, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &height);
  POINT at{40, static_cast<LONG>(height) * i + static_cast<LONG>(height) / 2};
  ClientToScreen(list, &at);
  return at;
}

TEST(Window, EachEntryShowsItsWholeTextAsATooltip) {
  Program program(L"whole.test");
  ASSERT_NE(program.form(), nullptr);
  ASSERT_TRUE(program.TraceEndsWith(6)) << program.Describe();
  const std::vector<std::wstring> entries = program.List();
  for (const int i : {1, 3}) {
    // Moved there in two steps, as a hand does: the list sees the pointer arrive and rest.
    const POINT at = EntryPoint(program, i);
    SetCursorPos(at.x - 2, at.y);
    SetCursorPos(at.x, at.y);
    HWND tip = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
          tip = program.FindWindowOf(L"tooltips_class32", nullptr);
          return tip != nullptr && TextOf(tip) == entries[static_cast<std::size_t>(i)];
        },
        10s))
        << "entry " << i << ": " << (tip != nullptr ? Narrow(TextOf(tip)) : "no tooltip");
  }
  SetCursorPos(0, 0);
}

// The program beside the world file of the route tests, which places hops 8 to 11 of route.test
// in Mountain View, though they answer in 44 ms from a route through Beijing.
fs::path RouteProgram() {
  return fs::weakly_canonical(OwnDirectory() / PROGRAM_FROM_TESTS / ".." / "program-route" /
                              "tracert-location.exe");
}

TEST(Window, ADoubtedHopsTooltipSaysWhy) {
  Program program(L"route.test", RouteProgram());
  ASSERT_NE(program.form(), nullptr);
  ASSERT_TRUE(program.TraceEndsWith(13)) << program.Describe();
  const std::vector<std::wstring> entries = program.List();
  const std::wstring reason =
      L"Mountain View is 9,550 km from hop 3 (Beijing): answering in 44 ms and 4 ms they can be "
      L"at most 5,200 km apart. It can be within 5,200 km of hop 3 (Beijing).";
  for (const int i : {3, 8}) {
    const POINT at = EntryPoint(program, i);
    SetCursorPos(at.x - 2, at.y);
    SetCursorPos(at.x, at.y);
    const std::wstring expected =
        entries[static_cast<std::size_t>(i)] + (i == 8 ? L"\n" + reason : L"");
    HWND tip = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
          tip = program.FindWindowOf(L"tooltips_class32", nullptr);
          return tip != nullptr && TextOf(tip) == expected;
        },
        10s))
        << "entry " << i << ": " << (tip != nullptr ? Narrow(TextOf(tip)) : "no tooltip");
  }
  SetCursorPos(0, 0);
}

// A window's client area as the screen shows it.
ScreenPicture PictureOf(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return PictureOfScreen(origin.x, origin.y, client.right, client.bottom);
}

int Lightness(COLORREF c) {
  return (std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) +
          std::min({GetRValue(c), GetGValue(c), GetBValue(c)})) / 2;
}

// Entry 3 is a trusted hop's, entry 8 a doubted one's: the doubted entry alone shows the warning
// mark and a muted text; both keep their texts, and Copy copies them as they are.
TEST(Window, DoubtedEntriesShowTheMarkAndAMutedText) {
  Program program(L"route.test", RouteProgram());
  ASSERT_NE(program.form(), nullptr);
  ASSERT_TRUE(program.TraceEndsWith(13)) << program.Describe();
  SetForegroundWindow(program.form());
  const HWND list = program.Control(ids::kList1Id);
  DWORD_PTR scrolled = 0;
  SendMessageTimeoutW(list, LB_SETTOPINDEX, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &scrolled);
  DWORD_PTR height = 0;
  SendMessageTimeoutW(list, LB_GETITEMHEIGHT, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &height);
  const int row = static_cast<int>(height);
  const int side = toolkit::DoubtedMarkSide(row);
  const COLORREF amber = RGB(toolkit::kDoubtedMarkFill.red, toolkit::kDoubtedMarkFill.green,
                             toolkit::kDoubtedMarkFill.blue);
  auto markAt = [&](const ScreenPicture& picture, int entry) {
    return picture.At(toolkit::kDoubtedMarkInset + side / 4,
                      entry * row + (row - side) / 2 + side * 4 / 5);
  };
  ScreenPicture picture;
  // The list paints once the program handles its messages; the picture is taken till it shows.
  EXPECT_TRUE(WaitUntil(
      [&] {
        picture = PictureOf(list);
        return picture.height >= 9 * row && markAt(picture, 8) == amber;
      },
      10s))
      << "the mark of entry 8 is " << std::hex << markAt(picture, 8);
  SaveScreenshot(OwnDirectory() / "doubted-entries-under-wine.bmp");
  EXPECT_NE(markAt(picture, 3), amber);
  EXPECT_EQ(markAt(picture, 3), GetSysColor(COLOR_WINDOW));
  // The darkest pixel of each entry's text, right of where a mark ends.
  auto darkest = [&](int entry) {
    int least = 255;
    for (int y = entry * row + row / 4; y < (entry + 1) * row - row / 4; ++y) {
      for (int x = side + 2 * toolkit::kDoubtedMarkGap; x < picture.width; ++x) {
        least = std::min(least, Lightness(picture.At(x, y)));
      }
    }
    return least;
  };
  EXPECT_GT(darkest(8), darkest(3) + 50);
  EXPECT_LT(darkest(8), Lightness(GetSysColor(COLOR_WINDOW)) - 60);

  const std::vector<std::wstring> entries = program.List();
  EXPECT_EQ(entries[8].rfind(L"  8    45 ms    44 ms    46 ms  72.14.215.85 ", 0), 0u)
      << Narrow(entries[8]);
  SetClipboardText(L"stale");
  program.Click(ids::kCommand2Id);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == Joined(entries); }, 10s))
      << Narrow(ClipboardText());
  PostMessageW(program.form(), WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(5s), 0u);
}

// Waits for the file's bytes to be whole, as complete tells; into document whatever was read last.
bool WaitForFile(const fs::path& file, const std::function<bool(const std::string&)>& complete,
                 std::string* document) {
  return WaitUntil(
      [&] {
        std::ifstream in(file, std::ios::binary);
        document->assign(std::istreambuf_iterator<char>(in), {});
        return complete(*document);
      },
      10s);
}

// The system's file dialog of the program, once it is up: the name typed into its name box, then
// its OK button. False when no such dialog came.
bool NameFileInTheDialog(const Program& program, const wchar_t* title, const fs::path& file) {
  const HWND dialog = program.WaitForWindowOf(L"#32770", title, kStartTimeout);
  if (dialog == nullptr) return false;
  const HWND edit = ChildOf(dialog, L"Edit");
  if (edit == nullptr) return false;
  const std::wstring name = fs::path(file).make_preferred().wstring();
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()), SMTO_NORMAL,
                      kSendTimeoutMs, nullptr);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  return true;
}

TEST(Window, ListMenuCopiesAndSavesTheRoute) {
  const fs::path saved = OwnDirectory() / "saved-route.json";
  std::error_code ignored;
  fs::remove(saved, ignored);
  Program program(L"whole.test");
  ASSERT_NE(program.form(), nullptr);
  ASSERT_TRUE(program.TraceEndsWith(6)) << program.Describe();
  auto openMenu = [&] {
    const HWND menu = program.OpenListMenu(10s);
    EXPECT_NE(menu, nullptr);
    return menu;
  };

  // "Copy", by its access key.
  SetClipboardText(L"stale");
  HWND menu = openMenu();
  ASSERT_NE(menu, nullptr);
  PostMessageW(menu, WM_CHAR, L'c', 0);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == Joined(program.List()); }, 10s))
      << Narrow(ClipboardText());

  // "Save route as...": the system's dialog, a JSON name typed into it.
  menu = openMenu();
  ASSERT_NE(menu, nullptr);
  PostMessageW(menu, WM_CHAR, L's', 0);
  ASSERT_TRUE(NameFileInTheDialog(program, L"Save route as", saved));
  std::string document;
  EXPECT_TRUE(WaitForFile(
      saved,
      [](const std::string& d) { return d.size() > 2 && d.substr(d.size() - 2) == "}\n"; },
      &document))
      << document;
  EXPECT_EQ(document.rfind("{\n  \"target\": \"whole.test\",\n  \"completed\": true,", 0), 0u)
      << document;
  EXPECT_NE(document.find("{\"hop\": 4, \"address\": \"203.0.113.7\""), std::string::npos)
      << document;
  EXPECT_TRUE(program.Idle()) << program.Describe();
  fs::remove(saved, ignored);
}

TEST(Window, EnterReleasedInTheHostBoxStartsATrace) {
  Program program(L"");
  ASSERT_NE(program.form(), nullptr);
  const HWND text1 = program.Control(ids::kText1Id);
  program.SetHost(L"whole.test");
  PostMessageW(text1, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageW(text1, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001u));
  EXPECT_TRUE(WaitUntil([&] { return program.List().size() == 6 && program.Idle(); },
                        kTraceTimeout))
      << program.Describe();
  EXPECT_EQ(program.Text(ids::kText1Id), L"whole.test") << "no line break went into the box";
}

TEST(Window, StopEndsARunningTrace) {
  Program program(L"");
  ASSERT_NE(program.form(), nullptr);
  program.SetHost(L"endless.test");
  program.Click(ids::kCommand1Id);
  ASSERT_TRUE(WaitUntil([&] { return program.Running() && program.List().size() >= 2; },
                        kTraceTimeout))
      << program.Describe();
  EXPECT_EQ(RunningTracertsOf(program.pid()), 1);

  // The runner now ends its wait as soon as the Stop comes, so the stopping state (caption
  // "&Stop", disabled) lasts too briefly to be seen from another process; Form1's handler tests
  // check it. Seen from here: the trace ends as stopped, and the window is idle again.
  program.Click(ids::kCommand1Id);
  ASSERT_TRUE(WaitUntil([&] { return program.Idle(); }, kTraceTimeout)) << program.Describe();
  EXPECT_EQ(program.List().back(), L"Tracert Stop!");
  EXPECT_EQ(RunningTracertsOf(program.pid()), 0) << "the child was terminated";
}

// The close is refused until the runner has stopped the trace, which takes it a moment only, and
// the program ends then. A close that went ahead at once would leave the child running.
TEST(Window, CloseDuringATraceWaitsForTheTraceToStop) {
  Program program(L"endless.test");
  ASSERT_NE(program.form(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return program.List().size() >= 2; }, kTraceTimeout))
      << program.Describe();
  PostMessageW(program.form(), WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(10s), 0u);
  EXPECT_EQ(RunningTracertsOf(program.pid()), 0) << "the child did not outlive the program";
}

// Runs a command line of the system and waits for it; its exit code, or STILL_ACTIVE.
DWORD RunAndWait(std::wstring line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return STILL_ACTIVE;
  }
  WaitForSingleObject(info.hProcess, 20000);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return code;
}

enum class Ending { Terminate, TaskkillForce, Stop, Close };

struct EndingCase {
  const char* name;
  Ending ending;
};

class TraceCommandEnds : public testing::TestWithParam<EndingCase> {};

// However the trace or the program ends, neither the trace command nor the helper it started
// runs on. Stop and close act at the runner's next loop test, so their deadline counts from the
// moment the program shows that it has acted.
TEST_P(TraceCommandEnds, WithTheProgramOrTheTrace) {
  Program program(L"family.test");
  ASSERT_NE(program.form(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return program.Running() && program.List().size() >= 2; },
                        kTraceTimeout))
      << program.Describe();
  std::vector<DWORD> family;
  ASSERT_TRUE(WaitUntil(
      [&] { return (family = windows_tests::TracertsBelow(program.pid())).size() == 2; }, 5s))
      << family.size() << " tracert.exe below the program";

  switch (GetParam().ending) {
    case Ending::Terminate:
      program.Terminate();
      EXPECT_NE(program.WaitForExit(5s), STILL_ACTIVE);
      break;
    case Ending::TaskkillForce:
      EXPECT_EQ(RunAndWait(L"taskkill /f /pid " + std::to_wstring(program.pid())), 0u);
      EXPECT_NE(program.WaitForExit(5s), STILL_ACTIVE);
      break;
    case Ending::Stop:
      program.Click(ids::kCommand1Id);
      ASSERT_TRUE(WaitUntil([&] { return program.Idle(); }, kTraceTimeout)) << program.Describe();
      EXPECT_EQ(program.List().back(), L"Tracert Stop!");
      break;
    case Ending::Close:
      PostMessageW(program.form(), WM_CLOSE, 0, 0);
      EXPECT_EQ(program.WaitForExit(kTraceTimeout), 0u);
      break;
  }
  EXPECT_TRUE(windows_tests::AllEnd(family, 2000)) << "a trace command outlived " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TraceCommandEnds,
    testing::Values(EndingCase{"TerminateProcess", Ending::Terminate},
                    EndingCase{"TaskkillForce", Ending::TaskkillForce},
                    EndingCase{"Stop", Ending::Stop}, EndingCase{"Close", Ending::Close}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// While the trace command writes nothing the window answers: a Stop ends the trace, and the
// command with it, without waiting for the command (which says nothing for 20 s); a trace that
// completed before does not hide the stop. The time it takes is printed: the goal of a second is
// for an idle machine, and a busy one may miss it.
TEST(Window, StopEndsATraceWhoseCommandWritesNothing) {
  Program program(L"whole.test");
  ASSERT_NE(program.form(), nullptr);
  ASSERT_TRUE(program.TraceEndsWith(6)) << program.Describe();
  program.SetHost(L"silent.test");
  program.Click(ids::kCommand1Id);
  ASSERT_TRUE(WaitUntil([&] { return program.Running() && RunningTracertsOf(program.pid()) == 1; },
                        kTraceTimeout))
      << program.Describe();
  std::this_thread::sleep_for(500ms);
  const auto start = std::chrono::steady_clock::now();
  program.Click(ids::kCommand1Id);
  EXPECT_TRUE(WaitUntil([&] { return RunningTracertsOf(program.pid()) == 0; }, 10s));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LE(took, 10s) << "the Stop waited for the command";
  std::printf("Stop against a silent command: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  ASSERT_TRUE(WaitUntil([&] { return program.Idle(); }, kTraceTimeout)) << program.Describe();
  EXPECT_EQ(program.List(), std::vector<std::wstring>{L"Tracert Stop!"});
}

TEST(Window, CloseEndsTheProgramWhileTheCommandWritesNothing) {
  Program program(L"silent.test");
  ASSERT_NE(program.form(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return RunningTracertsOf(program.pid()) == 1; }, kTraceTimeout));
  std::this_thread::sleep_for(500ms);
  const auto start = std::chrono::steady_clock::now();
  PostMessageW(program.form(), WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(10s), 0u);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LE(took, 10s) << "the close waited for the command";
  std::printf("Close against a silent command: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(RunningTracertsOf(program.pid()), 0) << "the child outlived the program";
}

// The command has written its whole trace and ended; a Stop in the second that the trace then
// still takes, by mouse or by its access key, is a Stop and not a second trace.
TEST(Window, StopInTheLastSecondOfATraceRunsTheCommandOnce) {
  for (const bool accessKey : {false, true}) {
    SCOPED_TRACE(accessKey ? "Alt+S" : "click");
    TraceLog log("last-second");
    Program program(L"whole.test");
    ASSERT_NE(program.form(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return program.Count() == 6; }, kTraceTimeout))
        << program.Describe();
    if (accessKey) {
      PostMessageW(program.Control(ids::kCommand1Id), WM_SYSCHAR, L's', 1 << 29);
    } else {
      program.Click(ids::kCommand1Id);
    }
    ASSERT_TRUE(WaitUntil([&] { return program.Idle(); }, kTraceTimeout)) << program.Describe();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(log.Runs(), 1);
    const std::vector<std::wstring> entries = program.List();
    ASSERT_EQ(entries.size(), 6u) << program.Describe();
    EXPECT_EQ(entries.back().rfind(L"Trace complete.", 0), 0u);
  }
}

// Enter held down: its repeated presses start nothing, its release one trace, and repeats that
// reach the box after that trace start none either.
TEST(Window, HeldEnterStartsOneTrace) {
  TraceLog log("held-enter");
  Program program(L"");
  ASSERT_NE(program.form(), nullptr);
  const HWND text1 = program.Control(ids::kText1Id);
  program.SetHost(L"whole.test");
  constexpr LPARAM kPress = 0x001C0001;
  constexpr LPARAM kRepeat = kPress | 0x40000000;  // the key was already down
  constexpr LPARAM kRelease = static_cast<LPARAM>(0xC01C0001u);
  PostMessageW(text1, WM_KEYDOWN, VK_RETURN, kPress);
  for (int i = 0; i < 20; ++i) PostMessageW(text1, WM_KEYDOWN, VK_RETURN, kRepeat);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(log.Runs(), 0) << "a press started the trace";
  PostMessageW(text1, WM_KEYUP, VK_RETURN, kRelease);
  ASSERT_TRUE(WaitUntil([&] { return program.List().size() == 6 && program.Idle(); },
                        kTraceTimeout))
      << program.Describe();
  for (int i = 0; i < 5; ++i) PostMessageW(text1, WM_KEYDOWN, VK_RETURN, kRepeat);
  PostMessageW(text1, WM_KEYUP, VK_RETURN, kRelease);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(log.Runs(), 1);
  EXPECT_TRUE(program.Idle()) << program.Describe();
}

// A desktop message font larger than the one the layout was drawn for: Label1 stays whole, not
// covered by the host box.
TEST(Window, LargeMessageFontLeavesLabel1Whole) {
  NONCLIENTMETRICSW saved{};
  saved.cbSize = sizeof(saved);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(saved), &saved, 0));
  for (const int points : {10, 14}) {
    SCOPED_TRACE(std::to_string(points) + " points");
    NONCLIENTMETRICSW large = saved;
    large.lfMessageFont.lfHeight = -MulDiv(points, Pixels(1440), 72);
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(large), &large,
                                      SPIF_UPDATEINIFILE));
    Program program(L"");
    ASSERT_NE(program.form(), nullptr);
    EXPECT_LE(ClientRectOf(program, ids::kLabel1Id).right,
              ClientRectOf(program, ids::kText1Id).left)
        << "the host box covers Label1";
    PostMessageW(program.form(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5s), 0u);
  }
  SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(saved), &saved, SPIF_UPDATEINIFILE);
}

LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0) {
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, message, wParam, 0, SMTO_NORMAL, kSendTimeoutMs, &answer);
  return static_cast<LRESULT>(answer);
}

// The rows that the list shows whole.
LRESULT VisibleRows(HWND list) {
  RECT client{};
  GetClientRect(list, &client);
  const LRESULT height = Ask(list, LB_GETITEMHEIGHT);
  return height > 0 ? (client.bottom - client.top) / height : 0;
}

// The width of the widest entry in the font that the window gives its controls: the message
// font's family, no larger than 8 points.
int WidestEntry(const std::vector<std::wstring>& entries) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  LOGFONTW face = metrics.lfMessageFont;
  const LONG design = MulDiv(8, Pixels(1440), 72);
  if (face.lfHeight == 0 || std::abs(face.lfHeight) > design) {
    face.lfHeight = -design;
    face.lfWidth = 0;
  }
  HDC screen = GetDC(nullptr);
  const HFONT font = CreateFontIndirectW(&face);
  const HGDIOBJ old = SelectObject(screen, font);
  int widest = 0;
  for (const std::wstring& entry : entries) {
    SIZE size{};
    GetTextExtentPoint32W(screen, entry.c_str(), static_cast<int>(entry.size()), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  SelectObject(screen, old);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return widest;
}

// The list shows the newest entry as the trace adds it, unless the user has scrolled away from the
// end; it scrolls sideways as far as its widest entry needs.
TEST(Window, ListFollowsTheTraceUnlessScrolledAwayAndScrollsSideways) {
  Program program(L"long.test");
  ASSERT_NE(program.form(), nullptr);
  const HWND list = program.Control(ids::kList1Id);
  constexpr LRESULT kEntries = 82;  // the header, 80 hops and the final entry
  ASSERT_TRUE(WaitUntil([&] { return program.Idle() && program.Count() == kEntries; },
                        kTraceTimeout))
      << program.Describe();
  const LRESULT rows = VisibleRows(list);
  ASSERT_GT(rows, 0);
  ASSERT_LT(rows, kEntries);
  EXPECT_GE(Ask(list, LB_GETTOPINDEX) + rows, kEntries) << "the newest entry is out of view";
  const int widest = WidestEntry(program.List());
  const LRESULT extent = Ask(list, LB_GETHORIZONTALEXTENT);
  EXPECT_GE(extent, widest) << "the widest entry cannot be scrolled into view";
  EXPECT_LE(extent, widest + 16) << "the list scrolls far past its widest entry";

  // Again, scrolled to the top by the user once the list is longer than it shows.
  program.Click(ids::kCommand1Id);
  ASSERT_TRUE(WaitUntil(
      [&] { return program.Running() && static_cast<LRESULT>(program.Count()) > rows + 1; },
      kTraceTimeout))
      << program.Describe();
  PostMessageW(list, WM_VSCROLL, SB_TOP, 0);
  ASSERT_TRUE(WaitUntil([&] { return Ask(list, LB_GETTOPINDEX) == 0; }, 5s));
  const std::size_t countWhenScrolled = program.Count();
  ASSERT_TRUE(WaitUntil([&] { return program.Idle(); }, kTraceTimeout)) << program.Describe();
  ASSERT_GT(program.Count(), countWhenScrolled) << "no entry came after the scroll";
  EXPECT_EQ(Ask(list, LB_GETTOPINDEX), 0) << "the view left where the user put it";
}

// A key held down presses its button once: Alt+T, and Enter on the focused Trace button. Their
// repeats (bit 30: the key was already down) press neither Stop during the trace nor Trace after.
TEST(Window, HeldKeysPressTheirButtonOnce) {
  for (const bool accessKey : {true, false}) {
    SCOPED_TRACE(accessKey ? "Alt+T" : "Enter on Trace");
    TraceLog log("held-keys");
    Program program(L"");
    ASSERT_NE(program.form(), nullptr);
    const HWND text1 = program.Control(ids::kText1Id);
    const HWND command1 = program.Control(ids::kCommand1Id);
    program.SetHost(L"long.test");
    const UINT message = accessKey ? WM_SYSCHAR : WM_KEYDOWN;
    const WPARAM key = accessKey ? L't' : VK_RETURN;
    const LPARAM press = accessKey ? (1L << 29) | 0x00140001 : 0x001C0001;
    const LPARAM repeat = press | 0x40000000;
    HWND target = text1;
    if (!accessKey) {
      PostMessageW(text1, WM_KEYDOWN, VK_TAB, 0x000F0001);
      ASSERT_TRUE(WaitUntil([&] { return program.Focus() == command1; }, 5s));
      target = command1;
    }
    PostMessageW(target, message, key, press);
    ASSERT_TRUE(WaitUntil([&] { return program.Running() && program.Count() >= 2; }, kTraceTimeout))
        << program.Describe();
    for (int i = 0; i < 10; ++i) PostMessageW(program.Focus(), message, key, repeat);
    ASSERT_TRUE(WaitUntil([&] { return program.Idle(); }, kTraceTimeout)) << program.Describe();
    const std::vector<std::wstring> entries = program.List();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().rfind(L"Trace complete.", 0), 0u) << "a repeat pressed Stop";
    for (const HWND to : {text1, command1}) {
      for (int i = 0; i < 10; ++i) PostMessageW(to, message, key, repeat);
    }
    // Alt+C, posted after the repeats, copies once every one of them has been handled; a trace
    // that a repeat started would have found Copy disabled.
    SetClipboardText(L"stale");
    PostMessageW(text1, WM_SYSCHAR, L'c', (1L << 29) | 0x002E0001);
    EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == Joined(entries); }, kTraceTimeout))
        << "a repeat started a trace: " << program.Describe();
    EXPECT_EQ(log.Runs(), 1);
    PostMessageW(program.form(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5s), 0u);
  }
}

// A close and a Trace click that arrive together, while the window's thread is busy: the close's
// yield runs the click, which starts no trace, and the close ends the program.
TEST(Window, CloseAndATraceClickTogetherEndTheProgram) {
  TraceLog log("close-and-click");
  Program program(L"");
  ASSERT_NE(program.form(), nullptr);
  program.SetHost(L"whole.test");
  ASSERT_NE(SuspendThread(program.thread()), static_cast<DWORD>(-1));
  PostMessageW(program.form(), WM_CLOSE, 0, 0);
  program.Click(ids::kCommand1Id);
  ResumeThread(program.thread());
  EXPECT_EQ(program.WaitForExit(10s), 0u) << "the program did not end: " << program.Describe();
  EXPECT_EQ(log.Runs(), 0) << "a trace started while the window closed";
}

// IPv4 and IPv6 traces (public addresses, nothing sent) place each hop from a MaxMind DB file
// beside the .exe: the bundled file's schema (the AS in the record), and a GeoLite2 City file
// with its ASN file. Private and link-local hops keep their names or show none.
TEST(Window, TracesShowLocationsFromAMaxMindFileBesideTheProgram) {
  const fs::path fixtures = WORLD_FIXTURES;
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // fixture, name beside the program
    const wchar_t* amsterdam;                                // 193.0.14.129 (AS only in the ASN file)
    const wchar_t* view6;                                    // 2001:4860:4860::8888
  } setups[] = {
      {"bundled schema", {{"world.mmdb", "tracert-location-world.mmdb"}},
       L"Amsterdam, North Holland, Netherlands AS25152 RIPE NCC",
       L"Mountain View, California, United States AS15169 Google LLC"},
      {"GeoLite2 City and ASN", {{"city.mmdb", "GeoLite2-City.mmdb"}, {"asn.mmdb", "GeoLite2-ASN.mmdb"}},
       L"Amsterdam, North Holland, Netherlands AS25152 RIPE NCC",
       L"Mountain View, California, United States"},  // the ASN fixture holds IPv4 networks only
  };
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    const fs::path alone =
        fs::path(temp) / ("tracert-location-world-" + std::to_string(GetCurrentProcessId()));
    std::error_code ignored;
    fs::remove_all(alone, ignored);
    fs::create_directories(alone);
    ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), (alone / "tracert-location.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((OwnDirectory() / "tracert.exe").c_str(), (alone / "tracert.exe").c_str(),
                          FALSE));
    for (const auto& [fixture, name] : setup.files) fs::copy_file(fixtures / fixture, alone / name);
    const auto ends = [](const std::wstring& entry, const std::wstring& end) {
      return entry.size() >= end.size() && entry.compare(entry.size() - end.size(), end.size(), end) == 0;
    };
    {
      Program program(L"world.test", alone / "tracert-location.exe", alone);
      ASSERT_NE(program.form(), nullptr);
      ASSERT_TRUE(program.TraceEndsWith(6)) << program.Describe();
      const std::vector<std::wstring> entries = program.List();
      EXPECT_TRUE(ends(entries[1], L"192.168.1.1     Private use (RFC 1918, 192.168.0.0/16)")) << Narrow(entries[1]);
      EXPECT_TRUE(ends(entries[2], L"8.8.8.8         Mountain View, California, United States AS15169 Google LLC"))
          << Narrow(entries[2]);
      EXPECT_TRUE(ends(entries[3], std::wstring(L"193.0.14.129    ") + setup.amsterdam)) << Narrow(entries[3]);
      EXPECT_TRUE(ends(entries[4], L"9.9.9.9         Z\u00fcrich, Zurich, Switzerland AS19281 Quad9"))
          << Narrow(entries[4]);
      PostMessageW(program.form(), WM_CLOSE, 0, 0);
      EXPECT_EQ(program.WaitForExit(5s), 0u);
    }
    {
      Program program(L"world6.test", alone / "tracert-location.exe", alone);
      ASSERT_NE(program.form(), nullptr);
      ASSERT_TRUE(program.TraceEndsWith(6)) << program.Describe();
      const std::vector<std::wstring> entries = program.List();
      EXPECT_EQ(entries[0].rfind(L"Tracing route to world6.test [2001:4860:4860::8888]", 0), 0u);
      // A hop's location starts past the widest IPv6 address: 39 columns after the address's start.
      const auto hop = [](const std::wstring& address, const std::wstring& location) {
        return L" " + address + L" " + std::wstring(39 - address.size(), L' ') + location;
      };
      const std::wstring zurich = L"Z\u00fcrich, Zurich, Switzerland";
      const std::wstring ripe = L"Amsterdam, North Holland, Netherlands";
      const bool inRecord = setup.files.size() == 1;
      const std::pair<std::size_t, std::wstring> expected[] = {
          {1, hop(L"fe80::1", L"Link local (RFC 4291, fe80::/10)")},
          {2, hop(L"2a00:1450:4001:80b::200e", zurich)},
          {3, hop(L"2001:67c:2e8:22::c100:68b", inRecord ? ripe + L" AS3333 RIPE NCC" : ripe)},
          {4, hop(L"2001:4860:4860::8888", setup.view6)},
          {5, std::wstring(L"  2001:4860:4860::8888  ") + setup.view6},
      };
      for (const auto& [index, end] : expected) {
        EXPECT_TRUE(ends(entries[index], end)) << Narrow(entries[index]);
      }
      EXPECT_EQ(entries[5].rfind(L"Trace complete.", 0), 0u);
      PostMessageW(program.form(), WM_CLOSE, 0, 0);
      EXPECT_EQ(program.WaitForExit(5s), 0u);
    }
    fs::remove_all(alone, ignored);
  }
}

// Without a tracert.exe beside the program, in the system or on PATH, one planted in the current
// directory is not run: the start fails with "file not found".
TEST(Window, MissingTracertIsReportedInAMessageBox) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const fs::path alone = fs::path(temp) / ("tracert-location-alone-" + std::to_string(GetCurrentProcessId()));
  const fs::path planted = alone / "planted";
  fs::create_directories(planted);
  ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), (alone / "tracert-location.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((OwnDirectory() / "tracert.exe").c_str(),
                        (planted / "tracert.exe").c_str(), FALSE));
  {
    Program program(L"whole.test", alone / "tracert-location.exe", planted);
    ASSERT_NE(program.form(), nullptr);
    HWND box = program.WaitForWindowOf(L"#32770", L"Tracert", kTraceTimeout);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), L"CreateProcess failed. Error: 2");
    EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr) << "OK only";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return program.Idle(); }, kTraceTimeout)) << program.Describe();
    EXPECT_TRUE(program.List().empty());
    // Enter again, its press closing the box and its release coming to the host box once the
    // trace is over: the release starts nothing, so no box comes back.
    program.Click(ids::kCommand1Id);
    box = program.WaitForWindowOf(L"#32770", L"Tracert", kTraceTimeout);
    ASSERT_NE(box, nullptr);
    PostMessageW(GetDlgItem(box, IDOK), WM_KEYDOWN, VK_RETURN, 0x001C0001);
    EXPECT_TRUE(WaitUntil([&] { return program.Idle(); }, kTraceTimeout)) << program.Describe();
    PostMessageW(program.Control(ids::kText1Id), WM_KEYUP, VK_RETURN,
                 static_cast<LPARAM>(0xC01C0001u));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(program.FindWindowOf(L"#32770", L"Tracert"), nullptr) << "the release traced again";
    PostMessageW(program.form(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5s), 0u);
  }
  std::error_code ignored;
  fs::remove_all(alone, ignored);
}

}  // namespace

namespace {

// A pixel of the screen, as the display shows it.
COLORREF ScreenPixel(POINT at) {
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, at.x, at.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Ctrl and key, pressed and released, into the window that has the keyboard.
void PressCtrl(WORD key) {
  INPUT keys[4] = {};
  for (INPUT& input : keys) input.type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_CONTROL;
  keys[1].ki.wVk = key;
  keys[2].ki.wVk = key;
  keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
  keys[3].ki.wVk = VK_CONTROL;
  keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, keys, sizeof(INPUT));
}

// Ctrl+M in the main window opens "Route map", a window of its own that paints the map (the
// whole world's water and land before any trace); closing it leaves the main window as it was.
TEST(Window, CtrlMOpensTheRouteMapWhichPaints) {
  Program program(L"");
  ASSERT_NE(program.form(), nullptr);
  SetForegroundWindow(program.form());
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == program.form(); }, kStartTimeout));
  PressCtrl('M');
  const HWND map =
      program.WaitForWindowOf(toolkit::windows::kMapClassName, L"Route map", kStartTimeout);
  ASSERT_NE(map, nullptr) << "no Route map window after Ctrl+M";
  RECT client{};
  GetClientRect(map, &client);
  EXPECT_GT(client.right, 300);
  EXPECT_GT(client.bottom, 200);
  // Resizable, as a map window is.
  EXPECT_NE(GetWindowLongW(map, GWL_STYLE) & WS_THICKFRAME, 0);
  const map::Palette& colours = map::PaletteFor(false);
  const COLORREF water = RGB(colours.water.red, colours.water.green, colours.water.blue);
  const COLORREF land = RGB(colours.land.red, colours.land.green, colours.land.blue);
  // Across the middle of the picture, water and land both show once it has painted.
  bool sawWater = false, sawLand = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (LONG x = client.right / 10; x < client.right; x += client.right / 40) {
          POINT at{x, client.bottom / 3};
          ClientToScreen(map, &at);
          const COLORREF pixel = ScreenPixel(at);
          sawWater |= pixel == water;
          sawLand |= pixel == land;
        }
        return sawWater && sawLand;
      },
      kStartTimeout))
      << "water " << sawWater << ", land " << sawLand;
  SaveScreenshot(OwnDirectory() / "route-map-window.bmp");
  PostMessageW(map, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(map); }, kStartTimeout));
  EXPECT_TRUE(IsWindowVisible(program.form()));
  EXPECT_EQ(program.WaitForExit(300ms), static_cast<DWORD>(STILL_ACTIVE));
}

// A cell of another process's report-view list: the item and its text buffer live in that
// process, where the list reads and writes them.
std::wstring ListViewCell(const Program& program, HWND list, int row, int column) {
  constexpr SIZE_T kRoom = 512;
  char* remote = static_cast<char*>(VirtualAllocEx(program.process(), nullptr,
                                                   sizeof(LVITEMW) + kRoom * sizeof(wchar_t),
                                                   MEM_COMMIT, PAGE_READWRITE));
  if (remote == nullptr) return L"<no memory>";
  LVITEMW item{};
  item.iSubItem = column;
  item.cchTextMax = kRoom;
  item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
  WriteProcessMemory(program.process(), remote, &item, sizeof item, nullptr);
  DWORD_PTR length = 0;
  SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                      reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, kSendTimeoutMs, &length);
  std::wstring text(kRoom, L'\0');
  ReadProcessMemory(program.process(), remote + sizeof(LVITEMW), text.data(),
                    kRoom * sizeof(wchar_t), nullptr);
  VirtualFreeEx(program.process(), remote, 0, MEM_RELEASE);
  text.resize(std::min<std::size_t>(length, kRoom - 1));
  return text;
}

// The rounds the statistics window's status line tells of ("127.0.0.1: 3 rounds"); -1 before any.
int RoundsShown(HWND status) {
  const std::wstring text = TextOf(status);
  const std::size_t colon = text.find(L": ");
  if (colon == std::wstring::npos) return -1;
  return std::wcstol(text.c_str() + colon + 2, nullptr, 10);
}

// Ctrl+R watches the host in the box in "Route statistics", a window of its own whose report
// view fills round after round through the ICMP helper (127.0.0.1 answers at once). A trace in
// the main window runs as it always does beside the watch; Pause holds the rounds, Copy takes the
// table as text, and closing the main window ends the watch with the program.
TEST(Window, CtrlRWatchesTheRouteInItsOwnWindow) {
  Program program(L"");
  ASSERT_NE(program.form(), nullptr);
  program.SetHost(L"127.0.0.1");
  SetForegroundWindow(program.form());
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == program.form(); }, kStartTimeout));
  PressCtrl('R');
  const HWND stats =
      program.WaitForWindowOf(ids::kStatsClassName, L"Route statistics", kStartTimeout);
  ASSERT_NE(stats, nullptr) << "no Route statistics window after Ctrl+R";
  EXPECT_NE(GetWindowLongW(stats, GWL_STYLE) & WS_THICKFRAME, 0) << "resizable";
  const HWND list = GetDlgItem(stats, ids::kStatsListId);
  const HWND status = GetDlgItem(stats, ids::kStatsStatusId);
  const HWND pause = GetDlgItem(stats, ids::kStatsPauseId);
  auto rows = [&] {
    DWORD_PTR count = 0;
    SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &count);
    return static_cast<int>(count);
  };
  ASSERT_TRUE(WaitUntil([&] { return rows() == 1 && RoundsShown(status) >= 2; }, kTraceTimeout))
      << rows() << " rows, status '" << Narrow(TextOf(status)) << "'";
  EXPECT_EQ(ListViewCell(program, list, 0, 0), L"1");
  EXPECT_EQ(ListViewCell(program, list, 0, 1), L"127.0.0.1");
  EXPECT_EQ(ListViewCell(program, list, 0, 3), L"0.0%");
  EXPECT_NE(ListViewCell(program, list, 0, 4), L"0") << "Sent";
  SaveScreenshot(OwnDirectory() / "route-statistics-window.bmp");

  // The main window's trace, while the rounds go on, gives the list it always gives.
  program.SetHost(L"whole.test");
  const int roundsBeforeTrace = RoundsShown(status);
  program.Click(ids::kCommand1Id);
  ASSERT_TRUE(program.TraceEndsWith(6)) << program.Describe();
  EXPECT_EQ(program.List()[0].rfind(L"Tracing route to whole.test [203.0.113.7]", 0), 0u);
  EXPECT_EQ(program.List()[5].rfind(L"Trace complete.", 0), 0u);
  EXPECT_TRUE(WaitUntil([&] { return RoundsShown(status) > roundsBeforeTrace; }, kTraceTimeout))
      << "the watch of 127.0.0.1 went on";

  // Pause holds the rounds; Resume lets them go on.
  PostMessageW(pause, BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return CaptionOf(pause) == L"&Resume"; }, kStartTimeout));
  EXPECT_NE(TextOf(status).find(L"paused"), std::wstring::npos) << Narrow(TextOf(status));
  const int paused = RoundsShown(status);
  // Three intervals of the watch's: no round may come in them (a look for what must not happen,
  // which a slow machine cannot make fail).
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(RoundsShown(status), paused);
  PostMessageW(pause, BM_CLICK, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return RoundsShown(status) > paused; }, kTraceTimeout));
  EXPECT_EQ(CaptionOf(pause), L"&Pause");

  // Copy: the table as text, its titles and hop 1.
  SetClipboardText(L"stale");
  PostMessageW(GetDlgItem(stats, ids::kStatsCopyId), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return ClipboardText() != L"stale"; }, kStartTimeout));
  const std::wstring copied = ClipboardText();
  EXPECT_NE(copied.find(L"Loss %"), std::wstring::npos) << Narrow(copied);
  EXPECT_NE(copied.find(L"127.0.0.1"), std::wstring::npos) << Narrow(copied);

  // Save as: the watch's CSV, its header and hop 1.
  const fs::path saved = OwnDirectory() / ("statistics-" + std::to_string(program.pid()) + ".csv");
  std::error_code ignored;
  fs::remove(saved, ignored);
  PostMessageW(GetDlgItem(stats, ids::kStatsSaveId), BM_CLICK, 0, 0);
  ASSERT_TRUE(NameFileInTheDialog(program, L"Save statistics as", saved));
  std::string document;
  EXPECT_TRUE(WaitForFile(
      saved, [](const std::string& d) { return d.find("\r\n1,") != std::string::npos; },
      &document))
      << document;
  EXPECT_EQ(document.rfind(std::string(trace::kWatchCsvHeader) + "\r\n1,127.0.0.1,", 0), 0u)
      << document;
  fs::remove(saved, ignored);

  // IPv6 goes through the helper's IPv6 functions: rounds where the system has them, and where it
  // has none (wine 8) the window says why no probe goes out.
  program.SetHost(L"::1");
  SetForegroundWindow(program.form());
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == program.form(); }, kStartTimeout));
  PressCtrl('R');
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::wstring said = TextOf(status);
        return said.rfind(L"Unable to open a socket for probes: ", 0) == 0 ||
               (said.rfind(L"::1: ", 0) == 0 && RoundsShown(status) >= 1);
      },
      kTraceTimeout))
      << Narrow(TextOf(status));

  // Closing the main window ends the program, the watch with it.
  PostMessageW(program.form(), WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(kStartTimeout), 0u);
  EXPECT_EQ(RunningTracertsOf(program.pid()), 0);
}

}  // namespace

namespace {

// Runs this thread's own windows until done, as their messages come.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT);
  }
  return true;
}

int Distance(COLORREF a, const map::Colour& b) {
  return std::abs(GetRValue(a) - b.red) + std::abs(GetGValue(a) - b.green) +
         std::abs(GetBValue(a) - b.blue);
}

// The map window of this process, hovered where the Johannesburg trace's doubted hops lie: the
// area where they can be is shaded on the screen, and goes when the pointer leaves the marker or
// the window.
TEST(MapWindow, AHoverShadesWhereTheDoubtedHopsCanBe) {
  toolkit::windows::Win32MapWindow window(
      GetModuleHandleW(nullptr), [](const model::Route& route, const map::View& view) {
        return route_map::BuildScene(route, view, u"");
      });
  window.SetRoute(testing_support::JohannesburgRoute());
  window.Open();
  HWND map = window.Handle();
  ASSERT_NE(map, nullptr);
  const map::Scene& scene = window.Scene();
  ASSERT_EQ(scene.areas.size(), 2u);
  const int sydney = scene.areas[0].marker;
  HDC screen = GetDC(nullptr);
  const double scale = GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
  ReleaseDC(nullptr, screen);
  // The Indian Ocean east of Johannesburg: inside both hops' areas, outside the start's.
  const map::Point sea{map::IntoWindow(scene.view, 40), 26};
  ASSERT_TRUE(map::InsideContours(scene.areas[0].contours, sea));
  ASSERT_FALSE(map::InsideContours(scene.start.contours, sea));
  const auto client = [&](map::Point at) {
    const map::PixelPoint p = map::ToPixels(scene.view, at);
    return POINT{static_cast<LONG>(std::lround(p.x * scale)),
                 static_cast<LONG>(std::lround(p.y * scale))};
  };
  POINT probe = client(sea);
  ClientToScreen(map, &probe);
  const map::Palette& colours = map::PaletteFor(false);
  const COLORREF water = RGB(colours.water.red, colours.water.green, colours.water.blue);
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(probe) == water; }, kStartTimeout))
      << "the sea east of Johannesburg is " << std::hex << ScreenPixel(probe);
  const POINT onSydney = client(scene.markers[static_cast<std::size_t>(sydney)].at);
  PostMessageW(map, WM_MOUSEMOVE, 0, MAKELPARAM(onSydney.x, onSydney.y));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(probe) != water; }, kStartTimeout));
  EXPECT_EQ(window.Shading(), sydney);
  const COLORREF shaded = ScreenPixel(probe);
  EXPECT_LT(Distance(shaded, colours.area), Distance(water, colours.area) - 20)
      << std::hex << shaded;
  SaveScreenshot(OwnDirectory() / "route-map-area.bmp");
  const POINT away = client({sea.x, sea.y + 6});
  PostMessageW(map, WM_MOUSEMOVE, 0, MAKELPARAM(away.x, away.y));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(probe) == water; }, kStartTimeout));
  EXPECT_EQ(window.Shading(), map::kNoMarker);
  // Hovered again, then the pointer leaves the window: the shading goes with it.
  PostMessageW(map, WM_MOUSEMOVE, 0, MAKELPARAM(onSydney.x, onSydney.y));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(probe) == shaded; }, kStartTimeout));
  PostMessageW(map, WM_MOUSELEAVE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(probe) == water; }, kStartTimeout));
  EXPECT_EQ(window.Shading(), map::kNoMarker);
}

std::wstring ReadFixture(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  return std::wstring(bytes.begin(), bytes.end());  // ASCII
}

// Traces made elsewhere, as a user brings them in: tracert text pasted onto the list (Ctrl+V), a
// file of three RIPE Atlas results opened (Ctrl+O) through the system's dialog, the next one
// (Ctrl+PgDn), the last one chosen in the chooser of the list's menu, and pasted text in no known
// format, which a message names while the list keeps what it showed. The title names the trace
// shown; nothing is traced meanwhile.
TEST(Window, OpenAndPasteShowTracesMadeElsewhere) {
  const fs::path fixtures = READ_TRACES;
  TraceLog log("read-traces");
  // Beside the world file that places the hops.
  Program program(L"", fs::weakly_canonical(OwnDirectory() / PROGRAM_FROM_TESTS / ".." /
                                            "program-route" / "tracert-location.exe"));
  ASSERT_NE(program.form(), nullptr);
  const HWND form = program.form();
  const HWND list = program.Control(ids::kList1Id);
  const auto titled = [&](const std::wstring& start) {
    return WaitUntil([&] { return CaptionOf(form).rfind(start, 0) == 0; }, kStartTimeout);
  };
  const auto front = [&] {
    SetForegroundWindow(form);
    return WaitUntil([&] { return GetForegroundWindow() == form; }, kStartTimeout);
  };

  // Paste: the list takes the focus from a click, then Ctrl+V.
  SetClipboardText(ReadFixture(fixtures / "tracert.txt"));
  ASSERT_TRUE(front());
  PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
  PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
  ASSERT_TRUE(WaitUntil([&] { return program.Focus() == list; }, kStartTimeout));
  PressCtrl('V');
  ASSERT_TRUE(titled(L"Tracert - trace 1 of 1: Trace 1 to route.test"))
      << Narrow(CaptionOf(form));
  std::vector<std::wstring> entries = program.List();
  ASSERT_EQ(entries.size(), 6u) << program.Describe();
  EXPECT_EQ(entries[0].rfind(L"Tracing route to route.test [8.8.8.8]", 0), 0u);
  EXPECT_EQ(entries[5], L"Trace complete.  8.8.8.8  Mountain View, California, United States "
                        L"AS15169 Google LLC");
  EXPECT_TRUE(program.Idle()) << program.Describe();

  // Open: the file's name typed into the system's dialog.
  ASSERT_TRUE(front());
  PressCtrl('O');
  ASSERT_TRUE(NameFileInTheDialog(program, L"Open trace", fixtures / "probes.json"));
  ASSERT_TRUE(titled(L"Tracert - trace 1 of 3: Probe 11 from 61.148.143.20 (Beijing"))
      << Narrow(CaptionOf(form));
  entries = program.List();
  ASSERT_GE(entries.size(), 3u);
  EXPECT_NE(entries[2].find(L"61.148.143.1    Beijing"), std::wstring::npos) << Narrow(entries[2]);
  SaveScreenshot(OwnDirectory() / "read-trace-under-wine.bmp");
  // Copy copies the list shown.
  SetClipboardText(L"stale");
  program.Click(ids::kCommand2Id);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == Joined(entries); }, kStartTimeout))
      << Narrow(ClipboardText());

  // Ctrl+PgDn: the next trace.
  ASSERT_TRUE(front());
  PressCtrl(VK_NEXT);
  ASSERT_TRUE(titled(L"Tracert - trace 2 of 3: Probe 12 ")) << Narrow(CaptionOf(form));

  // "Choose trace..." in the list's menu: the chooser lists the three, the last one is taken.
  HWND menu = program.OpenListMenu(kStartTimeout);
  ASSERT_NE(menu, nullptr);
  PostMessageW(menu, WM_CHAR, L'h', 0);
  const HWND chooser = program.WaitForWindowOf(L"#32770", L"Choose trace", kStartTimeout);
  ASSERT_NE(chooser, nullptr);
  const HWND choices = GetDlgItem(chooser, toolkit::windows::kTraceChoicesId);
  DWORD_PTR count = 0, selected = 0;
  SendMessageTimeoutW(choices, LB_GETCOUNT, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &count);
  SendMessageTimeoutW(choices, LB_GETCURSEL, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &selected);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(selected, 1u) << "the trace shown is selected";
  SendMessageTimeoutW(choices, LB_SETCURSEL, 2, 0, SMTO_NORMAL, kSendTimeoutMs, nullptr);
  PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)));
  ASSERT_TRUE(titled(L"Tracert - trace 3 of 3: Probe 13 from 2a00:1450:4001::20 (Frankfurt"))
      << Narrow(CaptionOf(form));
  const std::vector<std::wstring> third = program.List();

  // Text in no known format: the message says so; the list keeps the trace it showed.
  SetClipboardText(L"hello, world\r\nnothing to see\r\n");
  menu = program.OpenListMenu(kStartTimeout);
  ASSERT_NE(menu, nullptr);
  PostMessageW(menu, WM_CHAR, L'p', 0);
  const HWND box = program.WaitForWindowOf(L"#32770", L"Tracert", kStartTimeout);
  ASSERT_NE(box, nullptr);
  struct Said {
    std::wstring text;
  } said;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<Said*>(data)->text += CaptionOf(child) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&said));
  EXPECT_NE(said.text.find(L"No trace could be read from the clipboard's text"),
            std::wstring::npos)
      << Narrow(said.text);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitUntil([&] { return program.Idle(); }, kStartTimeout)) << program.Describe();
  EXPECT_EQ(program.List(), third);
  EXPECT_EQ(log.Runs(), 0) << "nothing was traced";
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(5s), 0u);
}

}  // namespace
