// Traces made elsewhere (other tools' results and reports, saved text, our own documents), read
// from a stream of bytes into the route a live trace gives and the list the window would show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "location/location.h"
#include "model/route.h"
#include "text/text.h"

namespace readers {

enum class TraceFormat {
  kUnknown,
  kAtlas,       // RIPE Atlas traceroute results (JSON)
  kMtrJson,     // mtr --json, the string-typed layout and the current one
  kMtrReport,   // mtr --report text
  kTrippy,      // Trippy's JSON report
  kTraceroute,  // traceroute text (Linux, BSD)
  kTracert,     // Windows tracert text, in any of its display languages
  kRouteJson,   // this program's own --json documents
};

// The format's name as documents and messages write it: "atlas", "mtr-json", "mtr-report",
// "trippy", "traceroute", "tracert", "tracert-location"; "unknown".
std::string_view FormatName(TraceFormat format);

// Where a trace comes from. The probe, its public address and the measurement are a RIPE Atlas
// result's; the other formats leave them empty.
struct TraceSource {
  TraceFormat format = TraceFormat::kUnknown;
  std::optional<std::int64_t> probe;
  text::Text from;  // the probe's address as the platform saw it; empty when unknown
  std::optional<std::int64_t> measurement;
  friend bool operator==(const TraceSource&, const TraceSource&) = default;
};

// One trace read whole: the route as a live trace's walk would have kept it (every reply, every
// responder, each hop's note and statistics, the places looked up and the distances checked), and
// the hop list's entries as the window shows them: the header, one entry per hop, and "Trace
// complete." with the destination's place (or "Tracert Stop!" for a trace saved stopped).
struct ReadTrace {
  TraceSource source;
  text::Text target;
  model::Route route;
  std::vector<text::Text> entries;
};

// Fills up to size bytes of buffer from the input and returns how many; 0 at its end.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// Takes each trace once it is complete, in the order of the input.
using TraceSink = std::function<void(ReadTrace&& trace)>;

// What a read came to. The format is the one sniffed from the start of the input (kUnknown when
// none fits); error is empty when the whole input was read, else it says what was wrong and
// where, and the traces before that point were all handed on.
struct ReadResult {
  TraceFormat format = TraceFormat::kUnknown;
  std::size_t traces = 0;
  text::Text error;
  std::size_t line = 0;  // where reading stopped, from 1; 0 when it did not stop early
  std::size_t byte = 0;  // the offset of that point in the input
};

// Reads the whole input as a stream: memory holds one trace at a time, whatever the input's
// size, and no line or record beyond the limits below is kept whole.
ReadResult ReadTraces(const ByteSource& input, const location::Databases& databases,
                      const TraceSink& sink);

// The same over bytes already in memory (pasted text, as UTF-8).
ReadResult ReadTraces(std::string_view input, const location::Databases& databases,
                      const TraceSink& sink);

// The longest line of a text format that is read; the rest of a longer one is left out.
inline constexpr std::size_t kMaxLineBytes = 4096;
// The largest JSON record (one result, one report, one of our documents) that is read.
inline constexpr std::size_t kMaxRecordBytes = 16 * 1024 * 1024;

}  // namespace readers
