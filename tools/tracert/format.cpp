// The text of every piece that tracert writes.
#include "tools/tracert/format.h"

#include <cstdio>

namespace tracert {

namespace {

// Adds the shared line end, so one call makes one complete line; the texts without it are meant to
// be continued by the next piece.
std::string Line(std::string_view text) {
  std::string line(text);
  line += kLineEnd;
  return line;
}

std::string_view UnreachableText(Unreachable kind) {
  switch (kind) {
    // A kHost value leaves the switch for the final return, which also serves as the text for a
    // value outside the enum.
    case Unreachable::kNet:
      return "Destination net unreachable.";
    case Unreachable::kProtocol:
      return "Destination protocol unreachable.";
    case Unreachable::kHost:
      break;
  }
  return "Destination host unreachable.";
}

// "name [address]" or the bare address, the way hop lines and reports show a host.
std::string HostName(std::string_view name, std::string_view address) {
  // Only the name is filtered through PrintableName; the address is taken as it comes, so callers
  // pass the numeric text.
  if (name.empty()) return std::string(address);
  return PrintableName(name) + " [" + std::string(address) + "]";
}

}  // namespace

std::string UsageText() {
  std::string text;
  text += Line("");
  text += Line("Usage: tracert [-d] [-h maximum_hops] [-w timeout] [-4] [-6] target_name");
  text += Line("");
  text += Line("Options:");
  text += Line("    -d                 Show addresses only; do not look up host names.");
  text += Line("    -h maximum_hops    Give up after this many hops (1 to 255, default 30).");
  text += Line("    -w timeout         Longest wait for each reply, in milliseconds (default 4000).");
  text += Line("    -4                 Force using IPv4.");
  text += Line("    -6                 Force using IPv6.");
  text += Line("    --version          Print the version and end.");
  return text;
}

std::string UnresolvableText(std::string_view name) {
  return Line("Unable to resolve target system name " + PrintableName(name) + ".");
}

std::string HeaderText(std::string_view name, std::string_view address, int maximumHops) {
  const std::string hops = std::to_string(maximumHops);
  std::string text = Line("");
  if (name.empty()) {
    // With no name the hop limit shares this line and no colon follows "hops"; the two-line form
    // below ends in one.
    text += Line("Tracing route to " + std::string(address) + " over a maximum of " + hops +
                 " hops");
  } else {
    text += Line("Tracing route to " + HostName(name, address));
    text += Line(std::string(trace::kOverPrefixText.Bytes()) + " a maximum of " + hops + " hops:");
  }
  text += Line("");
  return text;
}

std::string HopNumberText(int hop) {
  char buffer[16];
  // No line end here: the probe fields and then the host, timeout or report text continue the same
  // line.
  std::snprintf(buffer, sizeof buffer, "%*d", static_cast<int>(trace::kHopNumberColumns), hop);
  return buffer;
}

std::string ProbeText(std::optional<std::chrono::nanoseconds> roundTrip) {
  // The three forms are all nine characters wide, so the columns line up whether or not a probe
  // was answered.
  if (!roundTrip) return "     *   ";
  // The cast drops the fraction instead of rounding: 12.9 ms prints as "    12 ms", and 0.9 ms
  // becomes 0 and takes the "<1 ms" form below.
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(*roundTrip);
  if (milliseconds.count() < 1) return "    <1 ms";
  char buffer[32];
  // Two spaces, four columns of digits and " ms" make nine. A time of 10000 ms or more is not cut
  // but widens the field.
  std::snprintf(buffer, sizeof buffer, "  %4lld ms", static_cast<long long>(milliseconds.count()));
  return buffer;
}

std::string HostText(std::string_view name, std::string_view address) {
  // The separator before the line end comes from the trace header, since the hop list builder
  // depends on it.
  return Line("  " + HostName(name, address) + std::string(trace::kFieldSeparatorText.Bytes()));
}

std::string TimedOutText() { return Line("  Request timed out."); }

std::string ReportText(std::string_view name, std::string_view address, Unreachable kind) {
  return Line("  " + HostName(name, address) + " reports: " + std::string(UnreachableText(kind)));
}

std::string TransmitErrorText(std::string_view detail) {
  // The system's reason is filtered like a name, so it too stays on one line.
  return Line("  Transmit error: " + PrintableName(detail) + ".");
}

std::string CompleteText() { return Line("") + Line(trace::kCompletionLineText.Bytes()); }

std::string PrintableName(std::string_view name) {
  std::string printable(name);
  for (char& c : printable) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for being
    // below space; the cast keeps them, and so non-ASCII names, intact.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return printable;
}

}  // namespace tracert
