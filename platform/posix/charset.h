// POSIX character sets: the Windows code page a locale implies, and conversions with any charset.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace platform::posix {

// The Windows code page whose ANSI text a Windows set up for this locale would use, from the
// name's language and territory ("zh_CN.UTF-8@mod" -> 936, "ru_RU.KOI8-R" -> 1251, "de_DE" ->
// 1252). The name's charset counts only where the name has no language: "C.UTF-8" -> 65001,
// "C", "POSIX" and the empty name -> 1252. A legacy charset the name carries is not looked at
// here: the choice of the program's ANSI charset takes that charset instead of the code page.
int CodePageForLocale(std::string_view localeName);

// The iconv name for a Windows code page: "UTF-8" for 65001, else "CP" and the number.
std::string CharsetForCodePage(int codePage);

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
