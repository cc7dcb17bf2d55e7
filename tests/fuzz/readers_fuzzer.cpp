// Fuzzes the readers through the sniffer: arbitrary bytes as a file of traces, read in slices of
// a size the first byte picks, so that records and UTF-16 units fall across slice boundaries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "readers/read_trace.h"
#include "readers/trace_documents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t slice = 1 + data[0] % 64;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const readers::ByteSource source = [&](char* buffer, std::size_t room) {
    const std::size_t n = std::min({room, slice, input.size()});
    std::copy_n(input.data(), n, buffer);
    input.remove_prefix(n);
    return n;
  };
  std::size_t traces = 0;
  const readers::ReadResult result =
      readers::ReadTraces(source, {}, [&](readers::ReadTrace&& trace) {
        ++traces;
        // What is read is written as the documents write it; neither may fail on what a reader
        // made.
        if (readers::TraceJson(trace).empty() || readers::TraceCsvRows(trace, traces).size() >
                                                     (trace.route.hops.size() + 1) * 1024 * 1024) {
          std::abort();
        }
        if (trace.entries.empty()) std::abort();  // every trace read has at least its header
      });
  if (result.traces != traces) std::abort();
  return 0;
}
