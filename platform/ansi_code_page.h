// The system's ANSI code page: bytes from the pipe, the database and the registry to text and back.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace platform {

// Bytes that do not decode become U+FFFD; none are dropped.
text::Text AnsiToText(std::string_view bytes);
// Characters the code page cannot hold become its replacement character ('?').
std::string TextToAnsi(text::TextView value);

}  // namespace platform
