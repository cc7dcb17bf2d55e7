// The user's language for place names, and the folders where the system keeps shared location files.
#pragma once

#include <vector>

#include "text/text.h"

namespace platform {

// The user's language as a tag with a hyphen ("zh-CN", "de-DE", "de"); empty when the system
// names none (the C locale). POSIX reads LC_ALL, LC_MESSAGES and LANG, the first set and not
// empty; Windows the user's UI language.
text::Text UserLanguage();

// Folders where the system's updater keeps MaxMind DB files shared by every program, in the order
// they are tried; none on systems that have no such place.
std::vector<text::Text> SharedLocationFolders();

}  // namespace platform
