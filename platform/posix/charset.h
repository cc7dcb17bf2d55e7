// POSIX character-set conversions behind the ANSI code page, open to tests with any charset.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace platform::posix {

// The character set of LC_CTYPE as the environment sets it now (LC_ALL, LC_CTYPE, LANG),
// whatever the process's own setlocale calls did; "ANSI_X3.4-1968" when the environment names
// no usable locale.
std::string CharsetFromEnvironment();

// CharsetFromEnvironment() as it was at the first call: the program's ANSI code page.
const std::string& AnsiCharset();

// Bytes in charset to text; every byte that does not decode becomes U+FFFD.
text::Text DecodeCharset(std::string_view bytes, const std::string& charset);

// Text to bytes in charset; a character the charset cannot hold becomes '?'.
std::string EncodeCharset(text::TextView value, const std::string& charset);

}  // namespace platform::posix
