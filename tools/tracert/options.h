// The command line of tracert: options before the target, as the Windows command takes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tracert {

// Which addresses of the target a trace may use: -4, -6, or whichever the system lists first.
enum class AddressFamilies { kAny, kIpv4Only, kIpv6Only };

struct Options {
  bool resolveNames = true;          // off with -d
  AddressFamilies families = AddressFamilies::kAny;
  int maximumHops = 30;              // -h, 1 to 255
  std::int64_t timeoutMs = 4000;     // -w, the longest wait for one reply
  std::string target;
};

struct ParsedCommandLine {
  enum class Outcome {
    kTrace,    // options hold a trace to run
    kUsage,    // print the usage text and end successfully
    kVersion,  // print the version line and end successfully
    kRefused,  // print message and end with a failure; nothing may be probed
  };
  Outcome outcome = Outcome::kUsage;
  Options options;
  std::string message;  // for kRefused: one line, without its line end
};

inline constexpr int kMaximumHopsLimit = 255;
inline constexpr std::int64_t kTimeoutLimitMs = 4294967295;

// arguments: everything after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace tracert
