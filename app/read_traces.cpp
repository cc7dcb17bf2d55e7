// Traces read for the window, and the message that says what could not be read.
#include "app/read_traces.h"

#include <cstdint>
#include <string>
#include <utility>

#include "platform/files.h"

namespace app {
namespace {

text::Text Number(std::size_t value) { return text::FromAscii(std::to_string(value)); }

// Empty only when at least one trace came through and the reader reported no error;
// Form1::ShowTraces opens a message box for anything else.
text::Text Message(const readers::ReadResult& result, std::size_t traces, const text::Text& what) {
  if (result.error.empty()) {
    return traces == 0 ? u"No trace was found in " + what + u"." : text::Text();
  }
  const text::Text where = result.line > 0 ? u" (line " + Number(result.line) + u")" : u"";
  if (traces == 0) return u"No trace could be read from " + what + where + u": " + result.error;
  return Number(traces) + (traces == 1 ? u" trace was" : u" traces were") + u" read from " +
         what + u"; reading stopped there" + where + u": " + result.error;
}

}  // namespace

TracesRead ReadTraceFile(const text::Text& path, const location::Databases& databases) {
  TracesRead read;
  const text::Text what = u"the file " + path;
  platform::ReadOnlyFile file;
  if (!file.Open(path)) {
    read.message = u"The file " + path + u" could not be opened.";
    return read;
  }
  std::uint64_t offset = 0;
  // Traces are collected as the reader hands them over, so those completed before an error stay in
  // the result beside its message.
  const readers::ReadResult result = readers::ReadTraces(
      [&](char* buffer, std::size_t size) {
        const std::size_t count = file.ReadAt(offset, buffer, size);
        // Advances by the bytes actually read, not by the size asked for, so that a short read
        // skips nothing on the next call.
        offset += count;
        return count;
      },
      databases, [&](readers::ReadTrace&& trace) { read.traces.push_back(std::move(trace)); });
  read.message = Message(result, read.traces.size(), what);
  return read;
}

TracesRead ReadTraceText(const text::Text& pasted, const location::Databases& databases) {
  TracesRead read;
  if (pasted.empty()) {
    read.message = u"The clipboard holds no text.";
    return read;
  }
  const std::string bytes = text::ToUtf8(pasted);
  const readers::ReadResult result = readers::ReadTraces(
      bytes, databases,
      [&](readers::ReadTrace&& trace) { read.traces.push_back(std::move(trace)); });
  read.message = Message(result, read.traces.size(), u"the clipboard's text");
  return read;
}

text::Text TraceChoice(const readers::ReadTrace& trace, std::size_t index,
                       const location::Databases& databases) {
  // A probe number takes the place of the position in the list; without one, the zero-based index
  // 0 reads "Trace 1".
  text::Text choice = trace.source.probe
                          ? u"Probe " + text::FromAscii(std::to_string(*trace.source.probe))
                          : u"Trace " + Number(index + 1);
  if (!trace.source.from.empty()) {
    choice += u" from " + trace.source.from;
    const text::Text place = location::LookupLocation(databases, trace.source.from);
    if (!place.empty()) choice += u" (" + place + u")";
  }
  // The trace's own target goes first and the route's stands in when it is empty; with both empty,
  // the " to " part is dropped.
  const text::Text& target = trace.target.empty() ? trace.route.target : trace.target;
  if (!target.empty()) choice += u" to " + target;
  return choice;
}

}  // namespace app
