// File names as the system spells them, in the file system's encoding, to text and back.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace platform {

// On POSIX the file system's encoding is the locale's charset (UTF-8 in the C locale), which
// also carries the program's own arguments; it need not be the ANSI code page of the database.
// On Windows narrow names are in the ANSI code page. Bytes that do not decode become U+FFFD.
text::Text FileNameToText(std::string_view bytes);
// Characters the encoding cannot hold become '?'.
std::string TextToFileName(text::TextView value);
// The name a C library that opens files by a narrow name takes: the file system's bytes on POSIX,
// UTF-8 on Windows (where such libraries widen it themselves, as libmaxminddb does).
std::string TextToLibraryFileName(text::TextView value);

}  // namespace platform
