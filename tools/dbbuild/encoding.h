// Texts into a database's code page, with a word when a character does not survive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dbbuild {

// The code page that stands for the system's ANSI code page.
inline constexpr int kAnsiCodePage = 0;

// UTF-8 text in the code page (kAnsiCodePage, or a Windows code page number); nothing when the
// code page cannot hold one of its characters, or this system cannot write the code page.
std::optional<std::string> EncodeExactly(std::string_view utf8, int codePage);

// The same, with '?' for each character the code page cannot hold.
std::string EncodeReplacing(std::string_view utf8, int codePage);

}  // namespace dbbuild
