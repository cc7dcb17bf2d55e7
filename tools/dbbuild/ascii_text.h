// Text as plain ASCII, the same under every code page.
#pragma once

#include <string>
#include <string_view>

namespace dbbuild {

// UTF-8 text as plain ASCII: Latin letters lose their marks ("Cote d'Ivoire", "Curacao", "ss" for
// sharp s), typographic quotes, dashes and spaces become plain ones, anything else '?'.
std::string AsciiText(std::string_view utf8);

}  // namespace dbbuild
