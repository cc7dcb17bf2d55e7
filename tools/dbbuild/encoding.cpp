// Exact encoding: the platform's conversion marks a lost character with '?', which no Windows
// code page uses inside a character (double-byte trail bytes start at 0x40), so a '?' more than
// the text holds means a loss.
#include "tools/dbbuild/encoding.h"

#include <algorithm>

#include "platform/ansi_code_page.h"
#include "text/text.h"

namespace dbbuild {

std::string EncodeReplacing(std::string_view utf8, int codePage) {
  const text::Text value = text::FromUtf8(utf8);
  if (codePage == kAnsiCodePage) return platform::TextToAnsi(value);
  return platform::TextToCodePage(value, codePage).value_or(std::string());
}

std::optional<std::string> EncodeExactly(std::string_view utf8, int codePage) {
  const text::Text value = text::FromUtf8(utf8);
  std::optional<std::string> bytes = codePage == kAnsiCodePage
                                         ? std::optional(platform::TextToAnsi(value))
                                         : platform::TextToCodePage(value, codePage);
  if (!bytes) return {};
  if (std::count(bytes->begin(), bytes->end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) {
    return {};
  }
  return bytes;
}

}  // namespace dbbuild
