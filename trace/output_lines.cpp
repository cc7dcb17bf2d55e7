// Line splitting of the trace command's output, folding the doubled CR of text-mode console writes.
#include "trace/output_lines.h"

namespace trace {

std::vector<text::Text> SplitOutputLines(const text::Text& accumulated) {
  return text::Split(text::ReplaceAll(accumulated, u"\r\r\n", u"\r\n"), u"\r\n");
}

}  // namespace trace
