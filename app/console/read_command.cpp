// The terminal's --read: a stream of traces in, each printed once it is complete, so that memory
// stays flat however many the input holds (the map alone keeps every route).
#include "app/console/read_command.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/form1.h"
#include "app/route_map.h"
#include "platform/console.h"
#include "readers/read_trace.h"
#include "readers/trace_documents.h"
#include "toolkit/console/console_toolkit.h"

namespace app {
namespace {

using platform::ConsoleStream;

text::Text Number(std::size_t value) { return text::FromAscii(std::to_string(value)); }

// A line that tells the traces of one input apart in the list: which it is and where it began.
text::Text TraceHeading(const readers::ReadTrace& trace, std::size_t index) {
  text::Text heading = u"[trace " + Number(index);
  if (trace.source.probe)
    heading += u", probe " + Number(static_cast<std::size_t>(*trace.source.probe));
  if (!trace.source.from.empty()) heading += u" from " + trace.source.from;
  if (trace.source.measurement) {
    heading += u", measurement " + Number(static_cast<std::size_t>(*trace.source.measurement));
  }
  return heading + u"]";
}

class Printer {
 public:
  explicit Printer(const ConsoleOptions& options)
      : format_(options.format),
        keepRoutes_(options.svg.has_value()),
        terminal_(platform::IsTerminal(ConsoleStream::Output)) {}

  void Take(readers::ReadTrace&& trace) {
    ++count_;
    switch (format_) {
      case ConsoleOutputFormat::Json:
        // One trace is today's document; a second one makes it a document of traces.
        if (count_ == 1) {
          held_ = readers::TraceJson(trace);
        } else {
          if (count_ == 2) {
            Bytes(std::string(readers::kTracesJsonOpening) + Unterminated(held_));
            held_.clear();
          }
          Bytes(std::string(readers::kTracesJsonSeparator) +
                Unterminated(readers::TraceJson(trace)));
        }
        break;
      case ConsoleOutputFormat::Csv:
        if (count_ == 1) Bytes(readers::TracesCsvHeader());
        Bytes(readers::TraceCsvRows(trace, count_));
        break;
      case ConsoleOutputFormat::List: List(trace); break;
    }
    if (keepRoutes_) routes_.push_back(std::move(trace.route));
  }

  // After the last trace: the end of the document of several.
  void Finish() {
    if (format_ != ConsoleOutputFormat::Json) return;
    if (count_ == 1) Bytes(held_);
    if (count_ > 1) Bytes(readers::kTracesJsonClosing);
  }

  const std::vector<model::Route>& Routes() const { return routes_; }
  std::size_t Count() const { return count_; }

 private:
  static std::string Unterminated(std::string document) {
    while (!document.empty() && document.back() == '\n') document.pop_back();
    return document;
  }
  static void Bytes(std::string_view bytes) { platform::WriteBytes(ConsoleStream::Output, bytes); }

  void List(const readers::ReadTrace& trace) {
    text::Text out;
    if (count_ > 1) out += u"\n";
    // The heading goes before the first list too once there are several; before the first,
    // only what the trace says of itself tells it needs one.
    if (count_ > 1 || trace.source.probe) out += TraceHeading(trace, count_) + u"\n";
    for (const text::Text& entry : trace.entries) {
      out += toolkit::console::PrintableLine(entry) + u"\n";
    }
    platform::WriteText(ConsoleStream::Output, out);
    // The doubts as after a trace of our own: on a terminal, on standard error.
    if (terminal_) {
      const text::Text notes = toolkit::console::DoubtNotes(trace.route);
      if (!notes.empty()) platform::WriteText(ConsoleStream::Error, notes);
    }
  }

  ConsoleOutputFormat format_;
  bool keepRoutes_;
  bool terminal_;
  std::size_t count_ = 0;
  std::string held_;
  std::vector<model::Route> routes_;
};

}  // namespace

int ReadCommand(const ConsoleOptions& options) {
  const text::Text& file = *options.read;
  std::unique_ptr<std::ifstream> stream;
  if (file != u"-") {
    stream = std::make_unique<std::ifstream>(std::filesystem::path(file), std::ios::binary);
    if (!*stream) {
      platform::WriteText(ConsoleStream::Error, u"Cannot open " + file + u"\n");
      return 1;
    }
  }
  const readers::ByteSource input = [&stream](char* buffer, std::size_t size) -> std::size_t {
    if (!stream) return platform::ReadStandardInput(buffer, size);
    stream->read(buffer, static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(stream->gcount());
  };
  SystemServices services(trace::kPassSleepMilliseconds, options.files.mmdb, options.files.asnMmdb);
  const location::Databases databases = services.DiscoverDatabases().databases;
  Printer printer(options);
  const readers::ReadResult result = readers::ReadTraces(
      input, databases, [&printer](readers::ReadTrace&& trace) { printer.Take(std::move(trace)); });
  printer.Finish();
  int status = 0;
  const text::Text name = file == u"-" ? text::Text(u"standard input") : file;
  if (!result.error.empty()) {
    platform::WriteText(
        ConsoleStream::Error,
        name + u": " + result.error + u" (" + Number(result.traces) + u" traces read before it)\n");
    status = 1;
  }
  // Every route in one picture, each its own path; nothing read, nothing drawn.
  if (options.svg && !printer.Routes().empty() && !WriteRoutesSvg(printer.Routes(), *options.svg)) {
    platform::WriteText(ConsoleStream::Error, u"Cannot write the map to " + *options.svg + u"\n");
    status = 1;
  }
  return status;
}

}  // namespace app
