// The system's ANSI code page: bytes from the pipe, the database and the registry to text and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace platform {

// Bytes that do not decode become U+FFFD; none are dropped.
text::Text AnsiToText(std::string_view bytes);
// Characters the code page cannot hold become its replacement character ('?').
std::string TextToAnsi(text::TextView value);

// Text in another Windows code page (936, 1251, 65001, ...), for a file meant for a system set to
// it; '?' as above. Nothing when this system cannot convert to that code page.
std::optional<std::string> TextToCodePage(text::TextView value, int codePage);

}  // namespace platform
