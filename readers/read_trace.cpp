// The one entry point: the format sniffed from the input's start, then each record or line read
// by its format's reader and each trace assembled and handed on as soon as it is complete.
#include "readers/read_trace.h"

#include "readers/formats.h"
#include "readers/input.h"
#include "readers/json_records.h"

namespace readers {
namespace {

// How much of the input's start the text formats are told apart by.
constexpr std::size_t kSniffBytes = 64 * 1024;

// Decides only where the first significant byte lies for ReadTraces, so space, tab, line feed and
// carriage return are the whole set.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

text::Text Where(std::size_t line, std::size_t byte) {
  return text::FromAscii("line " + std::to_string(line) + " (byte " + std::to_string(byte) + ")");
}

// The state ReadJson and ReadText share for one call of ReadTraces. It refers to the caller's
// databases and sink and owns only the result, so it must not outlive that call.
struct Reading {
  const location::Databases& databases;
  const TraceSink& sink;
  ReadResult result;

  // Assembles the trace and hands it on at once, so nothing piles up between traces. The count
  // goes up after the sink returns, and a sink that throws leaves its trace uncounted.
  void Emit(ParsedTrace&& parsed) {
    sink(AssembleTrace(std::move(parsed), databases));
    ++result.traces;
  }
  // Keeps the first error only: a later call changes neither the message nor its position.
  void Stop(const text::Text& why, std::size_t line, std::size_t byte) {
    if (!result.error.empty()) return;
    result.error = why;
    result.line = line;
    result.byte = byte;
  }
};

// Null stands for a format that has no JSON reader, the text formats and kUnknown alike; ReadJson
// takes it as the sign to give up.
JsonRecordReader ReaderOf(TraceFormat format) {
  switch (format) {
    case TraceFormat::kAtlas: return ReadAtlasResult;
    case TraceFormat::kMtrJson: return ReadMtrJson;
    case TraceFormat::kTrippy: return ReadTrippyReport;
    case TraceFormat::kRouteJson: return ReadRouteDocument;
    default: return nullptr;
  }
}

// Each pass reads one record, parses it, converts it and emits it before the next is read, so a
// failure leaves the earlier traces delivered. If the first Read gives kEnd, the format stays
// kUnknown with no error.
void ReadJson(Input& in, Reading& reading) {
  JsonRecords records(in);
  std::string record;
  JsonRecordReader reader = nullptr;
  for (;;) {
    const JsonRecords::Next next = records.Read(&record);
    if (next == JsonRecords::Next::kEnd) break;
    if (next == JsonRecords::Next::kError) {
      // A record that could not be read whole is reported at the input's current position; the
      // failures further down use the record's start.
      reading.Stop(Printable(records.Error()), in.Line(), in.Byte());
      break;
    }
    const text::Text at = Where(records.RecordLine(), records.RecordByte());
    text::Json value;
    std::string why;
    if (!text::ParseJson(record, &value, &why)) {
      reading.Stop(u"the record begun at " + at + u" is not JSON: " + Printable(why),
                   records.RecordLine(), records.RecordByte());
      break;
    }
    // Only the first record settles the format. Later ones go to the same reader, which has to
    // refuse a record that does not fit.
    if (reader == nullptr) {
      // Asked after the first Read, once a record has been reached. Elements of a "traces" array
      // need no look at their content; for others JsonFormatOf also fills why, which the message
      // below quotes.
      const TraceFormat format = records.InTracesDocument() ? TraceFormat::kRouteJson
                                                            : JsonFormatOf(value, &why);
      reading.result.format = format;
      reader = ReaderOf(format);
      if (reader == nullptr) {
        reading.Stop(u"not a trace in a known format: it looks like " + Printable(why),
                     records.RecordLine(), records.RecordByte());
        break;
      }
    }
    ParsedTrace parsed;
    if (!reader(value, &parsed, &why)) {
      reading.Stop(u"the record begun at " + at + u" is " + Printable(why), records.RecordLine(),
                   records.RecordByte());
      break;
    }
    reading.Emit(std::move(parsed));
  }
}

void ReadText(Input& in, Reading& reading, TraceFormat format) {
  // The reader calls this from inside Line or End, whenever it finds a trace finished; it holds
  // reading by reference.
  const EmitTrace emit = [&](ParsedTrace&& parsed) { reading.Emit(std::move(parsed)); };
  std::unique_ptr<TextTraceReader> reader;
  switch (format) {
    case TraceFormat::kTraceroute: reader = MakeTracerouteReader(emit); break;
    case TraceFormat::kTracert: reader = MakeTracertReader(emit); break;
    // Only kMtrReport gets here, since ReadTraces has already turned kUnknown away.
    default: reader = MakeMtrReportReader(emit); break;
  }
  std::string line;
  // Taken before each ReadLine, so that the reader is given the number of the line itself and not
  // of the one after it.
  std::size_t number = in.Line();
  while (in.ReadLine(&line)) {
    reader->Line(line, number);
    number = in.Line();
  }
  // End must be called even after a clean finish, because the readers emit their last open trace
  // there. A text it returns becomes the error, after that trace was handed on.
  const std::string cut = reader->End();
  if (!cut.empty()) reading.Stop(Printable(cut), in.Line(), in.Byte());
}

}  // namespace

std::string_view FormatName(TraceFormat format) {
  switch (format) {
    case TraceFormat::kAtlas: return "atlas";
    case TraceFormat::kMtrJson: return "mtr-json";
    case TraceFormat::kMtrReport: return "mtr-report";
    case TraceFormat::kTrippy: return "trippy";
    case TraceFormat::kTraceroute: return "traceroute";
    case TraceFormat::kTracert: return "tracert";
    case TraceFormat::kRouteJson: return "tracert-location";
    case TraceFormat::kUnknown: break;
  }
  return "unknown";
}

// The match is exact, case included. "unknown" and a name that fits nothing both give kUnknown.
TraceFormat FormatNamed(std::string_view name) {
  for (const TraceFormat format :
       {TraceFormat::kAtlas, TraceFormat::kMtrJson, TraceFormat::kMtrReport, TraceFormat::kTrippy,
        TraceFormat::kTraceroute, TraceFormat::kTracert, TraceFormat::kRouteJson}) {
    if (FormatName(format) == name) return format;
  }
  return TraceFormat::kUnknown;
}

ReadResult ReadTraces(const ByteSource& source, const location::Databases& databases,
                      const TraceSink& sink) {
  Input in(source);
  Reading reading{databases, sink, {}};
  // Looks ahead without consuming, so that the chosen reader still begins at the first byte.
  const std::string_view start = in.Ahead(kSniffBytes);
  std::size_t first = 0;
  while (first < start.size() && IsBlank(start[first])) ++first;
  // An opening brace or bracket after blanks settles for JSON; the text sniffer is then not asked.
  if (first < start.size() && (start[first] == '{' || start[first] == '[')) {
    ReadJson(in, reading);
    return reading.result;
  }
  std::string lookedLike;
  const TraceFormat format = SniffTextFormat(start, &lookedLike);
  reading.result.format = format;
  if (format == TraceFormat::kUnknown) {
    // Nothing has been read yet, so the position is the very start: lines count from 1, bytes from
    // 0.
    reading.Stop(u"not a trace in a known format: it looks like " + Printable(lookedLike), 1, 0);
    return reading.result;
  }
  ReadText(in, reading, format);
  return reading.result;
}

ReadResult ReadTraces(std::string_view input, const location::Databases& databases,
                      const TraceSink& sink) {
  // Each call takes bytes off the front of the view: 10 bytes read through a buffer of 4 come as
  // 4, 4, 2 and then 0, which marks the end.
  const ByteSource source = [&input](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, input.size());
    std::copy_n(input.data(), n, buffer);
    input.remove_prefix(n);
    return n;
  };
  return ReadTraces(source, databases, sink);
}

}  // namespace readers
