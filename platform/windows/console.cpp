// The terminal front end on Windows: the console written in UTF-16, a pipe or file in the
// console's code page, and Ctrl-C, Ctrl-Break and the console's close taken as requests to stop.
#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "platform/windows/wide.h"

namespace platform {
namespace {

HANDLE StreamHandle(ConsoleStream stream) {
  return GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

constexpr int kCtrlCStatus = 130;
// A console closed, a logoff or a shutdown: the hang-up of a terminal.
constexpr int kHangUpStatus = 129;

std::atomic<int> pendingStatus{0};
HANDLE stopEvent = nullptr;

BOOL WINAPI OnControl(DWORD type) {
  const bool interrupt = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
  int expected = 0;
  pendingStatus.compare_exchange_strong(expected, interrupt ? kCtrlCStatus : kHangUpStatus);
  if (stopEvent != nullptr) SetEvent(stopEvent);
  // The system ends the process once this handler returns from a close: it waits here instead,
  // while the program stops its trace and ends itself.
  if (!interrupt) Sleep(INFINITE);
  return TRUE;
}

bool PipeReadable(Handle readEnd) {
  DWORD waiting = 0;
  // A failed look is a broken pipe or a bad handle: the read says which.
  return !PeekNamedPipe(reinterpret_cast<HANDLE>(readEnd), nullptr, 0, nullptr, &waiting,
                        nullptr) ||
         waiting > 0;
}

// Whether the console interprets virtual-terminal sequences. Asking for them is not enough: a
// console may take the mode and print the sequences all the same (wine's does), so a sequence
// that moves nothing is written once and the cursor looked at; printed, it is wiped again.
bool TryVirtualTerminal(HANDLE console) {
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
      !SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!GetConsoleScreenBufferInfo(console, &before)) return true;
  constexpr wchar_t kResetColours[] = L"\x1b[m";
  constexpr DWORD kLength = 3;
  DWORD written = 0;
  WriteConsoleW(console, kResetColours, kLength, &written, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  GetConsoleScreenBufferInfo(console, &after);
  if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
      after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
    return true;
  }
  FillConsoleOutputCharacterW(console, L' ', kLength, before.dwCursorPosition, &written);
  SetConsoleCursorPosition(console, before.dwCursorPosition);
  SetConsoleMode(console, mode);
  return false;
}

// TryVirtualTerminal once for each console the stream is seen to write to.
bool VirtualTerminal(ConsoleStream stream, HANDLE console) {
  static HANDLE tried[2] = {nullptr, nullptr};
  static bool takes[2] = {false, false};
  const std::size_t index = stream == ConsoleStream::Output ? 0 : 1;
  if (tried[index] != console) {
    tried[index] = console;
    takes[index] = TryVirtualTerminal(console);
  }
  return takes[index];
}

}  // namespace

bool IsTerminal(ConsoleStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

int TerminalColumns(ConsoleStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(StreamHandle(stream), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void WriteText(ConsoleStream stream, text::TextView value) {
  text::Text withLineEnds;
  withLineEnds.reserve(value.size());
  for (const char16_t c : value) {
    if (c == u'\n') withLineEnds.push_back(u'\r');
    withLineEnds.push_back(c);
  }
  const HANDLE handle = StreamHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  const std::wstring wide = windows::ToWide(withLineEnds);
  if (IsTerminal(stream)) {
    // The console takes UTF-16 whatever its code page.
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // Redirected: the code page the console shows, as the system's own console programs write;
  // without a console, the ANSI code page.
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetACP();
  const int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size,
                      nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void WriteBytes(ConsoleStream stream, std::string_view bytes) {
  const HANDLE handle = StreamHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  if (IsTerminal(stream)) {
    // A console shows UTF-16; the UTF-8 of a document is read as such for it.
    const std::wstring wide = windows::ToWide(text::FromUtf8(bytes));
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

void RedrawInPlace(ConsoleStream stream, text::TextView block, int previousLines) {
  if (!IsTerminal(stream)) return;
  const HANDLE handle = StreamHandle(stream);
  if (VirtualTerminal(stream, handle)) {
    // Windows Terminal, and the console since Windows 10 once asked: the sequences of a POSIX
    // terminal, up to the first column of the block before and everything below erased, in one
    // write, so that the console never shows half a table.
    text::Text out;
    if (previousLines > 0) out = u"\x1b[" + text::FromAscii(std::to_string(previousLines)) + u"F";
    out += u"\x1b[J";
    out += block;
    WriteText(stream, out);
    return;
  }
  // The classic console: the cursor moved back by the console's own functions, and every cell
  // from there to the end of the buffer blanked in the colours of the text.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (previousLines > 0 && GetConsoleScreenBufferInfo(handle, &info)) {
    const COORD top{0, static_cast<SHORT>(std::max(0, info.dwCursorPosition.Y - previousLines))};
    const DWORD cells = static_cast<DWORD>(info.dwSize.Y - top.Y) * static_cast<DWORD>(info.dwSize.X);
    DWORD done = 0;
    FillConsoleOutputCharacterW(handle, L' ', cells, top, &done);
    FillConsoleOutputAttribute(handle, info.wAttributes, cells, top, &done);
    SetConsoleCursorPosition(handle, top);
  }
  WriteText(stream, block);
}

void WatchStopRequests() {
  if (stopEvent == nullptr) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

bool WaitForStopRequestOrOutput(Handle readEnd, std::uint32_t milliseconds) {
  // An anonymous pipe cannot be waited on: look into it between short waits for the request.
  constexpr DWORD kLookEveryMilliseconds = 10;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (readEnd != 0 && PipeReadable(readEnd)) return true;
    if (pendingStatus.load() != 0) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const DWORD slice = readEnd != 0 ? std::min<DWORD>(kLookEveryMilliseconds,
                                                       static_cast<DWORD>(left.count()))
                                     : static_cast<DWORD>(left.count());
    if (stopEvent != nullptr) {
      WaitForSingleObject(stopEvent, slice);
    } else {
      Sleep(slice);
    }
  }
}

int TakeStopRequest() {
  const int status = pendingStatus.exchange(0);
  if (status != 0 && stopEvent != nullptr) ResetEvent(stopEvent);
  return status;
}

}  // namespace platform
