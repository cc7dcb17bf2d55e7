// The fixed texts of a trace: the command it runs, the lines it reads and the entries it writes.
// The texts that the trace command writes and the hop list builder reads live here alone; the
// Linux tracert writes its output from them too.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace trace {

// An ASCII text kept both as bytes, for the command that writes it, and as UTF-16 code units,
// for the builder that reads it, so that one literal holds the fact.
template <std::size_t N>
struct ContractText {
  constexpr ContractText(const char (&ascii)[N]) {  // NOLINT: converting on purpose
    for (std::size_t i = 0; i < N; ++i) {
      // Bytes above 0x7F would mean different code units in different code pages.
      if (static_cast<unsigned char>(ascii[i]) > 0x7f) throw "ContractText takes ASCII only";
      bytes[i] = ascii[i];
      units[i] = static_cast<char16_t>(ascii[i]);
    }
  }
  constexpr std::string_view Bytes() const { return {bytes.data(), N - 1}; }
  constexpr text::TextView Units() const { return {units.data(), N - 1}; }

  std::array<char, N> bytes{};
  std::array<char16_t, N> units{};
};

// What the trace command writes and the builder reads. Lines end in CR LF.
inline constexpr ContractText kLineEndText("\r\n");
// The trace command's last line; the final entry starts with it.
inline constexpr ContractText kCompletionLineText("Trace complete.");
// A line that begins so belongs to the header (its second line: "over a maximum of N hops:")
// and never changes the list.
inline constexpr ContractText kOverPrefixText("over");
// A hop line begins with its hop number, right-aligned in this many columns, and ends in its
// address and one separator, so that the address is its next-to-last field.
inline constexpr std::size_t kHopNumberColumns = 3;
inline constexpr ContractText kFieldSeparatorText(" ");

inline constexpr text::TextView kCompletionLine = kCompletionLineText.Units();
inline constexpr text::TextView kOverPrefix = kOverPrefixText.Units();

// Followed by the host text, the command line of the trace command.
inline constexpr text::TextView kTraceCommand = u"tracert -d ";

// The last entry of a trace that was stopped before it completed.
inline constexpr text::TextView kStoppedEntry = u"Tracert Stop!";

// Failures to start a trace, each followed by the system's error number in decimal.
inline constexpr std::string_view kCreatePipeFailed = "CreatePipe failed. Error: ";
inline constexpr std::string_view kCreateProcessFailed = "CreateProcess failed. Error: ";

}  // namespace trace
