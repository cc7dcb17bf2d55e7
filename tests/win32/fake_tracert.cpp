// A stand-in tracert.exe for the tests under wine: the host names which output to play.
//
//   whole.test     the whole trace of a name in one write, then exit
//   pieces.test    hop lines written in pieces, as the real command writes them, then exit
//   crcrlf.test    the trace with every line ended in CR CR LF (a "\r\n" through a text stream)
//   endless.test   a header, then a hop line every 100 ms, never exits
//   family.test    starts helper.test on the same output, then a hop line every 200 ms, never exits
//   helper.test    says nothing and waits to be ended; gives up after kGiveUpSeconds with
//                  kNotKilled and exits
//   silent.test    exits at once without writing
//   mute.test      writes nothing and keeps its output open for a minute
//   echo.test      writes its own command line as received, in the ANSI code page, then exits
//   handles.test   writes which of its standard handles it was given, then exits
//   world6.test    the shared scenario table's IPv6 trace of public addresses, then exit
//   ADDRESS        the trace of an address in one write, three hops to it, then exit
// With FAKE_TRACERT_LOG set, each run first adds its command line to that file.
#include <windows.h>

#include <cstring>
#include <string>

#include "tests/support/fake_scenarios.h"

namespace {

HANDLE Out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// Unbuffered and byte-exact: nothing of a piece waits in a stream buffer, and no line end is
// translated.
bool Write(const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(Out(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0;
}

std::string Hop(int number, const char* probes, const std::string& host) {
  char head[8];
  wsprintfA(head, "%3d", number);
  return std::string(head) + probes + "  " + host;
}

std::string WholeTrace(const std::string& eol) {
  return eol + "Tracing route to whole.test [203.0.113.7]" + eol + "over a maximum of 30 hops:" +
         eol + eol + Hop(1, "    <1 ms    <1 ms    <1 ms", "192.168.1.1 ") + eol +
         Hop(2, "     5 ms     4 ms     6 ms", "198.51.100.2 ") + eol +
         Hop(3, "     *        *        *   ", "Request timed out.") + eol +
         Hop(4, "    12 ms    11 ms    13 ms", "203.0.113.7 ") + eol + eol + "Trace complete." +
         eol;
}

// The last word of the command line, without quotes.
std::string Host() {
  std::string line = GetCommandLineA();
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  const std::size_t blank = line.find_last_of(" \t");
  std::string host = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  if (host.size() >= 2 && host.front() == '"' && host.back() == '"') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

// One line per run, so that a test can count the traces started.
void LogRun() {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("FAKE_TRACERT_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(GetCommandLineA()) + "\n";
  DWORD written = 0;
  WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(log);
}

}  // namespace

int main() {
  LogRun();
  const std::string host = Host();
  if (host == "whole.test") {
    Write(WholeTrace("\r\n"));
  } else if (host == "crcrlf.test") {
    Write(WholeTrace("\r\r\n"));
  } else if (host == "pieces.test") {
    Write("\r\nTracing route to pieces.test [198.51.100.9]\r\nover a maximum of 30 hops:\r\n\r\n");
    const char* pieces[][5] = {
        {"  1", "    <1 ms", "    <1 ms", "    <1 ms", "  192.168.1.1 \r\n"},
        {"  2", "     7 ms", "     *   ", "     9 ms", "  198.51.100.9 \r\n"},
    };
    for (const auto& line : pieces) {
      for (const char* piece : line) {
        Write(piece);
        Sleep(40);
      }
    }
    Write("\r\nTrace complete.\r\n");
  } else if (host == "endless.test") {
    Write("\r\nTracing route to endless.test [192.0.2.1]\r\nover a maximum of 30 hops:\r\n\r\n");
    for (int hop = 1;; ++hop) {
      Write(Hop(hop > 30 ? 30 : hop, "     *        *        *   ", "Request timed out.") +
            "\r\n");
      Sleep(100);
    }
  } else if (host == "family.test") {
    // A command with a helper: the helper, a grandchild of the program, inherits the output and
    // the command goes on writing; ending the command alone would leave the helper behind.
    Write("\r\nTracing route to family.test [192.0.2.1]\r\nover a maximum of 30 hops:\r\n\r\n");
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self, length) + L"\" -d helper.test";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = Out();
    PROCESS_INFORMATION helper{};
    if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &helper)) {
      CloseHandle(helper.hProcess);
      CloseHandle(helper.hThread);
    }
    // With no reader left there is nobody to write for.
    for (int hop = 1;; ++hop) {
      Sleep(200);
      if (!Write(Hop(hop > 30 ? 30 : hop, "     1 ms     1 ms     1 ms", "198.51.100.1 ") + "\r\n")) {
        break;
      }
    }
  } else if (host == "helper.test") {
    Sleep(fake_scenarios::kGiveUpSeconds * 1000);
    Write(std::string(fake_scenarios::kNotKilled));
  } else if (host == "silent.test") {
    return 0;
  } else if (host == "mute.test") {
    Sleep(60000);
  } else if (host == "echo.test") {
    Write(std::string("ARGS[") + GetCommandLineA() + "]\r\n");
  } else if (host == "handles.test") {
    const auto given = [](DWORD which) {
      const HANDLE handle = GetStdHandle(which);
      return handle != nullptr && handle != INVALID_HANDLE_VALUE ? "1" : "0";
    };
    Write(std::string("IN[") + given(STD_INPUT_HANDLE) + "] ERR[" + given(STD_ERROR_HANDLE) +
          "] OUT[" + given(STD_OUTPUT_HANDLE) + "]\r\n");
  } else if (host == "world6.test") {
    Write(fake_scenarios::WholeOutput(*fake_scenarios::Find(host)));
  } else {
    Write("\r\nTracing route to " + host + " over a maximum of 30 hops\r\n\r\n" +
          Hop(1, "    <1 ms    <1 ms    <1 ms", "192.168.1.1 ") + "\r\n" +
          Hop(2, "     5 ms     4 ms     6 ms", "198.51.100.2 ") + "\r\n" +
          Hop(3, "     9 ms     8 ms     9 ms", host + " ") + "\r\n\r\nTrace complete.\r\n");
  }
  return 0;
}
