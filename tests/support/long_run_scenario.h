// The traces of the long run: which host gives which output, shared by the fake trace command's
// scenario table (which writes it) and the test (which drives the window and checks what it lists).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace long_run {

// Hosts 198.18.0.K complete after HopCount(K) hops; hosts 198.19.0.K never complete on their
// own: they list kEndlessHops hops, one per read, and then wait to be stopped. (The benchmarking
// ranges, which no other scenario names.)
inline constexpr char kCompletingNet[] = "198.18.0.";
inline constexpr char kEndlessNet[] = "198.19.0.";
inline constexpr int kEndlessHops = 30;

inline int HopCount(int k) { return 1 + k % 7; }

// Hop 2 of every third completing trace times out.
inline bool TimesOut(int k, int hop) { return k % 3 == 0 && hop == 2 && HopCount(k) > 2; }

// The output lines of a trace, without their line ends; the last hop is the destination.
inline std::vector<std::string> CompletingLines(int k) {
  const std::string destination = kCompletingNet + std::to_string(k);
  std::vector<std::string> lines{"", "Tracing route to " + destination +
                                         " over a maximum of 30 hops", ""};
  char line[96];
  for (int hop = 1; hop <= HopCount(k); ++hop) {
    if (TimesOut(k, hop)) {
      std::snprintf(line, sizeof line, "%3d     *        *        *     Request timed out.", hop);
    } else {
      const std::string address =
          hop == HopCount(k) ? destination : "10.1." + std::to_string(hop) + ".1";
      std::snprintf(line, sizeof line, "%3d    %2d ms    %2d ms    <1 ms  %s ", hop, k % 50,
                    (k + hop) % 50, address.c_str());
    }
    lines.emplace_back(line);
  }
  lines.emplace_back("");
  lines.emplace_back("Trace complete.");
  return lines;
}

inline std::vector<std::string> EndlessLines(int k) {
  std::vector<std::string> lines{"", "Tracing route to " + std::string(kEndlessNet) +
                                         std::to_string(k) + " over a maximum of 30 hops", ""};
  char line[96];
  for (int hop = 1; hop <= kEndlessHops; ++hop) {
    std::snprintf(line, sizeof line, "%3d     3 ms     3 ms     3 ms  10.2.%d.1 ", hop, hop);
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace long_run
