// Reads tracert's options; a bad value is refused before anything touches the network.
#include "tools/tracert/options.h"

#include <optional>

namespace tracert {

namespace {

// Plain decimal digits only: no sign, no spaces, nothing after them; empty when above limit.
std::optional<std::int64_t> ReadCount(std::string_view value, std::int64_t limit) {
  if (value.empty()) return std::nullopt;
  std::int64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    // The number is at most limit before this step, so with the limits used here the product stays
    // far inside 64 bits however many digits follow. For limit 255, "256" goes 2, 25, 256 and is
    // refused at the last digit; leading zeros are accepted.
    number = number * 10 + (c - '0');
    if (number > limit) return std::nullopt;
  }
  return number;
}

// A default-constructed result already has the outcome kUsage; options read so far are dropped.
ParsedCommandLine Usage() { return {}; }

ParsedCommandLine Refused(std::string message) {
  ParsedCommandLine parsed;
  parsed.outcome = ParsedCommandLine::Outcome::kRefused;
  parsed.message = std::move(message);
  return parsed;
}

}  // namespace

// Goes through the arguments once, from left to right, and the first misuse or bad value decides
// the outcome. The outcome stays kUsage until the whole line has been accepted.
ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  ParsedCommandLine parsed;
  Options& options = parsed.options;
  bool haveTarget = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Anything after the target, option or not, is a misuse.
    if (haveTarget) return Usage();
    // The size test lets a lone "-" and an empty argument fall through to the target checks below,
    // and guards the index.
    if (argument.size() >= 2 && argument[0] == '-') {
      if (argument == "--version") {
        // Ends the reading at once, so arguments after --version are not looked at, while a
        // mistake before it has already returned.
        parsed.outcome = ParsedCommandLine::Outcome::kVersion;
        return parsed;
      }
      if (argument == "-d") {
        options.resolveNames = false;
      } else if (argument == "-4" || argument == "-6") {
        const auto only =
            argument == "-4" ? AddressFamilies::kIpv4Only : AddressFamilies::kIpv6Only;
        // Asking for both protocols at once is a misuse.
        if (options.families != AddressFamilies::kAny && options.families != only) return Usage();
        // Repeating the same option is harmless: "-4 -4" passes, "-4 -6" does not.
        options.families = only;
      } else if (argument == "-h" || argument == "-w") {
        if (i + 1 == arguments.size()) return Usage();
        // Advancing i consumes the value, so it is not taken for the target. Whatever stands here
        // counts as the value: "-h -4" is refused as a bad number.
        const std::string_view value = arguments[++i];
        if (argument == "-h") {
          const auto hops = ReadCount(value, kMaximumHopsLimit);
          // ReadCount checks only the upper limit and lets 0 through, so the lower bound is tested
          // here. For -w, 0 is valid.
          if (!hops || *hops < 1) {
            return Refused("Bad value for option -h, valid range is from 1 to " +
                           std::to_string(kMaximumHopsLimit) + ".");
          }
          options.maximumHops = static_cast<int>(*hops);
        } else {
          const auto timeout = ReadCount(value, kTimeoutLimitMs);
          if (!timeout) {
            return Refused("Bad value for option -w, valid range is from 0 to " +
                           std::to_string(kTimeoutLimitMs) + ".");
          }
          options.timeoutMs = *timeout;
        }
      } else {
        return Usage();
      }
      continue;
    }
    if (argument.empty()) return Refused("The target name is empty.");
    if (argument == "-") return Usage();
    options.target = std::string(argument);
    haveTarget = true;
  }
  // Options alone, or no arguments at all, lead to the usage text.
  if (!haveTarget) return Usage();
  parsed.outcome = ParsedCommandLine::Outcome::kTrace;
  return parsed;
}

}  // namespace tracert
