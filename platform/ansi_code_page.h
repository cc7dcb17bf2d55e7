// The system's ANSI code page: bytes from the pipe, the database and the registry to text and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace platform {

// Bytes that do not decode become U+FFFD; none are dropped.
text::Text AnsiToText(std::string_view bytes);
// The trace command's output as text: it writes in the console's output code page, which on
// Windows is the OEM code page (850 where the ANSI one is 1252, on a German system) unless the
// console was switched; a hidden child of the window gets a console of its own, in the OEM code
// page. Where that is the ANSI code page this is AnsiToText. Bytes that do not decode as there.
text::Text CommandOutputToText(std::string_view bytes);
// Characters the code page cannot hold become its replacement character ('?').
std::string TextToAnsi(text::TextView value);

// Text in another Windows code page (936, 1251, 65001, ...), for a file meant for a system set to
// it; '?' as above. Nothing when this system cannot convert to that code page.
std::optional<std::string> TextToCodePage(text::TextView value, int codePage);

// The Windows code page whose ANSI text a system set up for the language would use, from a
// locale's name ("zh_CN" -> 936, "zh_TW" -> 950, "ru" -> 1251, "de_DE.UTF-8" -> 1252); 1252 for
// a language it does not know. For a database file meant to be read under that language.
int CodePageForLanguage(std::string_view language);

}  // namespace platform
