// The documents of traces read: the route's own JSON and CSV, each trace told from the others.
#include "readers/trace_documents.h"

#include "trace/route_csv.h"
#include "trace/route_json.h"

namespace readers {
namespace {

std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool HasOwnSource(const TraceSource& source) {
  return source.format != TraceFormat::kRouteJson || source.probe || source.measurement ||
         !source.from.empty();
}

}  // namespace

std::string SourceJson(const TraceSource& source) {
  std::string out = "{\"format\": " + Quoted(FormatName(source.format));
  if (source.probe) out += ", \"probe\": " + std::to_string(*source.probe);
  if (source.format == TraceFormat::kAtlas || !source.from.empty()) {
    out += ", \"from\": " + Quoted(text::ToUtf8(source.from));
  }
  if (source.measurement) out += ", \"measurement\": " + std::to_string(*source.measurement);
  return out + "}";
}

std::string TraceJson(const ReadTrace& trace) {
  std::string document = trace::RouteJson(trace.route);
  if (!HasOwnSource(trace.source)) return document;
  // The document opens with "{" and a line end; the source goes on the line after it.
  const std::size_t opening = document.find('\n') + 1;
  document.insert(opening, "  \"source\": " + SourceJson(trace.source) + ",\n");
  return document;
}

std::string TracesCsvHeader() { return std::string("trace,") + trace::kRouteCsvHeader + "\r\n"; }

std::string TraceCsvRows(const ReadTrace& trace, std::size_t index) {
  const std::string id =
      std::to_string(trace.source.probe ? *trace.source.probe : static_cast<std::int64_t>(index));
  // Each hop's row alone, after the route's own header row: a quoted field may hold a line end.
  const std::size_t header = std::string_view(trace::kRouteCsvHeader).size() + 2;
  std::string out;
  model::Route one;
  for (const model::RouteHop& hop : trace.route.hops) {
    one.hops.assign(1, hop);
    out += id + "," + trace::RouteCsv(one).substr(header);
  }
  return out;
}

}  // namespace readers
