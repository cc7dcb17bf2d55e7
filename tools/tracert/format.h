// The text of every piece that tracert writes, in the shape the hop list builder reads; the texts
// that the builder depends on come from its own header.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "trace/trace_texts.h"

namespace tracert {

inline constexpr std::string_view kLineEnd = trace::kLineEndText.Bytes();

// Why a hop ended the trace with a report instead of passing the probe on.
enum class Unreachable { kNet, kHost, kProtocol };

// A blank line, the usage line and the option list.
std::string UsageText();

std::string UnresolvableText(std::string_view name);

// The header and the blank line after it. An empty name gives the one-line form of an address
// target; a name gives the two-line form "to NAME [ADDRESS]" / "over ...:".
std::string HeaderText(std::string_view name, std::string_view address, int maximumHops);

// The hop number, right-aligned in three columns.
std::string HopNumberText(int hop);

// One probe field of nine columns: a time in whole milliseconds, "<1 ms", or a star.
std::string ProbeText(std::optional<std::chrono::nanoseconds> roundTrip);

// Two spaces, "name [address]" or the bare address, one space and the line end.
std::string HostText(std::string_view name, std::string_view address);

// Ends the line of a hop where no probe was answered.
std::string TimedOutText();

// Ends the line of a hop whose router reported that the target cannot be reached.
std::string ReportText(std::string_view name, std::string_view address, Unreachable kind);

// Ends the line of a hop whose probe could not even be sent; detail is the system's reason.
std::string TransmitErrorText(std::string_view detail);

// The blank line and "Trace complete.".
std::string CompleteText();

// A name fit to print on one line: bytes below space and DEL become '?', so a name from a
// lookup can never add lines of its own to the output.
std::string PrintableName(std::string_view name);

}  // namespace tracert
