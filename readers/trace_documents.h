// Traces read, written as the route's documents: each trace's JSON with its source, several in
// one {"traces": [...]} document, and CSV with a first column naming the trace.
#pragma once

#include <cstddef>
#include <string>

#include "readers/read_trace.h"

namespace readers {

// The source as a JSON object: {"format": "atlas", "probe": N, "from": "...", "measurement": N}
// for a RIPE Atlas result (members it lacks left out), {"format": "<name>"} for the others.
std::string SourceJson(const TraceSource& source);

// The route's JSON document, with "source" as its first member; a trace of our own document
// without a source of its own is written exactly as the route was, so that it reads back the
// same.
std::string TraceJson(const ReadTrace& trace);

// The JSON document of several traces, written one at a time: the opening, each trace's
// document (TraceJson's) with the separator before all but the first, then the closing.
inline constexpr std::string_view kTracesJsonOpening = "{\"traces\": [\n";
inline constexpr std::string_view kTracesJsonSeparator = ",\n";
inline constexpr std::string_view kTracesJsonClosing = "\n]}\n";

// The CSV header with its first column, "trace", and the rows of one trace: its probe number for
// a RIPE Atlas result, else index (its place in the input, from 1).
std::string TracesCsvHeader();
std::string TraceCsvRows(const ReadTrace& trace, std::size_t index);

}  // namespace readers
