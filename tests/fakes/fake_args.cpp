// A stand-in for the trace command in tests: reports the arguments and descriptors it was given.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fakes/fake_system.h"

namespace {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace

// Output, one line each, CR LF ended: "ARG <hex bytes>" per argument from argv[0] on, then
// "FD <n> <target>" per open descriptor, then its blocked and ignored signals.
int main(int argc, char** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) out += "ARG " + Hex(argv[i]) + "\r\n";
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) continue;
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    out += "FD " + std::to_string(fd) + " " + std::string(target, n > 0 ? n : 0) + "\r\n";
  }
  // The signal state it was started with, as the kernel shows it: "SIGBLK <hex>", "SIGIGN <hex>".
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      const std::string_view text(line);
      for (const std::string_view field : {std::string_view("SigBlk:"), std::string_view("SigIgn:")}) {
        if (!text.starts_with(field)) continue;
        std::string value(text.substr(field.size()));
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t\n") + 1);
        out += (field == "SigBlk:" ? "SIGBLK " : "SIGIGN ") + value + "\r\n";
      }
    }
    std::fclose(status);
  }
  return fake_system::Write(out) ? 0 : 3;
}
