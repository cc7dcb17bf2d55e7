// Each format's reader: the JSON ones read one record into a trace, the text ones a line at a
// time; and the sniffer that tells the formats apart from the start of the input.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "readers/parsed_trace.h"
#include "text/json_reader.h"

namespace readers {

// A number given as one or as a string of one ("12", "0.50"); none for anything else.
std::optional<double> JsonNumberOf(const text::Json* value);
// A string's UTF-8; empty for anything that is no string.
std::string JsonStringOf(const text::Json* value);

// Which format a JSON record is written in; kUnknown with *lookedLike saying what it seemed.
TraceFormat JsonFormatOf(const text::Json& record, std::string* lookedLike);

// One record of its format into *trace; false with *error saying why it is none.
using JsonRecordReader = bool (*)(const text::Json& record, ParsedTrace* trace,
                                  std::string* error);
bool ReadAtlasResult(const text::Json& record, ParsedTrace* trace, std::string* error);
bool ReadMtrJson(const text::Json& record, ParsedTrace* trace, std::string* error);
bool ReadTrippyReport(const text::Json& record, ParsedTrace* trace, std::string* error);
bool ReadRouteDocument(const text::Json& record, ParsedTrace* trace, std::string* error);

// The text formats. Each line is handed on without its end; a trace is handed to emit once it
// is over (its last line read, the next one's first, or the input's end).
using EmitTrace = std::function<void(ParsedTrace&& trace)>;
class TextTraceReader {
 public:
  virtual ~TextTraceReader() = default;
  virtual void Line(std::string_view line, std::size_t number) = 0;
  // The input ended; a trace still open is handed on. Returns, for a trace cut short, why.
  virtual std::string End() = 0;
};
std::unique_ptr<TextTraceReader> MakeTracerouteReader(EmitTrace emit);
std::unique_ptr<TextTraceReader> MakeTracertReader(EmitTrace emit);
std::unique_ptr<TextTraceReader> MakeMtrReportReader(EmitTrace emit);

// The text format of the input's start; kUnknown with *lookedLike saying what it seemed.
TraceFormat SniffTextFormat(std::string_view start, std::string* lookedLike);

// The format's reader by its name ("atlas", ...), for our documents' "source"; kUnknown if none.
TraceFormat FormatNamed(std::string_view name);

// Splits a text at runs of blanks (spaces and tabs).
std::vector<std::string_view> Tokens(std::string_view line);

}  // namespace readers
