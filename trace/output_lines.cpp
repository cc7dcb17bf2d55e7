// Line splitting of the trace command's output, folding the doubled CR of text-mode console writes.
#include "trace/output_lines.h"

#include "trace/trace_texts.h"

namespace trace {

std::vector<text::Text> SplitOutputLines(const text::Text& accumulated) {
  const text::TextView lineEnd = kLineEndText.Units();
  return text::Split(text::ReplaceAll(accumulated, u"\r\r\n", lineEnd), lineEnd);
}

}  // namespace trace
