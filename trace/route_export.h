// What the two route documents share: the formats' names and how they write numbers.
#pragma once

#include <charconv>
#include <optional>
#include <string>

#include "model/route.h"

namespace trace {

enum class RouteFormat { Json, Csv };

// What a watch's document says of the rounds beside the route.
struct WatchRun {
  int rounds = 0;              // rounds whose probes all went out
  double intervalSeconds = 1;  // between one hop's probes
};

// A probe's time as the documents write it: the milliseconds, 0.5 for "<1 ms" (below one, and
// a number that scripts can sum and compare like the others), none for a probe that timed out.
inline constexpr double kBelowOneMilliseconds = 0.5;

inline std::optional<double> ExportedMilliseconds(const model::ProbeTime& time) {
  switch (time.kind) {
    case model::ProbeTime::Kind::kTimedOut: return std::nullopt;
    case model::ProbeTime::Kind::kBelowOne: return kBelowOneMilliseconds;
    case model::ProbeTime::Kind::kMilliseconds: return time.milliseconds;
  }
  return std::nullopt;
}

// The shortest decimal text that reads back as the same double ("12", "0.5", "39.9236"), in
// the C locale whatever the user's: a decimal comma would break both formats.
inline std::string NumberText(double value) {
  char buffer[32];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace trace
