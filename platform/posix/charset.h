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
// here; AnsiCharsetForLocale, which picks the program's charset, takes it instead.
int CodePageForLocale(std::string_view localeName);

// The iconv name for a Windows code page: "UTF-8" for 65001, else "CP" and the number.
std::string CharsetForCodePage(int codePage);

// The locale name that rules LC_CTYPE as the environment sets it now: LC_ALL, else LC_CTYPE,
// else LANG, the first that is set and not empty; "C" when none is.
std::string LocaleFromEnvironment();

// The charset that the installed locale of this name uses for LC_CTYPE, read afresh without
// touching the process's own locale; "" reads the environment (LC_ALL, LC_CTYPE, LANG). Empty when
// no such locale is installed.
std::string InstalledLocaleCharset(const std::string& localeName);

// The character set of LC_CTYPE as the environment sets it now (LC_ALL, LC_CTYPE, LANG),
// whatever the process's own setlocale calls did; "ANSI_X3.4-1968" when the environment names
// no usable locale.
std::string CharsetFromEnvironment();

// The program's ANSI charset under a locale: the charset of CodePageForLocale, except where the
// name carries a legacy charset of its own ("zh_CN.GB18030", "ru_RU.KOI8-R"): then that one, by
// the installed locale's name for it, or as written when the locale is not installed.
std::string AnsiCharsetForLocale(std::string_view localeName);

// AnsiCharsetForLocale(LocaleFromEnvironment()) as it was at the first call: the charset of the
// database's strings, the trace command's output and its command line.
const std::string& AnsiCharset();

// CharsetFromEnvironment() as it was at the first call, the file system's encoding. Where that
// is plain ASCII (the C locale, or a locale that is not installed) it is UTF-8 instead, as the
// window toolkit takes it too: nothing ASCII changes, and a name with other bytes stays whole.
const std::string& FileNameCharset();

// Whether iconv converts between charset and text.
bool IsKnownCharset(const std::string& charset);

// Bytes in charset to text; every byte that does not decode becomes U+FFFD.
text::Text DecodeCharset(std::string_view bytes, const std::string& charset);

// Text to bytes in charset; a character the charset cannot hold becomes '?'.
std::string EncodeCharset(text::TextView value, const std::string& charset);

}  // namespace platform::posix
